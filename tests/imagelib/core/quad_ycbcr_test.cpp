// Merging quads of YCbCr tiles: each plane assembled and halved on its own.

#include "core/vx_quad.h"
#include "quad_reference.h"

#include <gtest/gtest.h>
#include <string>

using namespace quadref;

namespace
{
// Luma first, then the two chroma planes; both fill and the first test loop over this order.
const int32_t planes[3] = {PF_Y, PF_CB, PF_CR};

// The three plane pictures of one tile or of an assembled group, kept so the expected output can
// be built without reading anything back from the tiles.
struct PlaneSet
{
    Picture y, cb, cr;
    // Any plane value that is neither PF_Y nor PF_CB selects cr.
    const Picture& of(int32_t plane) const { return plane == PF_Y ? y : plane == PF_CB ? cb : cr; }
};

// A YCbCr tile whose planes hold pattern pictures: luma `visible` in a `buffer`, chroma the
// subsampled sizes of both.
vx_ptr<vx_zoom_tile_base> yccTile(TilePosition at, int32_t subsampling, ImageSize visible,
                                  ImageSize buffer, uint32_t seed, PlaneSet& pixels)
{
    auto tile = vx_createZoomTileYCbCr();
    tile->setSubsampling(subsampling);
    setTilePosition(tile.get(), at);
    // The same subsampling is applied to both the visible area and the buffer, so the chroma
    // patterns cover only the visible part of each chroma buffer.
    const ImageSize chroma = chromaPlaneSize(visible, subsampling);
    const ImageSize chromaBuffer = chromaPlaneSize(buffer, subsampling);
    // Seeds differ by plane (seed, seed + 100, seed + 200) so each plane gets its own pattern.
    pixels.y = pattern(visible.width, visible.height, 1, 8, seed);
    pixels.cb = pattern(chroma.width, chroma.height, 1, 8, seed + 100);
    pixels.cr = pattern(chroma.width, chroma.height, 1, 8, seed + 200);
    tile->setContainer(containerFrom(pixels.y, PF_Y, buffer));
    tile->setContainer(containerFrom(pixels.cb, PF_CB, chromaBuffer));
    tile->setContainer(containerFrom(pixels.cr, PF_CR, chromaBuffer));
    return tile;
}

// One quad under test with its tiles, each tile's pattern pictures in the same slot order, and in
// group the per-plane pictures of all tiles pasted together at full resolution.
struct Group
{
    vx_tileQuadBase quad;
    vx_ptr<vx_zoom_tile_base> tiles[4];
    PlaneSet pixels[4];
    PlaneSet group;
};

// Tiles top-left, top-right, bottom-left, bottom-right; a luma width of 0 leaves a slot empty.
void fill(Group& g, TilePosition at, int32_t subsampling, const ImageSize (&visible)[4],
          ImageSize buffer, int32_t expected)
{
    // The expected value goes to the quad unchanged; the first test checks the quad's tile count
    // against its popcount.
    g.quad.setExpected(expected);
    // Column and row steps for the four slots, in the order the comment above names them.
    const int offsets[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i)
        if (visible[i].width > 0)
        {
            // Each slot gets its own seed, 40 to 43, and a position one column, one row or both
            // past at.
            g.tiles[i] = yccTile({at.column + offsets[i][0], at.row + offsets[i][1], at.level},
                                 subsampling, visible[i], buffer, 40 + i, g.pixels[i]);
            EXPECT_TRUE(g.quad.addTile(g.tiles[i].get()));
        }
    // Builds each plane of the group picture: the top-left width plus the right neighbour's width,
    // and its height plus the lower neighbour's height. In the right-edge row, luma is 32 + 14 =
    // 46 wide.
    for (const int32_t plane : planes)
    {
        const Picture& tl = g.pixels[0].of(plane);
        // Only slots 1 and 2 size the group, so slot 3 must match slot 1's width and slot 2's
        // height.
        const int right = visible[1].width > 0 ? g.pixels[1].of(plane).width : 0;
        const int below = visible[2].width > 0 ? g.pixels[2].of(plane).height : 0;
        Picture whole(tl.width + right, tl.height + below, 1);
        // Right and lower tiles are pasted at the top-left's width and height.
        for (int i = 0; i < 4; ++i)
            if (visible[i].width > 0)
                paste(whole, g.pixels[i].of(plane), offsets[i][0] ? tl.width : 0,
                      offsets[i][1] ? tl.height : 0);
        (plane == PF_Y ? g.group.y : plane == PF_CB ? g.group.cb : g.group.cr) = whole;
    }
}
} // namespace

TEST(QuadYCbCr, PlanesMatchReferenceAndChromaFollowsLuma)
{
    // One merge case: the luma size each slot shows in a 32 by 32 buffer, the quad's expected
    // value, and luma, the output luma size.
    struct Row
    {
        const char* name;
        int32_t subsampling;
        ImageSize visible[4];
        ImageSize buffer;
        int32_t expected;
        ImageSize luma;
    };
    // Output luma is the group's luma halved and rounded down: 64 gives 32, 32 + 10 = 42 gives 21,
    // 6 gives 3, and 32 + 13 = 45 gives 22.
    const Row rows[] = {
        {"four full tiles, 4:2:0",
         4,
         {{32, 32}, {32, 32}, {32, 32}, {32, 32}},
         {32, 32},
         15,
         {32, 32}},
        // Luma 46 halves to 23, chroma 12; halving the group's chroma (16 + 7) would give 11.
        {"right edge, luma width 2 mod 4",
         4,
         {{32, 32}, {14, 32}, {32, 32}, {14, 32}},
         {32, 32},
         15,
         {23, 32}},
        {"bottom edge, half-height chroma",
         3,
         {{32, 32}, {32, 32}, {32, 10}, {32, 10}},
         {32, 32},
         15,
         {32, 21}},
        {"corner alone, half-width chroma", 2, {{6, 6}, {}, {}, {}}, {32, 32}, 1, {3, 3}},
        {"full chroma, odd edge", 1, {{32, 32}, {}, {32, 13}, {}}, {32, 32}, 9, {16, 22}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Group g;
        // Top-left at column 2, row 4, level 3; the result must sit at column 1, row 2, level 2.
        fill(g, {2, 4, 3}, row.subsampling, row.visible, row.buffer, row.expected);
        vx_ptr<vx_zoom_tile_base> result;
        // With false the quad keeps its tiles, which the tile-count check at the end relies on.
        ASSERT_TRUE(generateResult(g.quad, result, false));
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->isEmpty());
        EXPECT_EQ(result->getType(), PF_YCBCR);
        EXPECT_EQ(result->getSubsampling(), row.subsampling);
        EXPECT_EQ(result->getColumn(), 1);
        EXPECT_EQ(result->getRow(), 2);
        EXPECT_EQ(result->getLevel(), 2);
        EXPECT_EQ(result->getSize(PF_Y), row.luma);
        // Expected chroma is derived from the output luma, as the right-edge row's comment works
        // out.
        const ImageSize chroma = chromaPlaneSize(row.luma, row.subsampling);
        for (const int32_t plane : planes)
        {
            SCOPED_TRACE("plane " + std::to_string(plane));
            const ImageSize size = plane == PF_Y ? row.luma : chroma;
            EXPECT_EQ(result->getSize(plane), size);
            vx_ptr<imageContainer> pixels;
            ASSERT_TRUE(result->getContainer(pixels, plane));
            // Each plane is compared with a B-spline resampling of the assembled plane to the
            // expected size, allowing a difference of 1 per sample.
            const Picture want =
                resample(g.group.of(plane), size.width, size.height, Kernel::bspline, 2, 2, 255);
            EXPECT_LE(maxDifference(pictureOf(*pixels), want), 1);
        }
        // The planes fit together into a colour picture.
        vx_ptr<imageContainer> colour;
        // The three planes must also combine into one colour container.
        EXPECT_TRUE(result->getContainerCopy(colour));
        EXPECT_EQ(g.quad.getTileCount(), __builtin_popcount(row.expected));
    }
}

TEST(QuadYCbCr, ReleasesTilesWhenAskedEvenForAnEmptyResult)
{
    {
        // All four 16 by 16 tiles at level 0, merged through generateYCbCrOutput directly, which
        // leaves the quad with no tiles.
        Group g;
        const ImageSize visible[4] = {{16, 16}, {16, 16}, {16, 16}, {16, 16}};
        fill(g, {0, 0, 0}, 4, visible, {16, 16}, 15);
        vx_ptr<vx_zoom_tile_base> result;
        ASSERT_TRUE(generateYCbCrOutput(g.quad, result));
        EXPECT_EQ(g.quad.getTileCount(), 0);
        EXPECT_EQ(result->getLevel(), 0) << "a top-left at level 0 stays at level 0";
        // 32 by 32 of group luma halves to 16 by 16.
        EXPECT_EQ(result->getSize(PF_Y), (ImageSize {16, 16}));
    }
    {
        Group g;
        // A single tile one luma column wide gives an empty result, yet passing true still
        // releases it.
        const ImageSize visible[4] = {{1, 16}, {}, {}, {}};
        fill(g, {6, 6, 2}, 4, visible, {16, 16}, 1);
        vx_ptr<vx_zoom_tile_base> result;
        ASSERT_TRUE(generateResult(g.quad, result, true));
        EXPECT_TRUE(result->isEmpty());
        EXPECT_EQ(g.quad.getTileCount(), 0);
    }
}

TEST(QuadYCbCr, MismatchedOrIncompleteTilesProduceNothing)
{
    // spoil alters a full four-tile group after fill; message is the exact text expected on
    // standard error.
    struct Row
    {
        const char* name;
        std::function<void(Group&)> spoil;
        const char* message;
    };
    const Row rows[] = {
        {"another subsampling", [](Group& g) { g.tiles[3]->setSubsampling(2); },
         "Tiles of differing formats\n"},
        {"a plain tile among YCbCr tiles",
         [](Group& g)
         {
             // An RGB tile at tile 1's position replaces tile 1 in a rebuilt quad, so the quad
             // still holds four tiles.
             auto plain =
                 tileOf(PF_RGB, g.tiles[1]->getPosition(), pattern(16, 16, 3, 8, 1), {16, 16});
             g.quad = vx_tileQuadBase();
             for (int i : {0, 2, 3})
                 EXPECT_TRUE(g.quad.addTile(g.tiles[i].get()));
             EXPECT_TRUE(g.quad.addTile(plain.get()));
         },
         "Tiles of differing formats\n"},
        {"a tile without its red chroma",
         [](Group& g)
         {
             // Freeing tile 2's Cr container is expected to fail the merge where it fetches
             // containers, as the message shows.
             vx_ptr<imageContainer> cr;
             ASSERT_TRUE(g.tiles[2]->getContainer(cr, PF_CR));
             cr->free();
         },
         "generateYCbCrOutput:failed to get container\n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Group g;
        const ImageSize visible[4] = {{16, 16}, {16, 16}, {16, 16}, {16, 16}};
        fill(g, {0, 0, 1}, 4, visible, {16, 16}, 15);
        row.spoil(g);
        vx_ptr<vx_zoom_tile_base> result;
        // ok starts true so the later check proves generateResult returned false rather than
        // leaving it untouched.
        bool ok = true;
        EXPECT_EQ(stderrOf([&] { ok = generateResult(g.quad, result, true); }), row.message);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(result);
        EXPECT_EQ(g.quad.getTileCount(), 4) << "a failed merge keeps the tiles";
    }
}
