// What opening reads, when the rest of the chain is read, and concurrent use: tiles loaded by
// many threads at once on a fresh loader (whose chain is still unread) equal the tiles one
// thread loads.

#include "core/vx_raw_tile.h"
#include "fixture_slides.h"
#include "pyramid_test_support.h"
#include "tiff_tools.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace corvane::test;
using namespace pyramid_test;

namespace
{
// Wraps the file stream in a RecordingStream before the loader opens it, so the ranges read by
// opening itself are recorded too. recorder is set to the wrapper before the loader is opened; it
// is left untouched when the file cannot be opened.
vx_ptr<vx_tileloader_base> openRecorded(const std::filesystem::path& path,
                                        RecordingStream*& recorder)
{
    vx_ptr<vx_stream> file;
    if (vx_openFileStream(path.c_str(), file) != VX_OK)
        return nullptr;
    auto recording = vx_make<RecordingStream>(file);
    recorder = recording.get();
    return vx_openPyramidLoader(recording);
}
} // namespace

// The fixture has three directories. Opening may read only the first directory's bytes. Later
// calls must read the rest of the chain once in all, however many threads ask for it.
TEST(PyramidThreads, OpenReadsOnlyTheFirstDirectoryAndTheRestOnce)
{
    const auto folder = scratchDir("pyramid-lazy");
    PyramidOptions o;
    o.width = 600;
    o.height = 400;
    o.compression = kCompressionLzw;
    const auto slide = buildPyramid(folder, o);
    const auto& dirs = slide.file.directories;
    ASSERT_EQ(dirs.size(), 3u);

    RecordingStream* recorder = nullptr;
    auto loader = openRecorded(slide.path, recorder);
    ASSERT_TRUE(loader);
    // The range checked is the directory's own bytes. The second and third directories must be
    // untouched at this point.
    EXPECT_TRUE(recorder->touched(dirs[0].offset, dirs[0].byteSize));
    EXPECT_FALSE(recorder->touched(dirs[1].offset, dirs[1].byteSize)) << "second directory";
    EXPECT_FALSE(recorder->touched(dirs[2].offset, dirs[2].byteSize)) << "third directory";
    // A non-zero valueOffset means the tile offsets lie outside the directory, so their range, 4
    // bytes per entry, can be checked apart from it.
    const auto* offsets0 = dirs[0].find(kTileOffsets);
    ASSERT_TRUE(offsets0 && offsets0->valueOffset != 0);
    EXPECT_FALSE(recorder->touched(offsets0->valueOffset, 4 * offsets0->count))
        << "tile offsets wait for the first tile";

    // Level 0 needs nothing more.
    EXPECT_EQ(loader->getLevelSize(0, 0), (ImageSize {600, 400}));
    // Loading a tile of level 0 reads level 0's tile offsets, but it must still leave the second
    // directory unread.
    EXPECT_TRUE(loadPicture(*loader, 0, 0, 0, PF_RGB));
    EXPECT_FALSE(recorder->touched(dirs[1].offset, dirs[1].byteSize));

    // Any other level completes the chain, once, from whichever threads ask first.
    std::vector<std::thread> threads;
    // Four threads ask for the level list at once. Each must see all three levels, so the sum is 4
    // × 3 = 12; a thread that saw a half-read chain would add less.
    std::atomic<int> levels {0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] { levels += int(loader->getLevelSizes(0).size()); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(levels.load(), 12);
    // Counts recorded reads whose first member, the start offset, equals the given offset exactly.
    const auto readsAt = [&](uint64_t offset)
    {
        return std::count_if(recorder->reads.begin(), recorder->reads.end(),
                             [&](const auto& r) { return uint64_t(r.first) == offset; });
    };
    EXPECT_EQ(readsAt(dirs[1].offset), 1);
    EXPECT_EQ(readsAt(dirs[2].offset), 1);
    // Queries of level 2 and of the label image must not read the chain again.
    loader->getLevelSize(2, 0);
    loader->hasTile(0, 0, ASSOCIATED_LABEL, 0);
    EXPECT_EQ(readsAt(dirs[1].offset), 1) << "the chain is read once";
    // Completing the chain does not read level 1's tile offsets; they wait until a tile of that
    // level is asked for.
    const auto* offsets1 = dirs[1].find(kTileOffsets);
    ASSERT_TRUE(offsets1 && offsets1->valueOffset != 0);
    EXPECT_FALSE(recorder->touched(offsets1->valueOffset, 4 * offsets1->count));
}

// Two slides are checked: the SVS fixture, and a deflate pyramid of 16-bit RGB with predictor 2.
TEST(PyramidThreads, ConcurrentTilesEqualSequentialTiles)
{
    const auto folder = scratchDir("pyramid-threads");
    const auto svs = buildSvs(folder);
    PyramidOptions o;
    o.compression = kCompressionDeflate;
    o.predictor = 2;
    o.pixels = PixelKind::Rgb16;
    const auto deflate = buildPyramid(folder, o);

    for (const FixtureSlide* slide : {&svs, &deflate})
    {
        // The jobs cover every tile of every level, plus each associated image the loader reports
        // having.
        struct Job
        {
            int level, column, row;
        };
        std::vector<Job> jobs;
        std::vector<Picture> expected;
        {
            auto loader = openPyramid(slide->path);
            ASSERT_TRUE(loader);
            const auto sizes = loader->getLevelSizes(0);
            for (int level = 0; level < int(sizes.size()); ++level)
            {
                const ImageSize grid = loader->getTileGrid(level, 0);
                for (int row = 0; row < grid.height; ++row)
                    for (int column = 0; column < grid.width; ++column)
                        jobs.push_back({level, column, row});
            }
            for (int level : {ASSOCIATED_THUMBNAIL, ASSOCIATED_LABEL, ASSOCIATED_MACRO})
                if (loader->hasTile(0, 0, level, 0))
                    jobs.push_back({level, 0, 0});
            // The reference tiles come from one loader that loads each job in turn on a single
            // thread.
            for (const auto& j : jobs)
            {
                const auto tile =
                    loadPicture(*loader, j.column, j.row, j.level, formatOf(slide->pixels));
                ASSERT_TRUE(tile);
                expected.push_back(*tile);
            }
        }

        // A second, unused loader, so the racing threads also race to read the chain.
        auto loader = openPyramid(slide->path); // fresh: its chain is read by the racing threads
        ASSERT_TRUE(loader);
        std::atomic<int> mismatches {0};
        std::vector<std::thread> threads;
        // Six threads make three rounds each over the job list, every thread in its own order.
        for (int t = 0; t < 6; ++t)
            threads.emplace_back(
                [&, t]
                {
                    for (int round = 0; round < 3; ++round)
                        for (size_t i = 0; i < jobs.size(); ++i)
                        {
                            // Each thread starts at a different job and steps by 7. For example,
                            // with 20 jobs, thread 1 in round 0 takes job 13 for i = 0, job 0 for
                            // i = 1 and job 7 for i = 2.
                            const size_t k = (i * 7 + size_t(t) * 13 + size_t(round)) % jobs.size();
                            const auto& j = jobs[k];
                            const auto tile = loadPicture(*loader, j.column, j.row, j.level,
                                                          formatOf(slide->pixels));
                            // A failed load or a tile with different bytes or width counts as a
                            // mismatch. Counting instead of asserting keeps gtest asserts out of
                            // the worker threads.
                            if (!tile || tile->data != expected[k].data ||
                                tile->width != expected[k].width)
                                ++mismatches;
                        }
                });
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(mismatches.load(), 0) << slide->path;
    }
}
