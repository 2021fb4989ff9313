/*
 * Tests raw tiles, zoom tiles of several pixel formats and YCbCr zoom tiles. Helpers paint
 * containers with a deterministic byte pattern, read pixels back through ContainerLock and compare
 * rectangles row by row. Each test builds its own tiles, so the only state shared between tests is
 * the live-instance counters; two tests compare these before and after to check that released
 * tiles are counted out. Tiles are placed with setTilePosition before calls that depend on
 * placement (getQuadrant, lessThan, split, fillBorderFrom). They are given pixels with
 * setContainer before pad, crop, split or copyTo.
 */
#include "core/vx_raw_tile.h"
#include "core/vx_zoom_tile.h"
#include "core/vx_zoom_tile_ycbcr.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace
{
uint8_t byteAt(int k, int y, int seed)
{
    // Mixes the byte index within the row, the row and the seed, so neighbouring bytes and
    // different seeds differ; the mask keeps the sum in one byte, e.g. k=1, y=1, seed=0 gives
    // 29+83+0+1 = 113.
    return static_cast<uint8_t>((k * 29 + y * 83 + seed * 47 + (k * y) % 5) & 0xff);
}

// Fills only the first w times bytes-per-pixel bytes of each row and leaves stride padding
// untouched; the seed lets two painted containers with equal sizes be told apart.
vx_ptr<imageContainer> painted(int32_t format, int32_t w, int32_t h, int seed)
{
    auto c = vx_createImageContainer();
    EXPECT_TRUE(c->create(format, w, h, false));
    const ContainerLock pin(c.get());
    const int rowBytes = w * c->bytesPerPixel();
    for (int y = 0; y < h; ++y)
        for (int k = 0; k < rowBytes; ++k)
            pin.data()[std::ptrdiff_t {y} * pin.stride() + k] = byteAt(k, y, seed);
    return c;
}

// Address of pixel (x, y) from the row stride and bytes per pixel; for RGB with stride 300,
// pixel(2, 1) is data + 300 + 6.
const uint8_t* pixel(imageContainer& c, int x, int y)
{
    const ContainerLock pin(&c);
    return pin.data() + std::ptrdiff_t {y} * pin.stride() + std::ptrdiff_t {x} * c.bytesPerPixel();
}

// Compares a w x h rectangle at (ax, ay) in a with one at (bx, by) in b using a's bytes per pixel
// for both, one memcmp per row, stopping at the first differing row.
bool samePixels(imageContainer& a, int ax, int ay, imageContainer& b, int bx, int by, int w, int h)
{
    const std::size_t bytes = std::size_t(w) * std::size_t(a.bytesPerPixel());
    for (int y = 0; y < h; ++y)
        if (std::memcmp(pixel(a, ax, ay + y), pixel(b, bx, by + y), bytes) != 0)
            return false;
    return true;
}

vx_ptr<vx_zoom_tile> plainTile(TilePosition at, int32_t w, int32_t h, int seed)
{
    auto tile = vx_createZoomTile();
    setTilePosition(tile.get(), at);
    tile->setContainer(painted(PF_RGB, w, h, seed));
    return tile;
}

// Plane -1 serves single-plane tiles; a refusal records a test failure and returns a null pointer.
vx_ptr<imageContainer> containerOf(vx_zoom_tile_base& tile, int32_t plane = -1)
{
    vx_ptr<imageContainer> c;
    EXPECT_TRUE(tile.getContainer(c, plane));
    return c;
}

// Captures standard error around the action so tests can assert the exact diagnostic text a call
// prints.
std::string stderrOf(const std::function<void()>& action)
{
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}
} // namespace

// A new raw tile raises liveCount by one and is not valid until it has both bytes and a
// compression value; allocate zero-fills the buffer.
TEST(RawTile, AllocateIsZeroFilledAndBounded)
{
    const int32_t before = vx_raw_tile::liveCount();
    auto tile = vx_createRawTile();
    ASSERT_TRUE(tile);
    EXPECT_EQ(vx_raw_tile::liveCount(), before + 1);
    EXPECT_FALSE(tile->isValid());
    ASSERT_TRUE(tile->allocate(1000, {256, 240}));
    EXPECT_EQ(tile->getSize(), 1000);
    EXPECT_EQ(tile->getTileSize(), (ImageSize {256, 240}));
    EXPECT_TRUE(std::all_of(tile->getData(), tile->getData() + 1000, [](uint8_t b) { return !b; }));
    EXPECT_FALSE(tile->isValid()) << "no compression yet";
    tile->setCompression(7);
    EXPECT_TRUE(tile->isValid());

    // setSize only moves the used size within the 1000 allocated bytes; refused values leave the
    // previous 600 in place.
    EXPECT_TRUE(tile->setSize(600));
    EXPECT_EQ(tile->getSize(), 600);
    EXPECT_FALSE(tile->setSize(1001)) << "beyond the allocated bytes";
    EXPECT_FALSE(tile->setSize(-1));
    EXPECT_EQ(tile->getSize(), 600);

    // Every bad size, including one past maxBytes, leaves no buffer and size 0, so a failed
    // allocate also drops the earlier 1000-byte buffer.
    for (int32_t bad : {-1, std::numeric_limits<int32_t>::min(), vx_raw_tile::maxBytes + 1})
    {
        EXPECT_FALSE(tile->allocate(bad, {1, 1})) << bad;
        EXPECT_EQ(tile->getData(), nullptr);
        EXPECT_EQ(tile->getSize(), 0);
    }
    tile.reset();
    EXPECT_EQ(vx_raw_tile::liveCount(), before);
}

// The clone owns its own buffer with equal bytes, tile size and compression.
TEST(RawTile, CloneCopiesBytesSizeAndCompression)
{
    auto tile = vx_createRawTile();
    ASSERT_TRUE(tile->allocate(64, {16, 8}));
    for (int i = 0; i < 64; ++i)
        tile->getData()[i] = uint8_t(i * 3);
    tile->setCompression(33003);
    vx_ptr<vx_raw_tile> copy;
    ASSERT_TRUE(tile->clone(copy));
    ASSERT_NE(copy.get(), tile.get());
    EXPECT_EQ(copy->getSize(), 64);
    EXPECT_EQ(copy->getTileSize(), (ImageSize {16, 8}));
    EXPECT_EQ(copy->getCompression(), 33003);
    EXPECT_NE(copy->getData(), tile->getData());
    EXPECT_EQ(std::memcmp(copy->getData(), tile->getData(), 64), 0);
}

TEST(ZoomTile, PositionsQuadrantsAndOrder)
{
    const int32_t before = vx_zoom_tile_base::liveCount();
    auto tile = vx_createZoomTile();
    EXPECT_EQ(vx_zoom_tile_base::liveCount(), before + 1);
    // An unpositioned tile has no quadrant.
    EXPECT_EQ(tile->getQuadrant(), -1);
    struct Row
    {
        int32_t column, row, quadrant;
    };
    // The quadrant comes from column and row parity: even/even 1, odd/even 2, odd/odd 4, even/odd
    // 8; column -1 counts as odd and gives 2.
    const Row rows[] = {{0, 0, 1}, {1, 0, 2}, {1, 1, 4}, {0, 1, 8},
                        {3, 2, 2}, {2, 3, 8}, {5, 7, 4}, {-1, 0, 2}};
    for (const Row& r : rows)
    {
        setTilePosition(tile.get(), {r.column, r.row, 3});
        EXPECT_EQ(tile->getQuadrant(), r.quadrant) << r.column << "," << r.row;
    }

    auto a = vx_createZoomTile();
    auto b = vx_createZoomTileGray();
    auto c = vx_createZoomTileYCbCr();
    setTilePosition(a.get(), {0, 1, 0});
    setTilePosition(b.get(), {2, 1, 0});
    setTilePosition(c.get(), {0, 0, 1});
    // Ordering works across tile classes and compares level before row: a (row 1, level 0) sorts
    // before c (row 0, level 1). Within a row, column decides; the order is irreflexive and
    // anything compared with null is false.
    EXPECT_TRUE(a->lessThan(b.get()));
    EXPECT_TRUE(b->lessThan(c.get()));
    EXPECT_TRUE(a->lessThan(c.get()));
    EXPECT_FALSE(c->lessThan(a.get()));
    EXPECT_FALSE(a->lessThan(a.get()));
    EXPECT_FALSE(a->lessThan(nullptr));
    a.reset();
    b.reset();
    c.reset();
    tile.reset();
    EXPECT_EQ(vx_zoom_tile_base::liveCount(), before);
}

TEST(ZoomTile, FactoriesSetFormatAndClass)
{
    struct Row
    {
        const char* name;
        vx_ptr<vx_zoom_tile_base> tile;
        int32_t type, bytesPerPixel, emptyType;
    };
    // The YCbCr tile reports one byte per pixel; every fresh tile has an empty size, and
    // createEmpty gives a tile of the same type.
    const Row rows[] = {{"plain", vx_createZoomTile(), PF_RGB, 3, PF_RGB},
                        {"48", vx_createZoomTile48(), PF_RGB48, 6, PF_RGB48},
                        {"gray", vx_createZoomTileGray(), PF_GRAY, 1, PF_GRAY},
                        {"gray16", vx_createZoomTileGray16(), PF_GRAY16, 2, PF_GRAY16},
                        {"YCbCr", vx_createZoomTileYCbCr(), PF_YCBCR, 1, PF_YCBCR}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(r.tile);
        EXPECT_EQ(r.tile->getType(), r.type);
        EXPECT_EQ(r.tile->getBytesPerPixel(), r.bytesPerPixel);
        EXPECT_EQ(r.tile->getSize(-1), (ImageSize {}));
        vx_ptr<vx_zoom_tile_base> empty;
        ASSERT_TRUE(r.tile->createEmpty(empty));
        EXPECT_EQ(empty->getType(), r.emptyType);
    }
}

TEST(ZoomTile, PadGrowsWithWhiteAndCanKeepTheVisibleSize)
{
    // Both modes grow the full size to 256 x 256 with white; keep leaves the visible size at the
    // original 100 x 80.
    for (bool keep : {false, true})
    {
        SCOPED_TRACE(keep ? "keep" : "grow");
        auto tile = plainTile({1, 1, 2}, 100, 80, 1);
        auto old = containerOf(*tile);
        ASSERT_TRUE(tile->pad({256, 256}, keep));
        auto padded = containerOf(*tile);
        EXPECT_EQ(tile->getFullSize(-1), (ImageSize {256, 256}));
        EXPECT_EQ(tile->getSize(-1), keep ? (ImageSize {100, 80}) : (ImageSize {256, 256}));
        // uncrop exposes the whole padded area so the loop can read outside the visible 100 x 80
        // when keep is set.
        padded->uncrop();
        EXPECT_TRUE(samePixels(*padded, 0, 0, *old, 0, 0, 100, 80));
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                if (x >= 100 || y >= 80)
                    ASSERT_EQ(pixel(*padded, x, y)[1], 255) << x << "," << y;
    }

    // Padding to the current size succeeds and keeps the same container object.
    auto same = plainTile({0, 0, 0}, 50, 40, 2);
    auto kept = containerOf(*same);
    ASSERT_TRUE(same->pad({50, 40}, false));
    EXPECT_EQ(containerOf(*same), kept);

    auto smaller = plainTile({0, 0, 0}, 50, 40, 2);
    // A target smaller in either dimension is refused and leaves the size as it was.
    EXPECT_FALSE(smaller->pad({60, 30}, false));
    EXPECT_EQ(smaller->getSize(-1), (ImageSize {50, 40}));

    auto saved = plainTile({0, 0, 0}, 50, 40, 2);
    saved->setSaved(true);
    // A saved tile reports success but keeps its 50 x 40 size.
    EXPECT_TRUE(saved->pad({256, 256}, false));
    EXPECT_EQ(saved->getFullSize(-1), (ImageSize {50, 40}));

    auto empty = vx_createZoomTile();
    EXPECT_EQ(stderrOf(
                  [&] {
                      EXPECT_FALSE(empty->pad({256, 256}, false));
                  }),
              "Trying to pad empty tile!\n");
}

TEST(ZoomTile, CropOnlyNarrows)
{
    struct Row
    {
        bool cropWidth, cropHeight;
        ImageSize to, expected;
    };
    // A zero width is ignored while the height still applies ({0, 50} gives 100 x 50). A target
    // larger than the tile, or a negative one, in either dimension refuses the whole crop. The
    // full size never changes.
    const Row rows[] = {
        {true, true, {60, 50}, {60, 50}},   {true, false, {60, 50}, {60, 80}},
        {false, true, {60, 50}, {100, 50}}, {false, false, {60, 50}, {100, 80}},
        {true, true, {0, 50}, {100, 50}},   {true, true, {120, 50}, {100, 80}},
        {true, true, {60, 90}, {100, 80}},  {true, true, {-5, 50}, {100, 80}},
    };
    for (const Row& r : rows)
    {
        auto tile = plainTile({0, 0, 0}, 100, 80, 3);
        tile->crop(r.cropWidth, r.cropHeight, r.to);
        EXPECT_EQ(tile->getSize(-1), r.expected)
            << r.cropWidth << r.cropHeight << " " << r.to.width << "x" << r.to.height;
        EXPECT_EQ(tile->getFullSize(-1), (ImageSize {100, 80}));
    }
    auto saved = plainTile({0, 0, 0}, 100, 80, 3);
    saved->setSaved(true);
    // A saved tile refuses to crop, prints the message and keeps 100 x 80.
    EXPECT_EQ(stderrOf(
                  [&] {
                      saved->crop(true, true, {10, 10});
                  }),
              "Trying to crop tile that is already saved!\n");
    EXPECT_EQ(saved->getSize(-1), (ImageSize {100, 80}));
}

TEST(ZoomTile, SplitCutsEachPieceAndMovesIt)
{
    struct Row
    {
        int32_t parts, x, y, w, h, column, row;
    };
    // 256 × 256 tile at column 5, row 7, cut at 100.
    const Row rows[] = {
        {1, 0, 0, 100, 100, 5, 7},   {2, 100, 0, 156, 100, 6, 7},  {4, 100, 100, 156, 156, 6, 8},
        {8, 0, 100, 100, 156, 5, 8}, {3, 0, 0, 256, 100, 5, 7},    {6, 100, 0, 156, 256, 6, 7},
        {9, 0, 0, 100, 256, 5, 7},   {12, 0, 100, 256, 156, 5, 8}, {15, 0, 0, 256, 256, 5, 7}};
    for (bool gray : {false, true})
    {
        vx_ptr<vx_zoom_tile> tile =
            gray ? vx_ptr<vx_zoom_tile>(vx_createZoomTileGray()) : vx_createZoomTile();
        setTilePosition(tile.get(), {5, 7, 4});
        tile->setContainer(painted(gray ? PF_GRAY : PF_RGB, 256, 256, 4));
        auto source = containerOf(*tile);
        for (const Row& r : rows)
        {
            SCOPED_TRACE(std::string(gray ? "gray" : "rgb") + " parts " + std::to_string(r.parts));
            vx_ptr<vx_zoom_tile_base> piece;
            // Each split leaves the source tile whole, so every row cuts from the same 256 x 256
            // picture.
            ASSERT_TRUE(tile->split(piece, r.parts, 100));
            EXPECT_EQ(piece->getType(), tile->getType());
            EXPECT_EQ(piece->getSize(-1), (ImageSize {r.w, r.h}));
            EXPECT_EQ(piece->getColumn(), r.column);
            EXPECT_EQ(piece->getRow(), r.row);
            EXPECT_EQ(piece->getLevel(), 4);
            EXPECT_EQ(piece->getQuadrant(), quadrantOf(r.column, r.row));
            auto cut = containerOf(*piece);
            EXPECT_TRUE(samePixels(*cut, 0, 0, *source, r.x, r.y, r.w, r.h));
        }
        vx_ptr<vx_zoom_tile_base> none;
        // A mask of opposite quarters (5) and a negative cut are refused and the output stays
        // null.
        EXPECT_FALSE(tile->split(none, 5, 100));
        EXPECT_FALSE(tile->split(none, 1, -3));
        EXPECT_FALSE(none);
    }
    auto empty = vx_createZoomTile();
    vx_ptr<vx_zoom_tile_base> none;
    EXPECT_FALSE(empty->split(none, 15, 0));
}

// The clone carries position, level, quadrant, the empty flag and the crop, and gets its own
// copies of the container and the 23 x 18 border (15 x 10 plus 4 on each side).
TEST(ZoomTile, CloneCopiesPlacementAndPixels)
{
    auto tile = vx_createZoomTileGray16();
    setTilePosition(tile.get(), {3, 4, 2});
    tile->setEmpty(true);
    tile->setSaved(true);
    auto pixels = painted(PF_GRAY16, 20, 10, 5);
    pixels->crop(15, 10);
    tile->setContainer(pixels);
    auto border = vx_createImageContainer();
    ASSERT_TRUE(border->cloneWithBorder(pixels.get(), 4));
    tile->setBorderContainer(border);

    vx_ptr<vx_zoom_tile_base> copy;
    ASSERT_TRUE(tile->clone(copy));
    EXPECT_EQ(copy->getType(), PF_GRAY16);
    EXPECT_EQ(copy->getColumn(), 3);
    EXPECT_EQ(copy->getRow(), 4);
    EXPECT_EQ(copy->getLevel(), 2);
    EXPECT_EQ(copy->getQuadrant(), 2);
    EXPECT_TRUE(copy->isEmpty());
    EXPECT_EQ(copy->getSize(-1), (ImageSize {15, 10}));
    EXPECT_EQ(copy->getFullSize(-1), (ImageSize {20, 10}));
    auto copied = containerOf(*copy);
    EXPECT_NE(copied, pixels);
    EXPECT_TRUE(samePixels(*copied, 0, 0, *pixels, 0, 0, 15, 10));
    vx_ptr<imageContainer> copiedBorder;
    ASSERT_TRUE(copy->getBorderContainer(copiedBorder));
    EXPECT_NE(copiedBorder, border);
    EXPECT_TRUE(samePixels(*copiedBorder, 0, 0, *border, 0, 0, 23, 18));

    vx_ptr<imageContainer> fresh;
    // getContainerCopy returns a new container holding the same visible pixels.
    ASSERT_TRUE(tile->getContainerCopy(fresh));
    EXPECT_NE(fresh, pixels);
    EXPECT_TRUE(samePixels(*fresh, 0, 0, *pixels, 0, 0, 15, 10));
}

TEST(ZoomTile, CopyToCopiesTheVisibleArea)
{
    auto tile = plainTile({0, 0, 0}, 9, 7, 6);
    auto source = containerOf(*tile);
    source->crop(6, 5);
    // A 9 x 7 RGB tile cropped to 6 x 5 writes 18 bytes per row at a 20-byte stride; bytes 18 and
    // 19 of each row keep the 0xEE fill.
    std::vector<uint8_t> out(5 * 20, 0xEE);
    ASSERT_TRUE(tile->copyTo(out.data(), 20, 8));
    for (int y = 0; y < 5; ++y)
    {
        EXPECT_EQ(std::memcmp(out.data() + y * 20, pixel(*source, 0, y), 18), 0) << y;
        EXPECT_EQ(out[y * 20 + 18], 0xEE);
    }
    auto empty = vx_createZoomTile();
    EXPECT_FALSE(empty->copyTo(out.data(), 20, -1));
}

TEST(ZoomTile, FillBorderFromCopiesEachNeighbourEdgeOnce)
{
    // An 8 x 6 tile with a 4-pixel border gives a 16 x 14 border container with the tile at (4,
    // 4). Mask bits are 1 left, 2 right, 4 top, 8 bottom. Each neighbour gives the strip next to
    // the shared edge. For example, the left neighbour's columns 4 to 7 land at x 0 to 3, and the
    // top neighbour's rows 2 to 5 land at y 0 to 3.
    auto tile = plainTile({5, 5, 3}, 8, 6, 1);
    auto own = containerOf(*tile);
    auto border = vx_createImageContainer();
    ASSERT_TRUE(border->cloneWithBorder(own.get(), 4));
    tile->setBorderContainer(border);
    ASSERT_EQ(border->getWidth(), 16);
    ASSERT_EQ(border->getHeight(), 14);

    struct Row
    {
        const char* name;
        int32_t column, row, bit;
        int nw, nh;
        // The neighbour's rectangle and where it lands in the border container.
        int sx, sy, dx, dy, w, h;
    };
    const Row rows[] = {
        {"left", 4, 5, 1, 8, 6, 4, 0, 0, 4, 4, 6},
        {"right", 6, 5, 2, 8, 6, 0, 0, 12, 4, 4, 6},
        {"top", 5, 4, 4, 8, 6, 0, 2, 4, 0, 8, 4},
        {"bottom", 5, 6, 8, 8, 6, 0, 0, 4, 10, 8, 4},
    };
    int32_t mask = 0;
    int seed = 10;
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        auto neighbour = plainTile({r.column, r.row, 3}, r.nw, r.nh, ++seed);
        ASSERT_TRUE(tile->fillBorderFrom(neighbour.get()));
        mask |= r.bit;
        EXPECT_EQ(tile->getBorderMask(), mask);
        auto theirs = containerOf(*neighbour);
        EXPECT_TRUE(samePixels(*border, r.dx, r.dy, *theirs, r.sx, r.sy, r.w, r.h));
        EXPECT_TRUE(samePixels(*border, 4, 4, *own, 0, 0, 8, 6)) << "the tile itself is kept";
        // A neighbour whose edge bit is already set is refused.
        EXPECT_FALSE(tile->fillBorderFrom(neighbour.get())) << "second time copies nothing";
    }
    EXPECT_EQ(tile->getBorderMask(), 15);
    auto left = plainTile({4, 5, 3}, 8, 6, 99);
    EXPECT_FALSE(tile->fillBorderFrom(left.get()));
    // Setting the border container again clears the mask to 0.
    tile->setBorderContainer(border);
    EXPECT_EQ(tile->getBorderMask(), 0);

    // Relations that are not edge neighbours, and neighbours whose pixels do not fit.
    auto diagonal = plainTile({4, 4, 3}, 8, 6, 2);
    auto otherLevel = plainTile({4, 5, 2}, 8, 6, 2);
    auto itself = plainTile({5, 5, 3}, 8, 6, 2);
    auto far = plainTile({7, 5, 3}, 8, 6, 2);
    auto gray = vx_createZoomTileGray();
    setTilePosition(gray.get(), {4, 5, 3});
    gray->setContainer(painted(PF_GRAY, 8, 6, 2));
    // Diagonal, other-level, same-position and two-column-away tiles are refused. So is a tile of
    // another pixel format, and so is null.
    const std::vector<vx_zoom_tile_base*> refused = {diagonal.get(), otherLevel.get(), itself.get(),
                                                     far.get(),      gray.get(),       nullptr};
    for (vx_zoom_tile_base* n : refused)
        EXPECT_FALSE(tile->fillBorderFrom(n));
    EXPECT_EQ(tile->getBorderMask(), 0);

    // A neighbour narrower than the margin or taller than the tile stays inside the border.
    auto narrow = plainTile({4, 5, 3}, 2, 40, 3);
    ASSERT_TRUE(tile->fillBorderFrom(narrow.get()));
    auto theirs = containerOf(*narrow);
    // The 2-wide neighbour's columns land at x 2 to 3 next to the tile, and its 40 rows are cut to
    // the 10 from the tile's top to the border's bottom.
    EXPECT_TRUE(samePixels(*border, 2, 4, *theirs, 0, 0, 2, 10));

    auto noBorder = plainTile({0, 0, 3}, 8, 6, 1);
    auto right = plainTile({1, 0, 3}, 8, 6, 1);
    // A tile without a border container refuses every neighbour.
    EXPECT_FALSE(noBorder->fillBorderFrom(right.get()));
}

TEST(ZoomTileYCbCr, ChromaSizesFollowTheSubsampling)
{
    struct Row
    {
        int32_t subsampling;
        ImageSize luma, chroma;
    };
    // Subsampling 2 halves the width rounding up (255 to 128), 3 the height, 4 both; 5 is treated
    // like 1.
    const Row rows[] = {{1, {255, 255}, {255, 255}}, {2, {255, 255}, {128, 255}},
                        {3, {255, 255}, {255, 128}}, {4, {255, 255}, {128, 128}},
                        {4, {256, 100}, {128, 50}},  {5, {7, 7}, {7, 7}}};
    for (const Row& r : rows)
        EXPECT_EQ(chromaPlaneSize(r.luma, r.subsampling), r.chroma) << r.subsampling;

    // Padding a 4:2:0 tile to 255 × 255 gives 128 × 128 chroma, white where padded.
    auto tile = vx_createZoomTileYCbCr();
    tile->setSubsampling(4);
    tile->setContainer(painted(PF_Y, 200, 150, 1));
    tile->setContainer(painted(PF_CB, 100, 75, 2));
    tile->setContainer(painted(PF_CR, 100, 75, 3));
    // A 4:2:0 tile with 200 x 150 luma pads to 255 x 255 luma and 128 x 128 chroma. Padded luma is
    // 255 and padded chroma is 128.
    ASSERT_TRUE(tile->pad({255, 255}, false));
    EXPECT_EQ(tile->getLumaSize(), (ImageSize {255, 255}));
    EXPECT_EQ(tile->getSize(PF_CB), (ImageSize {128, 128}));
    EXPECT_EQ(tile->getSize(PF_CR), (ImageSize {128, 128}));
    EXPECT_EQ(pixel(*containerOf(*tile, PF_Y), 254, 254)[0], 255);
    EXPECT_EQ(pixel(*containerOf(*tile, PF_CB), 127, 127)[0], 128);
    EXPECT_EQ(pixel(*containerOf(*tile, PF_CR), 100, 0)[0], 128);

    // Crop narrows luma and chroma together.
    tile->crop(true, true, {101, 51});
    EXPECT_EQ(tile->getLumaSize(), (ImageSize {101, 51}));
    // Chroma follows the luma crop with rounding up: 101 x 51 gives 51 x 26.
    EXPECT_EQ(tile->getSize(PF_CR), (ImageSize {51, 26}));
    EXPECT_EQ(tile->getLumaFullSize(), (ImageSize {255, 255}));

    vx_ptr<vx_zoom_tile_base> empty;
    ASSERT_TRUE(tile->createEmpty(empty));
    EXPECT_EQ(empty->getSubsampling(), 4);
}

TEST(ZoomTileYCbCr, PlanesAreRoutedByFormat)
{
    auto tile = vx_createZoomTileYCbCr();
    vx_ptr<imageContainer> c;
    // A YCbCr tile has no plane for -1 or PF_RGB, and an RGB container given to it is not stored.
    EXPECT_FALSE(tile->getContainer(c, -1));
    EXPECT_FALSE(tile->getContainer(c, PF_RGB));
    tile->setContainer(painted(PF_RGB, 4, 4, 1));
    tile->setContainer(painted(PF_CR, 3, 2, 1));
    EXPECT_EQ(tile->getSize(PF_CR), (ImageSize {3, 2}));
    EXPECT_EQ(tile->getSize(PF_Y), (ImageSize {}));
    EXPECT_EQ(tile->getSize(PF_RGB), (ImageSize {}));

    std::vector<uint8_t> out(64);
    // copyTo on a missing plane prints "container is NULL"; once getContainer has made the empty Y
    // plane it prints "data is NULL".
    EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(tile->copyTo(out.data(), 8, PF_Y)); }),
              "container is NULL\n");
    ASSERT_TRUE(tile->getContainer(c, PF_Y)) << "an empty plane is made on request";
    EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(tile->copyTo(out.data(), 8, PF_Y)); }), "data is NULL\n");
    ASSERT_TRUE(tile->copyTo(out.data(), 8, PF_CR));
    auto cr = containerOf(*tile, PF_CR);
    // With an 8-byte stride, row 1 of the 3 x 2 Cr plane starts at byte 8.
    EXPECT_EQ(std::memcmp(out.data() + 8, pixel(*cr, 0, 1), 3), 0);

    vx_ptr<vx_zoom_tile_base> copy;
    // Clone, border filling and the border container are all refused for YCbCr tiles.
    EXPECT_FALSE(tile->clone(copy));
    EXPECT_FALSE(tile->fillBorderFrom(tile.get()));
    EXPECT_FALSE(tile->getBorderContainer(c));
}

TEST(ZoomTileYCbCr, SplitAndContainerCopyKeepPlanesAligned)
{
    auto tile = vx_createZoomTileYCbCr();
    tile->setSubsampling(4);
    setTilePosition(tile.get(), {5, 7, 4});
    tile->setContainer(painted(PF_Y, 256, 256, 1));
    tile->setContainer(painted(PF_CB, 128, 128, 2));
    tile->setContainer(painted(PF_CR, 128, 128, 3));

    vx_ptr<vx_zoom_tile_base> piece;
    // With 4:2:0 the bottom-right piece cut at 100 takes 156 x 156 luma from (100, 100) and 78 x
    // 78 chroma from (50, 50); the cut is halved for chroma.
    ASSERT_TRUE(tile->split(piece, 4, 100));
    EXPECT_EQ(piece->getType(), PF_YCBCR);
    EXPECT_EQ(piece->getSubsampling(), 4);
    EXPECT_EQ(piece->getLumaSize(), (ImageSize {156, 156}));
    EXPECT_EQ(piece->getSize(PF_CB), (ImageSize {78, 78}));
    EXPECT_EQ(piece->getColumn(), 6);
    EXPECT_EQ(piece->getRow(), 8);
    EXPECT_TRUE(
        samePixels(*containerOf(*piece, PF_CB), 0, 0, *containerOf(*tile, PF_CB), 50, 50, 78, 78));
    EXPECT_TRUE(samePixels(*containerOf(*piece, PF_Y), 0, 0, *containerOf(*tile, PF_Y), 100, 100,
                           156, 156));

    // The colour picture equals createFromPlanes of the three planes.
    vx_ptr<imageContainer> colour;
    // The colour copy is a 256 x 256 RGB container matching createFromPlanes with the same
    // subsampling.
    ASSERT_TRUE(tile->getContainerCopy(colour));
    auto expected = vx_createImageContainer();
    ASSERT_TRUE(expected->createFromPlanes(containerOf(*tile, PF_Y).get(),
                                           containerOf(*tile, PF_CB).get(),
                                           containerOf(*tile, PF_CR).get(), 4));
    ASSERT_EQ(colour->getType(), PF_RGB);
    EXPECT_TRUE(samePixels(*colour, 0, 0, *expected, 0, 0, 256, 256));
}
