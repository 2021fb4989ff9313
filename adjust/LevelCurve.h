#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The settings of one levels curve (the master curve or one colour channel) and the curve they
// give: input `black` maps to 0, `white` to the maximum, and a gamma bends what lies between.
// 8-bit curves have 256 entries; 16-bit curves hold output values at 8192 input levels spread
// over 0..65536 and are applied with linear interpolation between them.
//
// A plain value type; any thread, no shared state except the constant level tables.
struct ChannelLevels
{
    static constexpr int levels16 = 8192;

    bool is16Bit = false;
    // The display mode the settings were made in; 5..9 selects the 16-bit curve.
    int mode = 3;
    double black = 0.0;
    double white = 255.0;
    // Stored with the settings; the curves do not use it.
    double mid = 127.5;
    // 0..1; gamma = 10^(1 - 2 gammaPosition).
    double gammaPosition = 0.5;
    bool identity = true;
    std::array<uint8_t, 256> curve8 {};
    std::vector<int> curve16;

    // Neutral settings of that depth: black 0, white the maximum, gamma 1, identity curves.
    static ChannelLevels neutral(bool is16Bit);

    bool usesCurve16() const { return mode >= 5 && mode <= 9; }
    double maximum() const { return is16Bit ? 65535.0 : 255.0; }
    // Rebuilds the curve the mode selects from the settings.
    void rebuild();
    // Each setter rebuilds the curve when the value changes.
    void setBlack(double value);
    void setWhite(double value);
    void setMid(double value);
    void setGammaPosition(double value);
};

// gamma = 10^(1 - 2 gammaPosition): 10 at position 0, 1 at 0.5, 0.1 at 1.
double gammaOf(double gammaPosition);

// The 8192 input levels of the 16-bit curves, k 65536 / 8191 (integer), shared by all.
const std::vector<int>& inputLevels16();
// The neutral 16-bit curve: trunc(k 65535 / 8191).
const std::vector<int>& identityValues16();

// The curves alone, for callers with settings but no ChannelLevels.
void buildCurve8(double black, double white, double gammaPosition, std::array<uint8_t, 256>& out);
void buildCurve16(double black, double white, double gammaPosition, std::vector<int>& out);
