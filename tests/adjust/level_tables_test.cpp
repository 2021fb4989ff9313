// The levels filter's tables against a reference written here from the formula: black point,
// white point and gamma per curve, 8-bit curves looked up per byte, 16-bit curves computed at
// 8192 levels and interpolated between them, which channels each display mode applies, and
// pixels of every format staying inside their rows.
#include "LUTFilter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// The curve formula: (input - black) * top / (white - black) (or input - black when the
// points meet or cross), clamped, bent by gamma = 10^(1 - 2 position), rounded.
int reference(double input, double black, double white, double position, double top)
{
    const double d = std::max(white - black, 0.0);
    double f = d > 0 ? (input - black) * top / d : input - black;
    f = std::min(std::max(f, 0.0), top);
    const double gamma = std::pow(10.0, 1.0 - 2.0 * position);
    if (gamma != 1.0)
        f = std::min(std::max(std::pow(f / top, 1.0 / gamma) * top, 0.0), top);
    return static_cast<int>(std::floor(f + 0.5));
}

// A 16-bit sample through a curve: the formula at the 8192 levels k 65536 / 8191 (computed
// at the level less one, 0 for the first), linear between them, rounded half away from zero.
int reference16(int v, double black, double white, double position)
{
    const auto level = [](int k) { return static_cast<int>(int64_t {k} * 65536 / 8191); };
    const auto value = [&](int k)
    { return reference(k == 0 ? 0 : level(k) - 1, black, white, position, 65535.0); };
    int k = 0;
    while (k + 1 < 8191 && level(k + 1) <= v)
        ++k;
    const double span = level(k + 1) - level(k);
    const double change = value(k + 1) - value(k);
    const double exact = (v - level(k)) * change / span;
    const double rounded = exact >= 0 ? std::floor(exact + 0.5) : -std::floor(-exact + 0.5);
    return std::min(65535, std::max(0, value(k) + static_cast<int>(rounded)));
}

struct Curve
{
    double black = 0, white = 255, position = 0.5;
};

ChannelLevels channelOf(const Curve& c, int mode)
{
    ChannelLevels channel = ChannelLevels::neutral(mode >= 5);
    channel.mode = mode;
    channel.black = c.black;
    channel.white = c.white;
    channel.gammaPosition = c.position;
    channel.rebuild();
    return channel;
}

// 8-bit colour pixels holding every value in every channel (shifted per channel).
vx_ptr<imageContainer> ramp8(int format)
{
    vx_ptr<imageContainer> c = vx_createImageContainer();
    const int channels = format == PF_GRAY ? 1 : 3;
    EXPECT_TRUE(c->create(format, 256, 3, false));
    const ContainerLock lock(c.get());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 256; ++x)
            for (int ch = 0; ch < channels; ++ch)
                lock.data()[y * lock.stride() + x * channels + ch] =
                    static_cast<uint8_t>((x + 85 * ch + 40 * y) & 255);
    return c;
}

vx_ptr<imageContainer> copyOf(imageContainer* source)
{
    vx_ptr<imageContainer> c = vx_createImageContainer();
    EXPECT_TRUE(c->clone(source, false));
    return c;
}
} // namespace

// Which curve reaches which byte: the display mode decides which tables are usable (0, 1, 2
// show one channel and use only its table and the master), the pixel format where each
// component lies; the master applies after the channel's own table.
TEST(LevelTables, EightBitCurvesByModeAndFormat)
{
    const Curve master {30, 220, 0.5};
    const Curve red {10, 200, 0.3};
    const Curve green {50, 255, 0.5};
    const Curve blue {0, 128, 0.8};
    struct Case
    {
        int mode;
        int format;
        bool red, green, blue; // channel tables usable
    } cases[] = {
        {3, PF_RGB, true, true, true},   {4, PF_RGB, true, true, true},
        {0, PF_RGB, true, false, false}, {1, PF_RGB, false, true, false},
        {2, PF_RGB, false, false, true}, {3, PF_BGR, true, true, true},
        {1, PF_BGR, false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " format " + std::to_string(c.format));
        LevelTables tables;
        tables.setChannel(channelOf(master, c.mode), 0);
        tables.setChannel(channelOf(red, c.mode), 1);
        tables.setChannel(channelOf(green, c.mode), 2);
        tables.setChannel(channelOf(blue, c.mode), 3);
        const vx_ptr<imageContainer> before = ramp8(c.format);
        const vx_ptr<imageContainer> after = copyOf(before.get());
        ASSERT_TRUE(tables.apply(after.get(), c.mode));
        const ContainerLock in(before.get()), out(after.get());
        // Component offsets of red, green, blue in the format.
        const int at[3] = {c.format == PF_BGR ? 2 : 0, 1, c.format == PF_BGR ? 0 : 2};
        const Curve* own[3] = {&red, &green, &blue};
        const bool usable[3] = {c.red, c.green, c.blue};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 256; ++x)
                for (int ch = 0; ch < 3; ++ch)
                {
                    int v = in.data()[y * in.stride() + x * 3 + at[ch]];
                    if (usable[ch])
                        v = reference(v, own[ch]->black, own[ch]->white, own[ch]->position, 255);
                    v = reference(v, master.black, master.white, master.position, 255);
                    ASSERT_EQ(out.data()[y * out.stride() + x * 3 + at[ch]], v)
                        << "x " << x << " channel " << ch;
                }
    }
}

// Edge settings of one curve: neutral (no table active, pixels untouched), points that meet
// or cross (input − black), and both gamma extremes.
TEST(LevelTables, EdgeSettingsOfOneCurve)
{
    const Curve cases[] = {{0, 255, 0.5}, {100, 100, 0.5}, {180, 90, 0.5},
                           {0, 255, 0.0}, {0, 255, 1.0},   {20, 240, 0.0}};
    for (const Curve& curve : cases)
    {
        SCOPED_TRACE(std::to_string(curve.black) + " " + std::to_string(curve.white) + " " +
                     std::to_string(curve.position));
        const ChannelLevels channel = channelOf(curve, 3);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(channel.curve8[i],
                      reference(i, curve.black, curve.white, curve.position, 255))
                << i;
        LevelTables tables;
        tables.setChannel(channel, 0);
        const bool neutral = curve.black == 0 && curve.white == 255 && curve.position == 0.5;
        EXPECT_EQ(tables.isActive(0), !neutral);
        EXPECT_EQ(channel.identity, neutral);
    }
    // Gamma position 0 brightens (gamma 10), 1 darkens (gamma 0.1).
    EXPECT_GT(channelOf({0, 255, 0.0}, 3).curve8[64], 200);
    EXPECT_LT(channelOf({0, 255, 1.0}, 3).curve8[128], 2);
    EXPECT_EQ(channelOf({100, 100, 0.5}, 3).curve8[150], 50);
}

// Gray tiles are one byte per pixel: only the master curve applies and every byte of every
// row is mapped, none past the row (the bytes after the picture in a wider buffer stay).
TEST(LevelTables, GrayPixelsStayInsideTheirRows)
{
    const Curve master {40, 200, 0.4};
    LevelTables tables;
    tables.setChannel(channelOf(master, 4), 0);
    tables.setChannel(channelOf({0, 100, 0.5}, 4), 1);
    vx_ptr<imageContainer> gray = vx_createImageContainer();
    ASSERT_TRUE(gray->create(PF_GRAY, 250, 4, false));
    ASSERT_TRUE(gray->crop(200, 3));
    {
        const ContainerLock lock(gray.get());
        ASSERT_GE(lock.stride(), 250);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 250; ++x)
                lock.data()[y * lock.stride() + x] = static_cast<uint8_t>((x * 3 + y) & 255);
    }
    ASSERT_TRUE(tables.apply(gray.get(), 4));
    const ContainerLock lock(gray.get());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 250; ++x)
        {
            const int v = (x * 3 + y) & 255;
            const bool inside = y < 3 && x < 200;
            ASSERT_EQ(lock.data()[y * lock.stride() + x],
                      inside ? reference(v, master.black, master.white, master.position, 255) : v)
                << x << "," << y;
        }
}

// 16-bit curves: every sample value of 16-bit gray (mode 5) and of each colour channel in
// modes 6 (channel then master) and 7, 8, 9 (the channel's curve alone, never the master).
TEST(LevelTables, SixteenBitCurvesByMode)
{
    const Curve master {1000, 60000, 0.35};
    const Curve red {0, 30000, 0.5};
    const Curve green {5000, 65535, 1.0};
    const Curve blue {20000, 20000, 0.0};
    std::vector<int> expectedMaster(65536), expected[3];
    const Curve* own[3] = {&red, &green, &blue};
    for (int v = 0; v < 65536; ++v)
        expectedMaster[v] = reference16(v, master.black, master.white, master.position);
    for (int ch = 0; ch < 3; ++ch)
    {
        expected[ch].resize(65536);
        for (int v = 0; v < 65536; ++v)
            expected[ch][v] = reference16(v, own[ch]->black, own[ch]->white, own[ch]->position);
    }
    for (const int mode : {5, 6, 7, 8, 9})
    {
        SCOPED_TRACE("mode " + std::to_string(mode));
        LevelTables tables;
        tables.setChannel(channelOf(master, mode), 0);
        for (int ch = 0; ch < 3; ++ch)
            tables.setChannel(channelOf(*own[ch], mode), ch + 1);
        const int channels = mode == 5 ? 1 : 3;
        vx_ptr<imageContainer> c = vx_createImageContainer();
        ASSERT_TRUE(c->create(mode == 5 ? PF_GRAY16 : PF_RGB48, 256, 256, false));
        // Every value once per channel, each channel in another order.
        const auto input = [](int i, int ch) { return (i * (1 + 2 * ch) + 977 * ch) & 65535; };
        {
            const ContainerLock lock(c.get());
            for (int i = 0; i < 65536; ++i)
                for (int ch = 0; ch < channels; ++ch)
                    reinterpret_cast<uint16_t*>(
                        lock.data() + (i / 256) * lock.stride())[(i % 256) * channels + ch] =
                        static_cast<uint16_t>(input(i, ch));
        }
        ASSERT_TRUE(tables.apply(c.get(), mode));
        const ContainerLock lock(c.get());
        for (int i = 0; i < 65536; ++i)
            for (int ch = 0; ch < channels; ++ch)
            {
                const int v = input(i, ch);
                int want = v;
                if (mode == 5)
                    want = expectedMaster[v];
                else if (mode == 6)
                    want = expectedMaster[expected[ch][v]];
                else if (mode - 7 == ch)
                    want = expected[ch][v];
                ASSERT_EQ(reinterpret_cast<const uint16_t*>(
                              lock.data() + (i / 256) * lock.stride())[(i % 256) * channels + ch],
                          want)
                    << "value " << v << " channel " << ch;
            }
    }
}

// Neutral 16-bit settings give the identity curve and leave pixels alone.
TEST(LevelTables, NeutralSixteenBitChangesNothing)
{
    LevelTables tables;
    for (int k = 0; k < 4; ++k)
        tables.setChannel(channelOf({0, 65535, 0.5}, 6), k);
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE(tables.isActive(k));
    vx_ptr<imageContainer> c = vx_createImageContainer();
    ASSERT_TRUE(c->create(PF_RGB48, 64, 4, false));
    {
        const ContainerLock lock(c.get());
        for (int i = 0; i < 64 * 4 * 3; ++i)
            reinterpret_cast<uint16_t*>(lock.data() + (i / 192) * lock.stride())[i % 192] =
                static_cast<uint16_t>(i * 331);
    }
    ASSERT_TRUE(tables.apply(c.get(), 6));
    const ContainerLock lock(c.get());
    for (int i = 0; i < 64 * 4 * 3; ++i)
        ASSERT_EQ(
            reinterpret_cast<const uint16_t*>(lock.data() + (i / 192) * lock.stride())[i % 192],
            static_cast<uint16_t>(i * 331));
}
