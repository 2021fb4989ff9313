/*
 * Builds the lookup curves of one levels channel from its black point, white point and gamma
 * position. mapValue maps a single input. buildCurve8 runs it over all 256 byte values, and
 * buildCurve16 runs it over the 8192 shared input levels, returning the cached identity curve for
 * neutral settings. ChannelLevels stores the settings; each setter that changes a value calls
 * rebuild, which builds the curve its mode selects and recomputes the identity flag. The level and
 * identity tables are function-local statics, built once on first use.
 */
#include "LevelCurve.h"

#include "core/pixels/histogram.h"

#include <algorithm>
#include <cmath>

namespace
{
// Maps one input through black, white and gamma onto 0..top; rounded to nearest.
int mapValue(double input, double black, double white, double gamma, double top)
{
    // A white point at or below black gives d = 0; the input is then only shifted by black before
    // clamping. Example: black 100, white 200, top 255 and input 150 give 50 * 255 / 100 = 127.5,
    // which rounds to 128 at gamma 1.
    const double d = std::max(white - black, 0.0);
    double f = d > 0.0 ? (input - black) * top / d : input - black;
    f = std::clamp(f, 0.0, top);
    // The value is raised to 1 / gamma on the 0..1 scale, so gamma above 1 lifts the midtones.
    // Gamma position 0.5 gives exactly 1 and skips pow.
    if (gamma != 1.0)
        f = std::clamp(std::pow(f / top, 1.0 / gamma) * top, 0.0, top);
    return static_cast<int>(std::floor(f + 0.5));
}

// The input a 16-bit curve entry is computed at: 0 for the first, else its level less one.
int inputOf16(int k)
{
    // Subtracting one keeps the last level, which the header gives as 65536, on the 16-bit range,
    // where it becomes 65535.
    return k == 0 ? 0 : inputLevels16()[static_cast<std::size_t>(k)] - 1;
}
} // namespace

double gammaOf(double gammaPosition)
{
    return std::pow(10.0, 1.0 - 2.0 * gammaPosition);
}

const std::vector<int>& inputLevels16()
{
    // Initialised once, on the first call; the language runs a local static's initialiser only
    // once, even with concurrent first callers.
    static const std::vector<int> levels = []
    {
        std::vector<int> out(ChannelLevels::levels16);
        vx::px::evenLevels(ChannelLevels::levels16, 0, 65536, out.data());
        return out;
    }();
    return levels;
}

const std::vector<int>& identityValues16()
{
    static const std::vector<int> values = []
    {
        std::vector<int> out(ChannelLevels::levels16);
        for (int k = 0; k < ChannelLevels::levels16; ++k)
            out[static_cast<std::size_t>(k)] =
                static_cast<int>(int64_t {k} * 65535 / (ChannelLevels::levels16 - 1));
        return out;
    }();
    return values;
}

void buildCurve8(double black, double white, double gammaPosition, std::array<uint8_t, 256>& out)
{
    const double gamma = gammaOf(gammaPosition);
    for (int i = 0; i < 256; ++i)
        out[static_cast<std::size_t>(i)] =
            static_cast<uint8_t>(mapValue(i, black, white, gamma, 255.0));
}

void buildCurve16(double black, double white, double gammaPosition, std::vector<int>& out)
{
    // Only these exact neutral values take this path; it copies the cached identity instead of
    // mapping 8192 inputs.
    if (black == 0.0 && white == 65535.0 && gammaPosition == 0.5)
    {
        out = identityValues16();
        return;
    }
    const double gamma = gammaOf(gammaPosition);
    out.resize(ChannelLevels::levels16);
    for (int k = 0; k < ChannelLevels::levels16; ++k)
        out[static_cast<std::size_t>(k)] = mapValue(inputOf16(k), black, white, gamma, 65535.0);
}

ChannelLevels ChannelLevels::neutral(bool is16Bit)
{
    ChannelLevels c;
    c.is16Bit = is16Bit;
    c.white = c.maximum();
    c.mid = c.white / 2.0;
    for (int i = 0; i < 256; ++i)
        c.curve8[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
    c.curve16 = identityValues16();
    return c;
}

void ChannelLevels::rebuild()
{
    if (usesCurve16())
    {
        const bool neutralSettings = black == 0.0 && white == 65535.0 && gammaPosition == 0.5;
        buildCurve16(black, white, gammaPosition, curve16);
        // Neutral settings count as identity without a check. Any other settings are compared
        // entry by entry against the inputs the curve was computed at, stopping at the first
        // mismatch.
        identity = neutralSettings;
        if (!neutralSettings)
        {
            identity = true;
            for (int k = 0; k < levels16 && identity; ++k)
                identity = curve16[static_cast<std::size_t>(k)] == inputOf16(k);
        }
        return;
    }
    buildCurve8(black, white, gammaPosition, curve8);
    identity = true;
    for (int i = 0; i < 256 && identity; ++i)
        identity = curve8[static_cast<std::size_t>(i)] == i;
}

void ChannelLevels::setBlack(double value)
{
    // An unchanged value skips the rebuild, so setting the same value repeatedly costs nothing.
    if (value == black)
        return;
    black = value;
    rebuild();
}

void ChannelLevels::setWhite(double value)
{
    if (value == white)
        return;
    white = value;
    rebuild();
}

void ChannelLevels::setMid(double value)
{
    // The curves do not depend on it: nothing to rebuild.
    mid = value;
}

void ChannelLevels::setGammaPosition(double value)
{
    if (value == gammaPosition)
        return;
    gammaPosition = value;
    rebuild();
}
