// Copy, fill, mirror, rotation and channel primitives against index arithmetic.
#include "core/pixels/channel_ops.h"
#include "core/pixels/copy_fill.h"
#include "core/pixels/rotate.h"
#include "pixels_picture.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace vx::px;
using pixels_test::Picture;

namespace
{

using Bytes = Picture<uint8_t>;
using Words = Picture<uint16_t>;

// Picture dimensions in pixels; the table-driven tests pair each of the 7 sizes with each of the 5
// pixelBytes formats, giving 35 cases per test.
struct Size
{
    int width, height;
};

// Odd sizes, single rows and columns, the 1-pixel picture and a tile-sized one.
const Size sizes[] = {{1, 1}, {1, 7}, {7, 1}, {5, 3}, {2, 2}, {64, 33}, {255, 4}};
// 8-bit 1/3/4 channels and 16-bit 1/3 channels, as bytes per pixel.
const int pixelBytes[] = {1, 2, 3, 4, 6};

// Builds the label for SCOPED_TRACE so a failing assertion names its case; for example, {5, 3}
// with bpp 3 gives "5x3 bpp 3".
std::string name(Size s, int bpp)
{
    return std::to_string(s.width) + "x" + std::to_string(s.height) + " bpp " + std::to_string(bpp);
}
} // namespace

// Each operation is checked pixel by pixel against coordinate arithmetic on the untouched source,
// and then the result's paddingIntact is checked.
TEST(PixelsCopy, RectBorderFillAndMirrorAreExactForEveryFormat)
{
    for (const Size s : sizes)
        for (const int bpp : pixelBytes)
        {
            SCOPED_TRACE(name(s, bpp));
            // The source is const and is never modified, so every result below can be compared
            // with it directly.
            const Bytes src(s.width, s.height, bpp, 1);

            Bytes copy(s.width, s.height, bpp, 2);
            // copyRect takes raw pointers and the byte strides from the two views, while width and
            // height are in pixels with bpp bytes each.
            copyRect(src.store.data(), src.cref().stride, copy.store.data(), copy.ref().stride,
                     s.width, s.height, bpp);
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x)
                    for (int c = 0; c < bpp; ++c)
                        ASSERT_EQ(copy.at(x, y, c), src.at(x, y, c));
            EXPECT_TRUE(copy.paddingIntact());

            // Borders of different widths on each side, as a bordered tile copy uses.
            const int left = 4, top = 1, right = 2, bottom = 3;
            // The destination is larger by left+right columns and top+bottom rows, but
            // copyWithBorder receives only left and top, so the right and bottom widths follow
            // from the size difference; a 5x3 source gives an 11x7 picture.
            Bytes bordered(s.width + left + right, s.height + top + bottom, bpp, 3);
            copyWithBorder(src.cref(), bordered.ref(), left, top, bpp);
            for (int y = 0; y < bordered.height; ++y)
                for (int x = 0; x < bordered.width; ++x)
                {
                    // Clamping makes every border pixel repeat the nearest edge pixel, and corners
                    // repeat the corner pixel. For width 5, x=0 maps to clamp(-4)=0 and x=10 maps
                    // to clamp(6)=4.
                    const int sx = std::clamp(x - left, 0, s.width - 1);
                    const int sy = std::clamp(y - top, 0, s.height - 1);
                    for (int c = 0; c < bpp; ++c)
                        ASSERT_EQ(bordered.at(x, y, c), src.at(sx, sy, c))
                            << "at " << x << "," << y;
                }
            EXPECT_TRUE(bordered.paddingIntact());

            Bytes filled(s.width, s.height, bpp, 4);
            // fill8 writes the byte to every sample whatever bpp is. The check indexes at(0, y, i)
            // with i running over all width*bpp bytes of the row.
            fill8(filled.ref(), bpp, 0x3C);
            for (int y = 0; y < s.height; ++y)
                for (int i = 0; i < s.width * bpp; ++i)
                    ASSERT_EQ(filled.at(0, y, i), 0x3C);
            EXPECT_TRUE(filled.paddingIntact());

            // The copies start equal to src and are changed in place. mirrorRows reverses the row
            // order, and mirrorBoth reverses both axes, which is a half turn.
            Bytes flipped = src;
            mirrorRows(flipped.ref(), bpp);
            Bytes turned = src;
            mirrorBoth(turned.ref(), bpp);
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x)
                    for (int c = 0; c < bpp; ++c)
                    {
                        // With height 1 both the flip and the row order are unchanged, so one-row
                        // sizes also check that nothing is moved wrongly.
                        ASSERT_EQ(flipped.at(x, y, c), src.at(x, s.height - 1 - y, c));
                        ASSERT_EQ(turned.at(x, y, c), src.at(s.width - 1 - x, s.height - 1 - y, c));
                    }
            EXPECT_TRUE(flipped.paddingIntact());
            EXPECT_TRUE(turned.paddingIntact());
        }
}

TEST(PixelsCopy, Fill16SetsEverySampleOfEveryChannel)
{
    for (const int channels : {1, 3})
    {
        Words w(9, 4, channels, 5);
        // The 16-bit fill value is checked on every one of the 9*channels samples per row, across
        // all 4 rows.
        fill16(w.ref(), channels, 255);
        for (int y = 0; y < 4; ++y)
            for (int i = 0; i < 9 * channels; ++i)
                ASSERT_EQ(w.at(0, y, i), 255);
        EXPECT_TRUE(w.paddingIntact());
    }
}

TEST(PixelsRotate, QuarterTurnsFollowIndexArithmeticAndFourGiveTheInputBack)
{
    for (const Size s : sizes)
        for (const int bpp : pixelBytes)
        {
            SCOPED_TRACE(name(s, bpp));
            const Bytes src(s.width, s.height, bpp, 6);
            for (int q = 0; q < 4; ++q)
            {
                SCOPED_TRACE("turns " + std::to_string(q));
                // Odd turn counts swap the dimensions, so a 5x3 source needs a 3x5 destination for
                // q=1 and q=3 and a 5x3 one for q=0 and q=2.
                const bool odd = q & 1;
                Bytes dst(odd ? s.height : s.width, odd ? s.width : s.height, bpp, 7);
                ASSERT_TRUE(rotateQuarter(src.cref(), dst.ref(), bpp, q));
                for (int y = 0; y < dst.height; ++y)
                    for (int x = 0; x < dst.width; ++x)
                    {
                        // Clockwise: the view maps its pixel (x, y) back to the level tile so.
                        int sx = x, sy = y;
                        // Worked case for a 5x3 source: with q=1, dst(0,0) reads src(0,2), so the
                        // bottom-left pixel lands top-left. With q=3, dst(0,0) reads src(4,0), the
                        // top-right pixel.
                        if (q == 1)
                            sx = y, sy = s.height - 1 - x;
                        else if (q == 2)
                            sx = s.width - 1 - x, sy = s.height - 1 - y;
                        else if (q == 3)
                            sx = s.width - 1 - y, sy = x;
                        for (int c = 0; c < bpp; ++c)
                            ASSERT_EQ(dst.at(x, y, c), src.at(sx, sy, c)) << x << "," << y;
                    }
                EXPECT_TRUE(dst.paddingIntact());
            }

            // Four single clockwise turns, each into a fresh picture with swapped dimensions, must
            // reproduce src exactly. Assigning b to a feeds each result into the next turn.
            Bytes a = src;
            for (int turn = 0; turn < 4; ++turn)
            {
                Bytes b(a.height, a.width, bpp, 8);
                ASSERT_TRUE(rotateQuarter(a.cref(), b.ref(), bpp, 1));
                a = b;
            }
            for (int y = 0; y < s.height; ++y)
                for (int i = 0; i < s.width * bpp; ++i)
                    ASSERT_EQ(a.at(0, y, i), src.at(0, y, i));
        }
}

TEST(PixelsRotate, RefusesWrongSizesAndTurns)
{
    // Only q=0..3 with matching dimensions succeeded above. Here q=1 into same-shaped output, q=2
    // into swapped output, turn counts 4 and -1, and bpp 0 must all return false.
    const Bytes src(5, 3, 3, 1);
    Bytes same(5, 3, 3), swapped(3, 5, 3);
    EXPECT_FALSE(rotateQuarter(src.cref(), same.ref(), 3, 1));
    EXPECT_FALSE(rotateQuarter(src.cref(), swapped.ref(), 3, 2));
    EXPECT_FALSE(rotateQuarter(src.cref(), same.ref(), 3, 4));
    EXPECT_FALSE(rotateQuarter(src.cref(), same.ref(), 3, -1));
    EXPECT_FALSE(rotateQuarter(src.cref(), same.ref(), 0, 2));
}

TEST(PixelsChannels, SwapsFollowTheOrderArrayInPlaceAndApart)
{
    // The orders cover identity, reversal, both rotations and repeated indices, which copy one
    // source channel into several outputs. The in-place result must equal the separate one, so
    // each pixel's source channels have to be read before any is overwritten; otherwise {2,1,0}
    // would write channel 2 from the new channel 0.
    const int orders3[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}, {2, 0, 1}, {0, 0, 0}, {1, 0, 1}};
    for (const Size s : sizes)
        for (const auto& order : orders3)
        {
            SCOPED_TRACE(name(s, 3) + " order " + std::to_string(order[0]) +
                         std::to_string(order[1]) + std::to_string(order[2]));
            const Bytes src(s.width, s.height, 3, 9);
            Bytes apart(s.width, s.height, 3, 10);
            swapChannels3(src.cref(), apart.ref(), order);
            Bytes inPlace = src;
            swapChannels3(inPlace.cref(), inPlace.ref(), order);
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x)
                    for (int k = 0; k < 3; ++k)
                    {
                        // Output channel k takes source channel order[k].
                        ASSERT_EQ(apart.at(x, y, k), src.at(x, y, order[k]));
                        ASSERT_EQ(inPlace.at(x, y, k), src.at(x, y, order[k]));
                    }
            EXPECT_TRUE(apart.paddingIntact());
            EXPECT_TRUE(inPlace.paddingIntact());
        }

    // In the 3-to-4 orders, index 3 names no source channel and yields the fill value 255 instead.
    // {3,3,1,0} puts it in two outputs.
    const int orders4[][4] = {{2, 1, 0, 3}, {3, 0, 1, 2}, {0, 1, 2, 3}, {3, 3, 1, 0}};
    for (const auto& order : orders4)
    {
        const Bytes src(7, 3, 3, 11);
        Bytes dst(7, 3, 4, 12);
        swapChannels3to4(src.cref(), dst.ref(), order, 255);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x)
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(dst.at(x, y, k), order[k] == 3 ? 255 : src.at(x, y, order[k]));
        EXPECT_TRUE(dst.paddingIntact());
    }

    // With a four-channel source, index 3 is a real channel. {1,2,3} drops channel 0, and {0,1,2}
    // drops channel 3.
    const int orders43[][3] = {{1, 2, 3}, {3, 2, 1}, {0, 1, 2}};
    for (const auto& order : orders43)
    {
        const Bytes src(7, 3, 4, 13);
        Bytes dst(7, 3, 3, 14);
        swapChannels4to3(src.cref(), dst.ref(), order);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(dst.at(x, y, k), src.at(x, y, order[k]));
        EXPECT_TRUE(dst.paddingIntact());
    }
}

TEST(PixelsChannels, GrayFillsEveryChannel)
{
    for (const int channels : {1, 3, 4})
    {
        const Bytes gray(6, 5, 1, 15);
        Bytes dst(6, 5, channels, 16);
        // Each output channel gets the single gray sample; with channels 1 this is a plain copy.
        grayToPacked(gray.cref(), dst.ref(), channels);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
                for (int c = 0; c < channels; ++c)
                    ASSERT_EQ(dst.at(x, y, c), gray.at(x, y));
        EXPECT_TRUE(dst.paddingIntact());
    }
}

namespace
{
// Splits a packed three-channel picture into three planes, then packs them again in a permuted
// order. It is templated on the sample type and the two functions, so the 8- and 16-bit variants
// share one check.
template <class T, class ToPacked, class ToPlanar>
void checkPlanarRoundTrip(Size s, ToPacked toPacked, ToPlanar toPlanar)
{
    const Picture<T> packed(s.width, s.height, 3, 17);
    Picture<T> planes[3] = {
        {s.width, s.height, 1, 18}, {s.width, s.height, 1, 19}, {s.width, s.height, 1, 20}};
    // Writable views are passed as an array, and plane k must receive channel k.
    const ImageRef<T> planeRefs[3] = {planes[0].ref(), planes[1].ref(), planes[2].ref()};
    toPlanar(packed.cref(), planeRefs);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(planes[k].at(x, y), packed.at(x, y, k));

    // Back in a different order: plane k becomes channel k whatever it holds.
    const ImageRef<const T> reordered[3] = {planes[2].cref(), planes[0].cref(), planes[1].cref()};
    Picture<T> back(s.width, s.height, 3, 21);
    // toPacked writes view k into channel k, so channel 0 holds original channel 2, channel 1
    // holds channel 0, and channel 2 holds channel 1.
    toPacked(reordered, back.ref());
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
        {
            ASSERT_EQ(back.at(x, y, 0), packed.at(x, y, 2));
            ASSERT_EQ(back.at(x, y, 1), packed.at(x, y, 0));
            ASSERT_EQ(back.at(x, y, 2), packed.at(x, y, 1));
        }
    EXPECT_TRUE(back.paddingIntact());
    for (const auto& p : planes)
        EXPECT_TRUE(p.paddingIntact());
}
} // namespace

TEST(PixelsChannels, PlanarAndPackedRoundTripFor8And16Bits)
{
    for (const Size s : sizes)
    {
        SCOPED_TRACE(name(s, 3));
        checkPlanarRoundTrip<uint8_t>(s, planarToPacked8, packedToPlanar8);
        checkPlanarRoundTrip<uint16_t>(s, planarToPacked16, packedToPlanar16);
    }
}

TEST(PixelsChannels, Scale16To8RoundsEveryValueToNearest)
{
    // Every 16-bit value once, in a picture whose rows are not a multiple of any vector width.
    const int width = 4099;
    // Ceiling division gives height 16 and 65584 samples. The 48 samples past index 65535 are
    // clamped to 65535 by the min below.
    const int height = (65536 + width - 1) / width;
    Words src(width, height, 1);
    for (int i = 0; i < width * height; ++i)
        src.at(i % width, i / width) = static_cast<uint16_t>(std::min(i, 65535));
    Bytes dst(width, height, 1);
    // The last argument counts samples per row; here it equals the width because there is one
    // channel.
    scale16to8(src.cref(), dst.ref(), width);
    EXPECT_EQ(dst.at(0, 0), 0);
    for (int i = 0; i < width * height; ++i)
    {
        const int v = std::min(i, 65535);
        // Expected values are v*255/65535 rounded to nearest. For example, v=128 gives 0.498 and
        // becomes 0, while v=129 gives 0.502 and becomes 1.
        ASSERT_EQ(dst.at(i % width, i / width), std::lround(v * 255.0 / 65535.0)) << "value " << v;
    }
    // Value 65535 sits at x=4050, y=15, since 4099*15=61485, and it must map to exactly 255.
    EXPECT_EQ(dst.at((65535) % width, 65535 / width), 255);
    EXPECT_TRUE(dst.paddingIntact());

    // Three-channel rows: the width counts samples.
    const Words rgb(17, 3, 3, 22);
    Bytes rgb8(17, 3, 3);
    // With three channels, a row holds 17*3=51 samples.
    scale16to8(rgb.cref(), rgb8.ref(), 17 * 3);
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 17 * 3; ++i)
            ASSERT_EQ(rgb8.at(0, y, i), std::lround(rgb.at(0, y, i) * 255.0 / 65535.0));
    EXPECT_TRUE(rgb8.paddingIntact());
}

TEST(PixelsChannels, Convert32sSaturates)
{
    // The values cover both sides of each clamp. Negatives become 0, 256 and above saturate to 255
    // for 8 bits, 65536 and above saturate to 65535 for 16 bits, and INT_MIN and INT_MAX cover the
    // extremes.
    const int32_t values[] = {INT_MIN, -70000, -1,   0,     1,     254,
                              255,     256,    4095, 65535, 65536, INT_MAX};
    constexpr int count = sizeof(values) / sizeof(values[0]);
    // Two rows with a stride larger than the samples.
    std::vector<int32_t> src(2 * (count + 3));
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < count; ++i)
            src[static_cast<std::size_t>(y * (count + 3) + i)] = values[(i + y) % count];
    const auto stride = static_cast<std::ptrdiff_t>((count + 3) * sizeof(int32_t));
    Bytes d8(count, 2, 1);
    Words d16(count, 2, 1);
    convert32sTo8(src.data(), stride, d8.ref(), count);
    convert32sTo16(src.data(), stride, d16.ref(), count);
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < count; ++i)
        {
            // Widening to int64_t lets the clamp bounds and the value compare in one type.
            const int64_t v = values[(i + y) % count];
            ASSERT_EQ(d8.at(i, y), std::clamp<int64_t>(v, 0, 255)) << v;
            ASSERT_EQ(d16.at(i, y), std::clamp<int64_t>(v, 0, 65535)) << v;
        }
    EXPECT_TRUE(d8.paddingIntact());
    EXPECT_TRUE(d16.paddingIntact());
}
