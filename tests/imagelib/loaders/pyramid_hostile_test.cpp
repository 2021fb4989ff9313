// The pyramid loader on broken and hostile files: truncated slides, counts and offsets that
// point outside the file, directory loops, absurd sizes, corrupt tile data, unsupported sample
// layouts and random damage. Nothing may crash, hang or read outside its buffers (run these
// under the sanitizer build too); what can still be read is read.

#include "core/vx_memory_stream.h"
#include "core/vx_raw_tile.h"
#include "fixture_slides.h"
#include "pyramid_test_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace corvane::test;
using namespace pyramid_test;

namespace
{
// Wraps only the first length bytes of the buffer in a memory stream, so a truncated file is
// tested without being written; returns null if the stream cannot be made, otherwise whatever
// vx_openPyramidLoader gives.
vx_ptr<vx_tileloader_base> openBytes(const std::vector<uint8_t>& bytes, size_t length)
{
    vx_ptr<vx_stream> stream;
    if (vx_createMemoryStream(std::span<const uint8_t>(bytes.data(), length), stream) != VX_OK)
        return nullptr;
    return vx_openPyramidLoader(stream);
}

// Touches everything a viewer would: geometry, a few tiles of every level, the pictures.
void exercise(vx_tileloader_base& loader)
{
    // Every result here is ignored: the only thing checked is that each call returns.
    auto container = vx_createImageContainer();
    const auto sizes = loader.getLevelSizes(0);
    loader.getTileCount(0);
    for (int level = 0; level < int(sizes.size()); ++level)
    {
        const ImageSize grid = loader.getTileGrid(level, 0);
        // The probes are the first, last and middle tile; on an empty grid the last becomes -1,-1,
        // an out-of-range request the loader must also survive.
        const std::pair<int, int> probes[] = {
            {0, 0}, {grid.width - 1, grid.height - 1}, {grid.width / 2, grid.height / 2}};
        for (const auto& [column, row] : probes)
        {
            loader.loadTile(column, row, level, 0, container.get(), PF_RGB);
            vx_ptr<vx_raw_tile> raw;
            loader.readRawTile(column, row, level, 0, raw);
        }
    }
    for (int level : {ASSOCIATED_THUMBNAIL, ASSOCIATED_LABEL, ASSOCIATED_MACRO})
        loader.loadTile(0, 0, level, 0, container.get(), PF_RGB);
    vx_ptr<vx_raw_tile> thumbnail;
    loader.readThumbnail(thumbnail);
}

// One expected outcome: whether loadPicture succeeds for a given level and tile after a mutation.
struct TileProbe
{
    int level, column, row;
    bool loads;
};

// mutate edits the copied slide before it is saved; opens says whether openPyramid must succeed,
// and levels and tiles are checked only when it does.
struct Mutation
{
    const char* name;
    std::function<void(FixtureSlide&)> mutate;
    bool opens;
    int levels; // after the chain is read; -1: not checked
    std::vector<TileProbe> tiles;
};

void runMutations(const FixtureSlide& original, const std::vector<Mutation>& mutations,
                  const std::filesystem::path& folder)
{
    int index = 0;
    for (const auto& m : mutations)
    {
        // Each mutation starts from a fresh copy of the original, so damage never accumulates
        // across cases.
        FixtureSlide slide = original;
        slide.path = folder / ("mutated" + std::to_string(index++) + ".tif");
        m.mutate(slide);
        slide.save();
        auto loader = openPyramid(slide.path);
        ASSERT_EQ(bool(loader), m.opens) << m.name;
        if (!loader)
            continue;
        if (m.levels >= 0)
            EXPECT_EQ(int(loader->getLevelSizes(0).size()), m.levels) << m.name;
        for (const auto& t : m.tiles)
            EXPECT_EQ(loadPicture(*loader, t.column, t.row, t.level, PF_RGB).has_value(), t.loads)
                << m.name << ": level " << t.level << " tile " << t.column << "," << t.row;
        // After the named outcomes, the whole loader is exercised as well, so tiles the case does
        // not name are also read from the damaged file.
        exercise(*loader);
    }
}

// The file size, the first offset that lies outside the file.
uint64_t fileEnd(const FixtureSlide& s)
{
    return s.file.bytes.size();
}
} // namespace

TEST(PyramidHostile, TruncatedRealSlideNeverCrashes)
{
    CORVANE_REQUIRE_SLIDE(path, "CMU-1-Small-Region.svs");
    const auto bytes = readFileBytes(path);
    int opened = 0;
    for (int percent = 0; percent <= 100; ++percent)
    {
        // Multiplying before dividing keeps the prefix exact: 1000 bytes at 37 percent gives 370,
        // percent 0 gives an empty stream and 100 the whole file.
        const size_t length = bytes.size() * size_t(percent) / 100;
        auto loader = openBytes(bytes, length);
        if (!loader)
            continue;
        ++opened;
        exercise(*loader);
    }
    // The first directory sits at 66 % of the file: shorter prefixes cannot open.
    EXPECT_GT(opened, 0);
    // Fewer than 101 opened prefixes shows that at least some truncated prefixes are refused.
    EXPECT_LT(opened, 101);
    auto whole = openBytes(bytes, bytes.size());
    ASSERT_TRUE(whole);
    // After all the truncated runs the full file must still yield a real tile, column 9 row 12 of
    // level 0.
    EXPECT_TRUE(loadPicture(*whole, 9, 12, 0, PF_RGB));
}

TEST(PyramidHostile, DamagedLosslessPyramid)
{
    const auto folder = scratchDir("pyramid-hostile-lossless");
    PyramidOptions o;
    o.width = 300;
    o.height = 200;
    o.tileWidth = 64;
    o.tileHeight = 48;
    o.compression = kCompressionLzw;
    o.predictor = 2;
    const auto lzw = buildPyramid(folder, o);
    o.name = "none.tif";
    o.compression = kCompressionNone;
    o.predictor = 1;
    // Same geometry, uncompressed and without a predictor, under its own name so both files share
    // the folder.
    const auto none = buildPyramid(folder, o);

    // Tiles 0 and 1 of level 0 and tile 0 of level 1, each expected to load; failing turns a copy
    // into an expected failure.
    const TileProbe level0Tile0 {0, 0, 0, true}, level0Tile1 {0, 1, 0, true},
        level1Tile0 {1, 0, 0, true};
    auto failing = [](TileProbe t)
    {
        t.loads = false;
        return t;
    };
    // In most cases the damage hits one tile or value and a neighbouring probe must still load. A
    // byte count equal to the file size, or an offset one past it, fails only tile 0; a zero width
    // or an image width above 2^31 refuses the file; width 2^31 - 1 opens, but column 1000 lies
    // past the real offsets; a directory chain that loops is cut at the repeat.
    const std::vector<Mutation> lzwMutations = {
        {"unchanged", [](FixtureSlide&) {}, true, 3, {level0Tile0, level0Tile1, level1Tile0}},
        {"tile byte count past the end",
         [](FixtureSlide& s) { setEntryValue(s.file, 0, kTileByteCounts, 0, fileEnd(s)); },
         true,
         3,
         {failing(level0Tile0), level0Tile1}},
        {"tile offset past the end",
         [](FixtureSlide& s) { setEntryValue(s.file, 0, kTileOffsets, 0, fileEnd(s) + 1); },
         true,
         3,
         {failing(level0Tile0), level0Tile1}},
        {"tile offset zero",
         [](FixtureSlide& s) { setEntryValue(s.file, 0, kTileOffsets, 1, 0); },
         true,
         3,
         {level0Tile0, failing(level0Tile1)}},
        {"tile offsets array outside the file",
         [](FixtureSlide& s) { setEntryValueField(s.file, 0, kTileOffsets, fileEnd(s) - 8); },
         true,
         3,
         {failing(level0Tile0), level1Tile0}},
        {"tile offsets count of a gigabyte",
         [](FixtureSlide& s) { setEntryCount(s.file, 0, kTileOffsets, 1u << 28); },
         true,
         3,
         {failing(level0Tile0), level1Tile0}},
        {"tile width 0",
         [](FixtureSlide& s) { setEntryValue(s.file, 0, kTileWidth, 0, 0); },
         false,
         -1,
         {}},
        {"tile width of a million",
         [](FixtureSlide& s) { setEntryValue(s.file, 0, kTileWidth, 0, 1u << 20); },
         false,
         -1,
         {}},
        {"image width 0",
         [](FixtureSlide& s) { setEntryValue(s.file, 0, kImageWidth, 0, 0); },
         false,
         -1,
         {}},
        {"image width above 2^31",
         [](FixtureSlide& s) { setEntryValue(s.file, 0, kImageWidth, 0, 0x80000000u); },
         false,
         -1,
         {}},
        {"image width 2^31 - 1: tiles past the offsets fail",
         [](FixtureSlide& s) { setEntryValue(s.file, 0, kImageWidth, 0, 0x7FFFFFFFu); },
         true,
         3,
         {level0Tile0, {0, 1000, 0, false}}},
        {"second level with other tiles is skipped",
         [](FixtureSlide& s) { setEntryValue(s.file, 1, kTileWidth, 0, 32); },
         true,
         2,
         {}},
        {"chain loops back to the first directory",
         [](FixtureSlide& s) { setNextDirectoryOffset(s.file, 1, s.file.directories[0].offset); },
         true,
         2,
         {level1Tile0}},
        {"first directory points at itself",
         [](FixtureSlide& s) { setNextDirectoryOffset(s.file, 0, s.file.directories[0].offset); },
         true,
         1,
         {level0Tile0, failing(level1Tile0)}},
        {"next directory past the end",
         [](FixtureSlide& s) { setNextDirectoryOffset(s.file, 0, fileEnd(s) * 2); },
         true,
         1,
         {level0Tile0}},
        {"LZW tile without ClearCode",
         [](FixtureSlide& s) { pokeInteger(s.file, s.file.directories[0].blockOffsets[0], 2, 0); },
         true,
         3,
         {failing(level0Tile0), level0Tile1}},
        {"photometric palette",
         [](FixtureSlide& s) { setEntryValue(s.file, 0, kPhotometric, 0, 3); },
         true,
         3,
         {failing(level0Tile0), level1Tile0}},
        {"predictor 3",
         [](FixtureSlide& s) { setEntryValue(s.file, 0, kPredictor, 0, 3); },
         true,
         3,
         {failing(level0Tile0), level1Tile0}},
        {"12 bits per sample",
         [](FixtureSlide& s)
         {
             // BitsPerSample holds one value per sample, so all three RGB entries are set to 12.
             for (size_t i = 0; i < 3; ++i)
                 setEntryValue(s.file, 0, kBitsPerSample, i, 12);
         },
         true,
         3,
         {failing(level0Tile0), level1Tile0}},
        {"planar configuration 2",
         [](FixtureSlide& s) { setEntryValue(s.file, 0, kPlanarConfig, 0, 2); },
         true,
         3,
         {failing(level0Tile0), level1Tile0}},
        {"no first directory",
         [](FixtureSlide& s) { setFirstDirectoryOffset(s.file, 0); },
         false,
         -1,
         {}},
        {"first directory past the end",
         [](FixtureSlide& s) { setFirstDirectoryOffset(s.file, fileEnd(s) + 2); },
         false,
         -1,
         {}},
    };
    runMutations(lzw, lzwMutations, folder);

    // In the uncompressed file, a byte count of 100 is less than a 64 x 48 tile of samples needs,
    // so tile 0 must fail while tile 1 still loads.
    const std::vector<Mutation> noneMutations = {
        {"uncompressed tile shorter than the tile",
         [](FixtureSlide& s) { setEntryValue(s.file, 0, kTileByteCounts, 0, 100); },
         true,
         3,
         {failing(level0Tile0), level0Tile1}},
    };
    runMutations(none, noneMutations, folder);
}

TEST(PyramidHostile, DamagedAperioSlide)
{
    const auto folder = scratchDir("pyramid-hostile-svs");
    const auto svs = buildSvs(folder);
    // Directory indices of the label and macro, taken from the fixture so that the mutations edit
    // the right directories.
    const size_t label = size_t(svs.label.directory), macro = size_t(svs.macro.directory);
    // Associated pictures are probed by passing ASSOCIATED_LABEL or ASSOCIATED_MACRO as the level.
    const TileProbe labelOk {ASSOCIATED_LABEL, 0, 0, true}, macroOk {ASSOCIATED_MACRO, 0, 0, true};
    auto failing = [](TileProbe t)
    {
        t.loads = false;
        return t;
    };
    const std::vector<Mutation> mutations = {
        {"unchanged", [](FixtureSlide&) {}, true, 3, {labelOk, macroOk, {0, 3, 2, true}}},
        {"label strip past the end",
         [&](FixtureSlide& s) { setEntryValue(s.file, label, kStripOffsets, 3, fileEnd(s)); },
         true,
         3,
         {failing(labelOk), macroOk}},
        {"label of 100000 x 100000 pixels",
         [&](FixtureSlide& s)
         {
             setEntryValue(s.file, label, kImageWidth, 0, 100000);
             setEntryValue(s.file, label, kImageLength, 0, 100000);
         },
         true,
         3,
         {failing(labelOk), macroOk}},
        {"label RowsPerStrip 0",
         [&](FixtureSlide& s) { setEntryValue(s.file, label, kRowsPerStrip, 0, 0); },
         true,
         3,
         {failing(labelOk)}},
        {"label with fewer strips than rows need",
         [&](FixtureSlide& s) { setEntryCount(s.file, label, kStripOffsets, 2); },
         true,
         3,
         {failing(labelOk)}},
        {"macro strip without start of scan",
         [&](FixtureSlide& s)
         {
             // The scan stops one byte before the end of strip 1 so i + 1 stays inside it; each FF
             // DA start-of-scan marker becomes FF DB, a quantisation-table marker, leaving the
             // strip without a scan.
             const uint64_t at = s.file.directories[macro].blockOffsets[1];
             for (uint64_t i = at; i + 1 < at + s.file.directories[macro].blockSizes[1]; ++i)
                 if (s.file.bytes[i] == 0xFF && s.file.bytes[i + 1] == 0xDA)
                     s.file.bytes[i + 1] = 0xDB;
         },
         true,
         3,
         {labelOk, failing(macroOk)}},
        {"JPEG tables outside the file",
         [](FixtureSlide& s) { setEntryValueField(s.file, 0, kJpegTables, fileEnd(s) - 4); },
         true,
         3,
         {failing({0, 0, 0, true}), {1, 0, 0, true}}},
        {"level tile bytes truncated to 10",
         [](FixtureSlide& s) { setEntryValue(s.file, 0, kTileByteCounts, 0, 10); },
         true,
         3,
         {failing({0, 0, 0, true}), {0, 1, 0, true}}},
    };
    runMutations(svs, mutations, folder);
}

TEST(PyramidHostile, RandomDamageToDirectoriesNeverCrashes)
{
    const auto folder = scratchDir("pyramid-hostile-random");
    SvsOptions o;
    o.width = 300;
    o.height = 200;
    o.tileSize = 64;
    const auto svs = buildSvs(folder, o);
    PyramidOptions p;
    p.width = 200;
    p.height = 150;
    p.tileWidth = p.tileHeight = 32;
    p.pixels = PixelKind::Rgb16;
    p.predictor = 2;
    // Big-endian BigTIFF with 16-bit RGB and predictor 2, so random damage also meets 64-bit
    // offsets and byte-swapped samples.
    p.layout = {true, true};
    const auto lzw = buildPyramid(folder, p);

    // A fixed seed makes all 300 rounds per slide repeat identically on every run, so a crash can
    // be reproduced.
    std::mt19937 random(20240613);
    for (const FixtureSlide* slide : {&svs, &lzw})
        for (int round = 0; round < 300; ++round)
        {
            // Each round damages a fresh copy of the slide's bytes.
            auto bytes = slide->file.bytes;
            // Directory tables and their values are where counts and offsets live.
            const auto& dir = slide->file.directories[random() % slide->file.directories.size()];
            // One to four bytes are overwritten with random values, all inside the byteSize bytes
            // of the chosen directory.
            for (int flips = 1 + int(random() % 4); flips > 0; --flips)
            {
                const uint64_t at = dir.offset + random() % dir.byteSize;
                bytes[at] = uint8_t(random());
            }
            if (auto loader = openBytes(bytes, bytes.size()))
                exercise(*loader);
        }
}
