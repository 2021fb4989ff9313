// Halving of zoom tiles (downsampleTo) with each method, against references computed here.

#include "quad_reference.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace quadref;

namespace
{
// A caller's buffer for a half-size picture with guard bytes right of every row and a guard
// row below, so that a write past the half size shows.
struct Destination
{
    // Fill byte for everything outside the half picture; guardsIntact checks that it is unchanged.
    static constexpr uint8_t guard = 0xA5;
    int width, height, bytesPerPixel;
    // 16 spare bytes after each row's pixels.
    int stride;
    // One row more than the height, for the guard row below the picture.
    std::vector<uint8_t> bytes;

    Destination(ImageSize size, int bpp)
        : width(size.width), height(size.height), bytesPerPixel(bpp), stride(size.width * bpp + 16),
          bytes(std::size_t(stride) * (size.height + 1), guard)
    {
    }
    bool guardsIntact() const
    {
        // For a pixel row, the check starts after its width × bytesPerPixel pixel bytes; for the
        // guard row (y == height), it starts at byte 0.
        for (int y = 0; y <= height; ++y)
            for (int i = y < height ? width * bytesPerPixel : 0; i < stride; ++i)
                if (bytes[std::size_t(y) * stride + i] != guard)
                    return false;
        return true;
    }
    Picture picture(int channels, int bits) const
    {
        Picture p(width, height, channels);
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < width * channels; ++i)
            {
                const uint8_t* row = bytes.data() + std::size_t(y) * stride;
                p.samples[std::size_t(y) * width * channels + i] =
                    bits == 16 ? reinterpret_cast<const uint16_t*>(row)[i] : row[i];
            }
        return p;
    }
};

// Halves each side, rounding down but never below 1: 41 × 27 gives 20 × 13, 3 × 40 gives 1 × 20,
// and 1 × 1 stays 1 × 1.
ImageSize halfOf(int w, int h)
{
    return {std::max(1, w / 2), std::max(1, h / 2)};
}

// What each method of a plain tile must compute: the reference kernel and mapping.
struct Expected
{
    // Filter the reference uses for this method.
    Kernel kernel;
    bool whole; // the whole picture onto the whole half (else square pixels at scale 2)
    bool box;   // 2:1 area mean
};

Expected plainExpected(int32_t method, bool sixteenBit, ImageSize half)
{
    // Any half side of 1 overrides the method: linear filter, whole picture mapped onto the whole
    // half.
    if (half.width == 1 || half.height == 1)
        return {Kernel::linear, true, false};
    switch (method)
    {
    case 1:
        return {Kernel::linear, true, false};
    // Methods 1, 2 and 7 map the whole picture, so odd sizes stretch slightly: 41 wide onto 20 is
    // a scale of 2.05.
    case 2:
    case 7:
        return {Kernel::catmullRom, true, false};
    case 3:
        return {Kernel::lanczos3, false, false};
    case 4:
        return {Kernel::bspline, false, false};
    case 5:
        return {Kernel::catmullRom, false, false};
    case 6:
        return {Kernel::softCubic, false, false};
    // Method 8 is a 2 × 2 box mean only for 8-bit; 16-bit tiles use Catmull-Rom at scale 2.
    case 8:
        return sixteenBit ? Expected {Kernel::catmullRom, false, false}
                          : Expected {Kernel::linear, false, true};
    // Method 0, 99 and any other unlisted value use linear at scale 2.
    default:
        return {Kernel::linear, false, false};
    }
}

Picture boxReference(const Picture& s, int top)
{
    // An odd last column or row pairs with itself through clamped: at width 41, x = 20 reads
    // columns 40 and 41 → 40.
    Picture out(s.width / 2 > 0 ? s.width / 2 : 1, s.height / 2 > 0 ? s.height / 2 : 1, s.channels);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < s.channels; ++c)
            {
                const double sum = s.clamped(2 * x, 2 * y, c) + s.clamped(2 * x + 1, 2 * y, c) +
                                   s.clamped(2 * x, 2 * y + 1, c) +
                                   s.clamped(2 * x + 1, 2 * y + 1, c);
                // Rounded to nearest: 47 / 4 gives 12 here; method 8 must match within 1.
                out.at(x, y, c) = std::min(top, static_cast<int>(std::lround(sum / 4)));
            }
    return out;
}

Picture expectedHalf(const Picture& src, const Expected& e, ImageSize half, int top)
{
    if (e.box)
        return boxReference(src, top);
    if (e.whole)
        return resample(src, half.width, half.height, e.kernel, double(src.width) / half.width,
                        double(src.height) / half.height, top);
    // Square pixels: destination pixel d is centred on source 2d + 0.5, whatever the odd sizes.
    return resample(src, half.width, half.height, e.kernel, 2, 2, top);
}

// The planes' method 7, written from the rule: border pixels the truncated 2 × 2 mean; the
// others weigh the 4 × 4 neighbourhood 1 (block), 1/2 (sides), 1/4 (corners), divided by 9.
Picture weightedReference(const Picture& s)
{
    // Sizes are not clamped to 1; the test uses this only when both sides are at least 2.
    const int w = s.width / 2;
    const int h = s.height / 2;
    Picture out(w, h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Index = number of axes on which the neighbour lies outside the 2 × 2 block: 0 block,
            // 1 sides, 2 corners.
            int sums[3] = {0, 0, 0}; // block, sides, corners
            for (int dy = -1; dy <= 2; ++dy)
                for (int dx = -1; dx <= 2; ++dx)
                {
                    const int outside = (dx < 0 || dx > 1) + (dy < 0 || dy > 1);
                    const int sx = 2 * x + dx;
                    const int sy = 2 * y + dy;
                    // Neighbours outside the picture are left out, not repeated.
                    if (sx >= 0 && sx < s.width && sy >= 0 && sy < s.height)
                        sums[outside] += s.at(sx, sy, 0);
                }
            // The top and bottom rows and the left column are always border; the right column only
            // when the width is even, since an odd width leaves one more source column beyond it.
            const bool border = y == 0 || y == h - 1 || x == 0 || (x == w - 1 && s.width % 2 == 0);
            // Integer division truncates at each step. On a constant v, an interior pixel gives
            // (4v + 8v / 2 + 4v / 4) / 9 = v.
            out.at(x, y, 0) = border ? sums[0] / 4 : (sums[0] + sums[1] / 2 + sums[2] / 4) / 9;
        }
    return out;
}

// A YCbCr tile with Y and Cb containers of the given pictures; no Cr container is set.
vx_ptr<vx_zoom_tile_YCbCr> planeTile(const Picture& y, const Picture& cb)
{
    auto tile = vx_createZoomTileYCbCr();
    tile->setContainer(containerFrom(y, PF_Y, {y.width, y.height}));
    tile->setContainer(containerFrom(cb, PF_CB, {cb.width, cb.height}));
    return tile;
}
} // namespace

TEST(QuadReduce, PlainTileMethodsMatchDoublePrecisionReference)
{
    const int32_t formats[] = {PF_RGB, PF_GRAY, PF_GRAY16, PF_RGB48};
    const int32_t methods[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 99};
    // 40 × 2 and 3 × 40 halve to a side of 1, taking the linear whole-picture path; 41 × 27 tests
    // odd sizes.
    const ImageSize sizes[] = {{40, 30}, {41, 27}, {3, 40}, {40, 2}, {1, 1}, {2, 9}};
    for (const int32_t format : formats)
        for (const int32_t method : methods)
            for (const ImageSize size : sizes)
            {
                SCOPED_TRACE("format " + std::to_string(format) + " method " +
                             std::to_string(method) + " size " + std::to_string(size.width) + "x" +
                             std::to_string(size.height));
                const int bits = bitsOf(format);
                const int channels = channelsOf(format);
                const Picture src = pattern(size.width, size.height, channels, bits, 7);
                // The buffer equals the picture's size, so the container is not cropped.
                auto tile = tileOf(format, {0, 0, 1}, src, size);
                const ImageSize half = halfOf(size.width, size.height);
                // Bytes per pixel from the format: 3 for RGB, 6 for 48-bit colour, 1 for gray, 2
                // for 16-bit gray.
                Destination dst(half, channels * bits / 8);
                ASSERT_TRUE(tile->downsampleTo(dst.bytes.data(), dst.stride, -1, method));
                // No write went past the half width or below the half height.
                EXPECT_TRUE(dst.guardsIntact());
                const Picture want = expectedHalf(src, plainExpected(method, bits == 16, half),
                                                  half, maxSample(bits));
                EXPECT_LE(maxDifference(dst.picture(channels, bits), want), 1);
            }
}

TEST(QuadReduce, PlainTileHalvesItsWholeBufferNotOnlyTheVisibleArea)
{
    // A cropped tile still halves its full buffer: merges rely on the assembly's full size.
    const Picture full = pattern(32, 24, 3, 8, 3);
    auto container = containerFrom(full, PF_RGB, {32, 24});
    // Visible area 20 × 10, buffer still 32 × 24.
    ASSERT_TRUE(container->crop(20, 10));
    auto tile = vx_createZoomTile();
    tile->setContainer(container);
    // Half of the 32 × 24 buffer, not of the 20 × 10 visible area.
    Destination dst({16, 12}, 3);
    ASSERT_TRUE(tile->downsampleTo(dst.bytes.data(), dst.stride, -1, 4));
    EXPECT_TRUE(dst.guardsIntact());
    // Method 4 is B-spline at scale 2, which is what mergeReference computes.
    EXPECT_LE(maxDifference(dst.picture(3, 8), mergeReference(full, 255)), 1);
}

TEST(QuadReduce, ContainerFormatDecidesTheSampleLayout)
{
    // A colour tile that was handed a grayscale container must not read three bytes a pixel.
    const Picture gray = pattern(30, 20, 1, 8, 5);
    auto tile = vx_createZoomTile();
    tile->setContainer(containerFrom(gray, PF_GRAY, {30, 20}));
    Destination dst({15, 10}, 1);
    ASSERT_TRUE(tile->downsampleTo(dst.bytes.data(), dst.stride, -1, 4));
    // Guards stay intact only if each row wrote 15 bytes, one per pixel.
    EXPECT_TRUE(dst.guardsIntact());
    EXPECT_LE(maxDifference(dst.picture(1, 8), mergeReference(gray, 255)), 1);
}

TEST(QuadReduce, PlaneMethodsMatchReferences)
{
    const int32_t methods[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 42};
    const ImageSize sizes[] = {{40, 30}, {41, 31}, {7, 6}, {6, 7}, {2, 2}, {3, 3}, {1, 5}, {6, 1}};
    for (const int32_t method : methods)
        for (const ImageSize size : sizes)
        {
            SCOPED_TRACE("method " + std::to_string(method) + " size " +
                         std::to_string(size.width) + "x" + std::to_string(size.height));
            const Picture y = pattern(size.width, size.height, 1, 8, 11);
            const Picture cb = pattern(size.width, size.height, 1, 8, 12);
            auto tile = planeTile(y, cb);
            const ImageSize half = halfOf(size.width, size.height);
            for (const int32_t plane : {PF_Y, PF_CB})
            {
                const Picture& src = plane == PF_Y ? y : cb;
                Destination dst(half, 1);
                ASSERT_TRUE(tile->downsampleTo(dst.bytes.data(), dst.stride, plane, method));
                EXPECT_TRUE(dst.guardsIntact());
                Picture want;
                int tolerance = 1;
                // With a side under 2, the plane is sampled, not filtered: destination x takes
                // source 2x + 1 clamped, so 1 × 5 halves to 1 × 2 from rows 1 and 3 of column 0.
                if (size.width < 2 || size.height < 2)
                    want = resample(src, half.width, half.height, Kernel::nearest, 2, 2, 255);
                else if (method == 7)
                {
                    want = weightedReference(src);
                    tolerance = 0; // fixed-point arithmetic, exact
                }
                else if (method == 8)
                    want = boxReference(src, 255);
                else
                {
                    // Indexed by method; entry 0 is used by no method, since method 0 and 42 fall
                    // to linear below.
                    const Kernel kernels[] = {Kernel::linear,   Kernel::linear,  Kernel::catmullRom,
                                              Kernel::lanczos3, Kernel::bspline, Kernel::catmullRom,
                                              Kernel::softCubic};
                    const Kernel k = method >= 1 && method <= 6 ? kernels[method] : Kernel::linear;
                    // Planes use square pixels at scale 2 for every method, unlike the
                    // whole-picture mapping of methods 1, 2 and 7 on plain tiles.
                    want = resample(src, half.width, half.height, k, 2, 2, 255);
                }
                EXPECT_LE(maxDifference(dst.picture(1, 8), want), tolerance) << "plane " << plane;
            }
        }
}

TEST(QuadReduce, WeightedPlaneMethodKeepsConstantsAndMeansTwoByTwo)
{
    {
        // 37 × 23 halves to 18 × 11 and covers both border kinds of method 7, including the right
        // column of an odd width.
        const Picture flat(37, 23, 1);
        Picture constant = flat;
        std::fill(constant.samples.begin(), constant.samples.end(), 173);
        auto tile = planeTile(constant, constant);
        Destination dst({18, 11}, 1);
        // Interior pixels give 9 × 173 / 9 and border pixels 4 × 173 / 4, so every output is 173.
        ASSERT_TRUE(tile->downsampleTo(dst.bytes.data(), dst.stride, PF_Y, 7));
        const Picture got = dst.picture(1, 8);
        EXPECT_TRUE(
            std::all_of(got.samples.begin(), got.samples.end(), [](int v) { return v == 173; }));
    }
    {
        Picture tiny(2, 2, 1);
        // A 2 × 2 plane has only a border pixel; rounding would give 12, so 11 proves truncation.
        tiny.samples = {10, 11, 12, 14}; // 47 / 4 truncates to 11
        auto tile = planeTile(tiny, tiny);
        Destination dst({1, 1}, 1);
        ASSERT_TRUE(tile->downsampleTo(dst.bytes.data(), dst.stride, PF_CB, 7));
        EXPECT_EQ(dst.bytes[0], 11);
        EXPECT_TRUE(dst.guardsIntact());
    }
}

TEST(QuadReduce, MissingPixelsFailWithTheirMessage)
{
    struct Row
    {
        const char* name;
        // Builds the tile under test for one row.
        std::function<vx_ptr<vx_zoom_tile_base>()> make;
        int32_t plane;
        const char* message;
    };
    const Row rows[] = {
        {"plain tile without container",
         [] { return vx_ptr<vx_zoom_tile_base>(vx_createZoomTile()); }, -1, "container is NULL\n"},
        {"plain tile with unallocated container",
         []
         {
             auto t = vx_createZoomTileGray16();
             t->setContainer(vx_createImageContainer());
             return vx_ptr<vx_zoom_tile_base>(t);
         },
         -1, "container is not allocated\n"},
        {"YCbCr tile without the plane",
         [] { return vx_ptr<vx_zoom_tile_base>(vx_createZoomTileYCbCr()); }, PF_Y,
         "container is NULL\n"},
        {"YCbCr tile asked for no plane",
         [] {
             return vx_ptr<vx_zoom_tile_base>(
                 planeTile(pattern(4, 4, 1, 8, 1), pattern(4, 4, 1, 8, 2)));
         },
         3, "container is NULL\n"},
        {"YCbCr tile with unallocated plane",
         []
         {
             auto t = vx_createZoomTileYCbCr();
             vx_ptr<imageContainer> cr;
             // Asking for the Cr container returns one without pixels, so the failure reports it
             // as not allocated rather than NULL.
             EXPECT_TRUE(t->getContainer(cr, PF_CR));
             return vx_ptr<vx_zoom_tile_base>(t);
         },
         PF_CR, "container is not allocated\n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto tile = row.make();
        // 6 bytes per pixel, enough for the widest format; the guard check shows a failing call
        // wrote nothing.
        Destination dst({8, 8}, 6);
        bool ok = true;
        EXPECT_EQ(
            stderrOf([&] { ok = tile->downsampleTo(dst.bytes.data(), dst.stride, row.plane, 4); }),
            row.message);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(dst.guardsIntact());
    }
}
