// The quad: how tiles enter it, and merging plain tiles into one coarser tile.

#include "core/vx_quad.h"
#include "quad_reference.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

using namespace quadref;

namespace
{
// Makes a plain tile that has a position but no container, so only the placement rules of addTile
// and canAdd come into play.
vx_ptr<vx_zoom_tile_base> placedTile(TilePosition at)
{
    auto tile = vx_createZoomTile();
    setTilePosition(tile.get(), at);
    return tile;
}

// One tile of a group: its visible size and buffer (visible 0 × 0 = no tile).
struct Part
{
    // Size of the pattern picture the tile gets; a width of 0 marks the quadrant as absent, and
    // buildGroup checks nothing else.
    ImageSize visible;
    // Size of the container's buffer; when it is larger than visible, containerFrom crops the
    // container to the visible size.
    ImageSize buffer;
};

constexpr int32_t slotCodes[4] = {vx_tileQuadBase::topLeft, vx_tileQuadBase::topRight,
                                  vx_tileQuadBase::bottomLeft, vx_tileQuadBase::bottomRight};

// A quad filled with pattern tiles, and the group picture they form.
struct Fixture
{
    // Holds a reference to each added tile, alongside the one in tiles.
    vx_tileQuadBase quad;
    // The present tiles' pixels pasted edge to edge; merge results are compared with this picture
    // halved.
    Picture group;
    // The fixture's own references, so tests can check useCount or change a tile the quad still
    // shares; entries for absent quadrants stay null.
    vx_ptr<vx_zoom_tile_base> tiles[4];
};

// The expected mask is set before any tile is added. The group is as wide as the top-left plus
// top-right and as tall as the top-left plus bottom-left, so an absent neighbour adds 0. For
// example, the right-edge row (top-left 256 × 256, bottom-left 256 × 100) gives a 256 × 356 group.
Fixture buildGroup(int32_t format, TilePosition topLeftAt, const Part (&parts)[4], int32_t expected)
{
    Fixture f;
    f.quad.setExpected(expected);
    const int bits = bitsOf(format);
    const int channels = channelsOf(format);
    const ImageSize tl = parts[0].visible;
    const ImageSize tr = parts[1].visible;
    const ImageSize bl = parts[2].visible;
    f.group = Picture(tl.width + tr.width, tl.height + bl.height, channels);
    // Column and row offsets of each part from topLeftAt, in the order top-left, top-right,
    // bottom-left, bottom-right that parts uses.
    const int offsets[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        const Part& part = parts[i];
        if (part.visible.width == 0)
            continue;
        // Seeds 20 to 23 give each quadrant different content, so a tile merged into the wrong
        // place shows up in the comparison.
        const Picture pixels =
            pattern(part.visible.width, part.visible.height, channels, bits, 20 + i);
        f.tiles[i] = tileOf(
            format,
            {topLeftAt.column + offsets[i][0], topLeftAt.row + offsets[i][1], topLeftAt.level},
            pixels, part.buffer);
        // EXPECT rather than ASSERT, so a rejected tile still gets its pixels pasted and the later
        // checks report what went wrong.
        EXPECT_TRUE(f.quad.addTile(f.tiles[i].get()));
        // Right and bottom tiles start where the top-left ends, so the group picture has no gaps
        // even when the edge tiles are narrower.
        paste(f.group, pixels, offsets[i][0] ? tl.width : 0, offsets[i][1] ? tl.height : 0);
    }
    return f;
}

// Plane -1 asks for the container of a plain tile; if the call fails, the failure is recorded and
// c is returned as it stands.
vx_ptr<imageContainer> containerOf(vx_zoom_tile_base& tile, int32_t plane = -1)
{
    vx_ptr<imageContainer> c;
    EXPECT_TRUE(tile.getContainer(c, plane));
    return c;
}
} // namespace

// The rows run in order against one quad. The unplaced tile is rejected both before and after the
// quad is placed, and only the first top-left is accepted. Each expected message must be exactly
// what goes to stderr.
TEST(Quad, AddTileRulesAndMessages)
{
    vx_tileQuadBase quad;
    auto topLeft = placedTile({4, 6, 2});
    auto unplaced = vx_createZoomTile();
    auto secondTopLeft = placedTile({4, 6, 2});
    // Column 7 is outside the group that spans columns 4 and 5, which the first tile fixes.
    auto otherGroup = placedTile({7, 6, 2});
    struct Row
    {
        const char* name;
        vx_zoom_tile_base* tile;
        bool accepted;
        const char* message;
    };
    const Row rows[] = {
        {"null tile", nullptr, false, "Empty tile\n"},
        {"unplaced tile on an empty quad", unplaced.get(), false, "Bad tile location\n"},
        {"first tile", topLeft.get(), true, ""},
        {"unplaced tile on a placed quad", unplaced.get(), false, "Bad tile location\n"},
        {"second top-left", secondTopLeft.get(), false, "addTile will overwrite\n"},
        {"top-right of the next group", otherGroup.get(), false, "Bad tile location\n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Starts as the opposite of the expected answer, so the check fails if the lambda never
        // assigns it.
        bool added = !row.accepted;
        EXPECT_EQ(stderrOf([&] { added = quad.addTile(row.tile); }), row.message);
        EXPECT_EQ(added, row.accepted);
    }
    EXPECT_EQ(quad.getTileCount(), 1);
    EXPECT_EQ(quad.tileAt(vx_tileQuadBase::topLeft), topLeft.get());
    // One reference is the local pointer, the other the quad's; the rejected duplicate did not add
    // one.
    EXPECT_EQ(topLeft->useCount(), 2) << "the quad holds one reference";
}

TEST(Quad, FirstTilePlacesTheGroupWhateverItsQuadrant)
{
    struct Row
    {
        TilePosition at;
        int32_t firstColumn, firstRow;
    };
    // Each tile of the group at 4..5 × 6..7 yields the same even first column and row, e.g. {5, 7}
    // gives {4, 6}; at {0, 1} the group starts at 0, 0.
    const Row rows[] = {{{4, 6, 3}, 4, 6},
                        {{5, 6, 3}, 4, 6},
                        {{5, 7, 3}, 4, 6},
                        {{4, 7, 3}, 4, 6},
                        {{0, 1, 0}, 0, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.at.column) + "," + std::to_string(row.at.row));
        vx_tileQuadBase quad;
        auto tile = placedTile(row.at);
        ASSERT_TRUE(quad.addTile(tile.get()));
        EXPECT_EQ(quad.getFirstColumn(), row.firstColumn);
        EXPECT_EQ(quad.getLastColumn(), row.firstColumn + 1);
        EXPECT_EQ(quad.getFirstRow(), row.firstRow);
        EXPECT_EQ(quad.getLastRow(), row.firstRow + 1);
        // The quad's present mask holds exactly the quadrant bit of the only tile.
        EXPECT_EQ(quad.getPresent(), tile->getQuadrant());
        // The other three positions of the group fit; a neighbour group's do not.
        const QuadKey key = quadKeyOf(row.at.column, row.at.row);
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
            {
                auto other = placedTile({key.column + dx, key.row + dy, 3});
                // Each free position of the group can still be added; only the occupied quadrant
                // would be overwritten.
                EXPECT_EQ(quad.canAdd(other.get()), other->getQuadrant() != tile->getQuadrant());
            }
        // Column +2 belongs to the next group along; row +3 is beyond the group's two rows.
        EXPECT_FALSE(quad.canAdd(placedTile({key.column + 2, key.row, 3}).get()));
        EXPECT_FALSE(quad.canAdd(placedTile({key.column, key.row + 3, 3}).get()));
    }
}

TEST(Quad, CompletenessLookupAndClear)
{
    vx_tileQuadBase quad;
    // canAdd on an unplaced quad accepts any positioned tile but not a null one.
    EXPECT_TRUE(quad.canAdd(placedTile({9, 3, 1}).get())) << "an unplaced quad takes any tile";
    EXPECT_FALSE(quad.canAdd(nullptr));
    // In a 3 × 2 grid, the group at column 2 has only its left column, top-left and bottom-left,
    // which gives the mask 9, as in the table of KeysAndExpectedMasks.
    quad.setExpected(quadExpectedMask(quadKeyOf(2, 0), 3, 2));
    EXPECT_EQ(quad.getExpected(), 9);
    auto top = placedTile({2, 0, 1});
    auto bottom = placedTile({2, 1, 1});
    ASSERT_TRUE(quad.addTile(top.get()));
    // Complete only once every quadrant in the expected mask is present.
    EXPECT_FALSE(quad.isComplete());
    ASSERT_TRUE(quad.addTile(bottom.get()));
    EXPECT_TRUE(quad.isComplete());
    EXPECT_EQ(quad.getTileCount(), 2);

    vx_ptr<vx_zoom_tile_base> found;
    EXPECT_TRUE(getQuadTile(quad, {2, 1, 1}, found));
    EXPECT_EQ(found.get(), bottom.get());
    // {3, 1} lies inside the group, but its quadrant holds no tile.
    EXPECT_FALSE(getQuadTile(quad, {3, 1, 1}, found));

    // A copy shares the tiles; clearing one leaves the other.
    vx_tileQuadBase copy = quad;
    // The local pointer plus one reference from each of the two quads.
    EXPECT_EQ(top->useCount(), 3);
    quad.clear();
    EXPECT_EQ(quad.getTileCount(), 0);
    EXPECT_FALSE(quad.hasTopLeft());
    EXPECT_EQ(top->useCount(), 2);
    EXPECT_EQ(copy.getTileCount(), 2);
    // A cleared quad keeps its place, so trimmed tiles can come back.
    EXPECT_TRUE(quad.canAdd(top.get()));
    EXPECT_FALSE(quad.canAdd(placedTile({4, 0, 1}).get()));
}

TEST(Quad, KeysAndExpectedMasks)
{
    // Keys round column and row down to even, so all four tiles of a group share one key.
    EXPECT_EQ(quadKeyOf(5, 7), (QuadKey {4, 6}));
    EXPECT_EQ(quadKeyOf(4, 6), (QuadKey {4, 6}));
    // Sorted by row before column: {2, 0} < {6, 0} < {0, 2}, which gives the values 0, 1, 2 in map
    // order.
    std::map<QuadKey, int> order {{{6, 0}, 1}, {{0, 2}, 2}, {{2, 0}, 0}};
    int expected = 0;
    for (const auto& [key, index] : order)
        EXPECT_EQ(index, expected++) << "row first, then column";

    struct Row
    {
        QuadKey key;
        int32_t columns, rows, mask;
    };
    // In a 3 × 2 grid, the group at column 2 has only its left column (9). In 4 × 3, the group at
    // row 2 has only its top row (3). A 1 × 1 grid keeps only the top-left (1), and a 2 × 1 grid
    // its top row (3).
    const Row rows[] = {{{0, 0}, 3, 2, 15}, {{2, 0}, 3, 2, 9}, {{0, 2}, 4, 3, 3},
                        {{2, 2}, 3, 3, 1},  {{0, 0}, 1, 1, 1}, {{0, 0}, 2, 1, 3}};
    for (const Row& row : rows)
        EXPECT_EQ(quadExpectedMask(row.key, row.columns, row.rows), row.mask)
            << row.key.column << "," << row.key.row << " in " << row.columns << "x" << row.rows;
}

TEST(QuadMerge, ResultMatchesReferenceForFullAndEdgeGroups)
{
    struct Row
    {
        const char* name;
        int32_t format;
        TilePosition at;
        Part parts[4]; // top-left, top-right, bottom-left, bottom-right
        int32_t expected;
        TilePosition resultAt;
        ImageSize visible;
        ImageSize full;
    };
    // The result's position halves the first column and row, e.g. {4, 6, 3} gives {2, 3, 2}. Its
    // visible size is the group's size halved and rounded down: 49 × 64 gives 24 × 32, and 15 × 21
    // gives 7 × 10. Where the edge buffers equal their visible sizes, the full size is 50 × 42
    // halved, so 25 × 21.
    const Row rows[] = {
        {"four full 256 tiles",
         PF_RGB,
         {4, 6, 3},
         {{{256, 256}, {256, 256}},
          {{256, 256}, {256, 256}},
          {{256, 256}, {256, 256}},
          {{256, 256}, {256, 256}}},
         15,
         {2, 3, 2},
         {256, 256},
         {256, 256}},
        {"right edge, 100 rows below",
         PF_RGB,
         {6, 0, 2},
         {{{256, 256}, {256, 256}}, {}, {{256, 100}, {256, 256}}, {}},
         9,
         {3, 0, 1},
         {128, 178},
         {256, 256}},
        {"odd right edge, gray",
         PF_GRAY,
         {2, 2, 1},
         {{{32, 32}, {32, 32}}, {{17, 32}, {32, 32}}, {{32, 32}, {32, 32}}, {{17, 32}, {32, 32}}},
         15,
         {1, 1, 0},
         {24, 32},
         {32, 32}},
        {"odd bottom edge, 16-bit gray",
         PF_GRAY16,
         {0, 4, 5},
         {{{32, 32}, {32, 32}}, {{32, 32}, {32, 32}}, {{32, 9}, {32, 32}}, {{32, 9}, {32, 32}}},
         15,
         {0, 2, 4},
         {32, 20},
         {32, 32}},
        {"odd corner alone, 48-bit colour",
         PF_RGB48,
         {8, 8, 4},
         {{{15, 21}, {32, 32}}, {}, {}, {}},
         1,
         {4, 4, 3},
         {7, 10},
         {32, 32}},
        {"edge tiles with exact buffers",
         PF_RGB,
         {0, 0, 0},
         {{{32, 32}, {32, 32}}, {{18, 32}, {18, 32}}, {{32, 10}, {32, 10}}, {{18, 10}, {18, 10}}},
         15,
         {0, 0, 0},
         {25, 21},
         {25, 21}},
        {"bottom edge, even height",
         PF_RGB48,
         {2, 4, 2},
         {{{24, 24}, {24, 24}}, {{24, 24}, {24, 24}}, {}, {}},
         3,
         {1, 2, 1},
         {24, 12},
         {24, 24}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Fixture f = buildGroup(row.format, row.at, row.parts, row.expected);
        ASSERT_TRUE(f.quad.isComplete());
        vx_ptr<vx_zoom_tile_base> result;
        ASSERT_TRUE(generateResult(f.quad, result, false));
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->isEmpty());
        EXPECT_EQ(result->getType(), row.format);
        EXPECT_EQ(result->getColumn(), row.resultAt.column);
        EXPECT_EQ(result->getRow(), row.resultAt.row);
        EXPECT_EQ(result->getLevel(), row.resultAt.level);
        EXPECT_EQ(result->getQuadrant(), quadrantOf(row.resultAt.column, row.resultAt.row));
        EXPECT_EQ(result->getSize(-1), row.visible);
        EXPECT_EQ(result->getFullSize(-1), row.full);
        // Only the local pointer holds the result; the quad keeps no reference to it.
        EXPECT_EQ(result->useCount(), 1);
        auto pixels = containerOf(*result);
        EXPECT_EQ(pixels->getType(), row.format);
        // Edge pixels of the level repeat past it: a cleared buffer would darken the last
        // column and row of every synthesised level.
        EXPECT_LE(maxDifference(pictureOf(*pixels),
                                mergeReference(f.group, maxSample(bitsOf(row.format)))),
                  1);
        // With clearAfter false, every tile in the expected mask stays in the quad, one per set
        // bit.
        EXPECT_EQ(f.quad.getTileCount(), __builtin_popcount(row.expected)) << "tiles kept";
    }
}

TEST(QuadMerge, AssembledTileHasDoubleBufferAndRepeatedEdges)
{
    const Part parts[4] = {{{32, 32}, {32, 32}}, {}, {{32, 10}, {32, 32}}, {}};
    // A top-left 32 × 32 tile above a 32 × 10 one, both with 32 × 32 buffers, in a left-column
    // group.
    Fixture f = buildGroup(PF_RGB, {2, 0, 1}, parts, 9);
    vx_ptr<vx_zoom_tile_base> assembled;
    ASSERT_TRUE(f.quad.generateMergedOutput(assembled, false));
    // The assembly is not halved: its visible size is 32 × (32 + 10), its full buffer is twice the
    // top-left's 32 × 32, and it keeps the group's first column.
    EXPECT_EQ(assembled->getSize(-1), (ImageSize {32, 42}));
    EXPECT_EQ(assembled->getFullSize(-1), (ImageSize {64, 64}));
    EXPECT_EQ(assembled->getColumn(), 2);
    auto pixels = containerOf(*assembled);
    // Uncropping exposes the whole 64 × 64 buffer, so the pixels outside the visible 32 × 42 can
    // be checked.
    pixels->uncrop();
    const Picture whole = pictureOf(*pixels);
    Picture want(64, 64, 3);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
                want.at(x, y, c) = f.group.clamped(x, y, c);
    EXPECT_EQ(maxDifference(whole, want), 0);
}

TEST(QuadMerge, ClearAfterReleasesTilesOnlyWhenAResultIsMade)
{
    const Part full {{16, 16}, {16, 16}};
    const Part parts[4] = {full, full, full, full};
    Fixture f = buildGroup(PF_GRAY, {0, 0, 2}, parts, 15);
    vx_ptr<vx_zoom_tile_base> result;
    // clearAfter true: once a result is made, the quad drops all four tiles.
    ASSERT_TRUE(generateResult(f.quad, result, true));
    EXPECT_EQ(f.quad.getTileCount(), 0);
    for (auto& tile : f.tiles)
        EXPECT_EQ(tile->useCount(), 1);
    EXPECT_TRUE(f.quad.canAdd(f.tiles[0].get())) << "the emptied quad keeps its place";

    // A group that halves to nothing gives an empty tile and keeps its tiles.
    const Part sliver[4] = {{{1, 16}, {16, 16}}, {}, {{1, 5}, {16, 16}}, {}};
    Fixture edge = buildGroup(PF_GRAY, {4, 0, 2}, sliver, 9);
    vx_ptr<vx_zoom_tile_base> empty;
    ASSERT_TRUE(generateResult(edge.quad, empty, true));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    // An empty result is still returned, at column 4 / 2, but it does not count as made, so both
    // tiles stay despite clearAfter.
    EXPECT_EQ(empty->getSize(-1), (ImageSize {}));
    EXPECT_EQ(empty->getColumn(), 2);
    EXPECT_EQ(edge.quad.getTileCount(), 2);
}

TEST(QuadMerge, UnmergeableGroupsProduceNothingAndKeepTheirTiles)
{
    const Part full {{16, 16}, {16, 16}};
    struct Row
    {
        const char* name;
        // Changes the fixture's full grayscale group so that merging must fail.
        std::function<void(Fixture&)> spoil;
        const char* message;
    };
    const Row rows[] = {
        {"no top-left tile",
         [](Fixture& f)
         {
             // A fresh quad holding only the top-right tile.
             f.quad = vx_tileQuadBase();
             EXPECT_TRUE(f.quad.addTile(f.tiles[1].get()));
         },
         "Can't create result without top-left tile\n"},
        {"an expected quadrant missing",
         [](Fixture& f)
         {
             // A fresh quad holding every tile except the top-right one.
             f.quad = vx_tileQuadBase();
             for (int i : {0, 2, 3})
                 EXPECT_TRUE(f.quad.addTile(f.tiles[i].get()));
         },
         "Can't create result from incomplete quad\n"},
        {"a tile without container", [](Fixture& f) { f.tiles[1]->setContainer(nullptr); },
         "Cannot merge tile without pixels\n"},
        {"a tile with an unallocated container",
         [](Fixture& f) { f.tiles[3]->setContainer(vx_createImageContainer()); },
         "Cannot merge tile without pixels\n"},
        {"colour pixels in a grayscale group",
         [](Fixture& f) {
             f.tiles[2]->setContainer(containerFrom(pattern(16, 16, 3, 8, 1), PF_RGB, {16, 16}));
         },
         "Tiles of differing formats\n"},
        {"a YCbCr tile in a plain group",
         [](Fixture& f)
         {
             // A YCbCr tile placed at the bottom-right position holds only a Y container; it is
             // refused when merging, not by addTile.
             auto ycc = vx_createZoomTileYCbCr();
             setTilePosition(ycc.get(), f.tiles[3]->getPosition());
             ycc->setContainer(containerFrom(pattern(16, 16, 1, 8, 1), PF_Y, {16, 16}));
             f.quad = vx_tileQuadBase();
             for (int i : {0, 1, 2})
                 EXPECT_TRUE(f.quad.addTile(f.tiles[i].get()));
             EXPECT_TRUE(f.quad.addTile(ycc.get()));
         },
         "Tiles of differing formats\n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Part parts[4] = {full, full, full, full};
        Fixture f = buildGroup(PF_GRAY, {0, 0, 1}, parts, 15);
        row.spoil(f);
        // Counted after spoil, because some spoils rebuild the quad with fewer tiles.
        const int32_t held = f.quad.getTileCount();
        vx_ptr<vx_zoom_tile_base> result;
        // Starts true, so the EXPECT_FALSE below can only pass if the call returned false.
        bool ok = true;
        EXPECT_EQ(stderrOf([&] { ok = generateResult(f.quad, result, true); }), row.message);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(result);
        // Even with clearAfter true, a failed merge keeps every tile.
        EXPECT_EQ(f.quad.getTileCount(), held);
    }
}

TEST(QuadMerge, TilesOfOtherFormatsAreConvertedToTheTopLeftFormat)
{
    // Top-left colour; top-right grayscale; bottom-left 48-bit colour whose values convert
    // exactly; bottom-right a colour tile whose decoder delivered blue-green-red.
    const ImageSize size {16, 16};
    const Picture tl = pattern(16, 16, 3, 8, 1);
    const Picture grayTr = pattern(16, 16, 1, 8, 2);
    const Picture bl8 = pattern(16, 16, 3, 8, 3);
    const Picture br = pattern(16, 16, 3, 8, 4);
    // Each 8-bit value times 257 converts back exactly: 200 × 257 = 51400, and 51400 / 257 = 200,
    // as does 51400 >> 8.
    Picture bl16 = bl8;
    for (int& v : bl16.samples)
        v *= 257;
    Picture brBgr = br;
    // Swapping channels 0 and 2 stores the bottom-right pixels in blue-green-red order; the
    // expected group uses br, so the merge must swap them back.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            std::swap(brBgr.at(x, y, 0), brBgr.at(x, y, 2));

    vx_tileQuadBase quad;
    auto a = tileOf(PF_RGB, {0, 0, 1}, tl, size);
    auto b = tileOf(PF_GRAY, {1, 0, 1}, grayTr, size);
    auto c = tileOf(PF_RGB48, {0, 1, 1}, bl16, size);
    auto d = tileOf(PF_RGB, {1, 1, 1}, br, size);
    d->setContainer(containerFrom(brBgr, PF_BGR, size));
    for (auto* t : {a.get(), b.get(), c.get(), d.get()})
        ASSERT_TRUE(quad.addTile(t));

    // The gray top-right is expected with the same value in all three channels.
    Picture trColour(16, 16, 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (int ch = 0; ch < 3; ++ch)
                trColour.at(x, y, ch) = grayTr.at(x, y, 0);
    Picture group(32, 32, 3);
    paste(group, tl, 0, 0);
    paste(group, trColour, 16, 0);
    paste(group, bl8, 0, 16);
    paste(group, br, 16, 16);

    vx_ptr<vx_zoom_tile_base> result;
    ASSERT_TRUE(generateResult(quad, result, false));
    auto pixels = containerOf(*result);
    // The result takes the format of the top-left tile.
    EXPECT_EQ(pixels->getType(), PF_RGB);
    EXPECT_LE(maxDifference(pictureOf(*pixels), mergeReference(group, 255)), 1);
    EXPECT_EQ(containerOf(*d)->getType(), PF_BGR) << "source tiles are left as they were";
}
