/*
 * Tests TiffDirectoryChain, which reads directories one at a time by following next offsets and
 * stops on loops, offsets past the file, or limits on directories and entries. It also tests
 * readDirectoryChain, which collects the whole chain, and a failed readDirectory. Files come from
 * buildTiff. Each directory's width equals its 1-based position, so a walk can check both order
 * and count.
 */
#include "tiff/vx_tiff_types.h"
#include "tiff_test_helpers.h"
#include "tiff_tools.h"

#include <gtest/gtest.h>

using corvane::test::buildTiff;
using corvane::test::BuiltTiff;
using corvane::test::TiffDirSpec;

namespace
{
// Two SHORT entries, width and a height of 1, so each directory holds exactly 2 entries.
TiffDirSpec tiny(uint64_t width)
{
    return {{{256, VX_TIFF_SHORT, {width}}, {257, VX_TIFF_SHORT, {1}}}};
}

std::vector<TiffDirSpec> chainOf(size_t n)
{
    std::vector<TiffDirSpec> dirs;
    for (size_t i = 0; i < n; ++i)
        dirs.push_back(tiny(i + 1));
    return dirs;
}

struct Walk
{
    size_t read = 0;
    bool atEnd = false;
    bool failed = false;
};

// Reads until readNext returns false. After each read it checks the order and that nextOffset
// matches the directory just read. It then checks that the chain stays finished and that its count
// matches the walk's, and it reports how the chain ended.
Walk walk(const BuiltTiff& built, size_t maxDirectories = TiffDirectoryChain::defaultMaxDirectories,
          size_t maxEntries = TiffDirectoryChain::defaultMaxEntries)
{
    auto reader = readerOver(built.bytes);
    TiffHeader header;
    EXPECT_TRUE(reader->readHeader(header));
    TiffDirectoryChain chain(header, maxDirectories, maxEntries);
    vx_svs_ifdDir_read dir;
    Walk result;
    while (chain.readNext(*reader, dir))
    {
        EXPECT_EQ(dir.getImageWidth(), static_cast<int32_t>(result.read + 1)) << "chain order";
        EXPECT_EQ(chain.nextOffset(), dir.getNextOffset());
        ++result.read;
    }
    EXPECT_FALSE(chain.readNext(*reader, dir)) << "a finished chain stays finished";
    EXPECT_EQ(chain.directoriesRead(), result.read);
    result.atEnd = chain.atEnd();
    result.failed = chain.failed();
    return result;
}
} // namespace

TEST(DirectoryChain, FollowsNextOffsetsAndStopsOnLoopsAndLimits)
{
    struct Case
    {
        const char* name;
        BuiltTiff built;
        size_t maxDirectories, maxEntries;
        size_t read;
        bool failed;
    };
    const size_t dirs = TiffDirectoryChain::defaultMaxDirectories;
    const size_t entries = TiffDirectoryChain::defaultMaxEntries;

    auto selfLoop = chainOf(1);
    // Offset 8 is the start of the first directory, which the case names rely on.
    selfLoop[0].next = 8;
    auto backToFirst = chainOf(3);
    backToFirst[2].next = 8;
    auto backToSecond = chainOf(4);
    // The loop target is taken from a build of the same four directories in the same layout, so
    // the second directory's offset is known before the looping file is built.
    backToSecond[3].next = buildTiff(true, false, chainOf(4)).directoryOffsets[1];
    auto brokenSecond = chainOf(3);
    // 2^30 lies past the end of the file, so only the first directory can be read.
    brokenSecond[0].next = 1u << 30;

    // The limits fail only when one more directory exists: exactly 3 of 3 ends normally. With an
    // entry limit of 5 and 2 entries each, two directories make 4, and a third would make 6, so
    // the walk fails after 2.
    const Case cases[] = {
        {"five directories", buildTiff(false, true, chainOf(5)), dirs, entries, 5, false},
        {"no directory", buildTiff(false, true, chainOf(1), 0), dirs, entries, 0, false},
        {"points at itself", buildTiff(false, true, selfLoop), dirs, entries, 1, true},
        {"third points back to the first", buildTiff(false, false, backToFirst), dirs, entries, 3,
         true},
        {"fourth points back to the second", buildTiff(true, false, backToSecond), dirs, entries, 4,
         true},
        {"next beyond the file", buildTiff(true, true, brokenSecond), dirs, entries, 1, true},
        {"more directories than allowed", buildTiff(false, true, chainOf(5000)), dirs, entries,
         dirs, true},
        {"directory limit given", buildTiff(false, true, chainOf(5)), 3, entries, 3, true},
        {"exactly the directory limit", buildTiff(false, true, chainOf(3)), 3, entries, 3, false},
        {"entry limit", buildTiff(false, true, chainOf(5)), dirs, 5, 2, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Walk w = walk(c.built, c.maxDirectories, c.maxEntries);
        EXPECT_EQ(w.read, c.read);
        EXPECT_EQ(w.failed, c.failed);
        // Every case ends either normally or with a failure, never both and never neither.
        EXPECT_EQ(w.atEnd, !c.failed);
    }
}

TEST(DirectoryChain, ReadAllKeepsWhatWasReadBeforeAFailure)
{
    auto specs = chainOf(3);
    // The second directory's next offset points past the file, so the chain breaks after 2
    // directories.
    specs[1].next = 0xFFFFFF;
    const auto built = buildTiff(false, true, specs);
    auto reader = readerOver(built.bytes);
    TiffHeader header;
    ASSERT_TRUE(reader->readHeader(header));
    std::vector<vx_svs_ifdDir_read> dirs(7);
    // The 7 prior elements are replaced: on failure the vector holds just the 2 directories read
    // before the break.
    EXPECT_FALSE(readDirectoryChain(*reader, header, dirs));
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_EQ(dirs[1].getOffset(), built.directoryOffsets[1]);

    const auto whole = buildTiff(false, true, chainOf(3));
    reader = readerOver(whole.bytes);
    ASSERT_TRUE(reader->readHeader(header));
    // Reusing the vector from the failed call, a whole chain of 3 gives exactly 3 elements.
    EXPECT_TRUE(readDirectoryChain(*reader, header, dirs));
    EXPECT_EQ(dirs.size(), 3u);
}

TEST(DirectoryChain, AFailedReadLeavesTheDirectoryUntouched)
{
    auto specs = chainOf(1);
    // A second width entry makes readDirectory fail. Stderr is captured to keep its diagnostic out
    // of the test output.
    specs[0].entries.push_back({256, VX_TIFF_SHORT, {9}});
    const auto built = buildTiff(false, true, specs);
    auto reader = readerOver(built.bytes);
    vx_svs_ifdDir_read dir(built.directoryOffsets[0], false);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(reader->readDirectory(dir));
    testing::internal::GetCapturedStderr();
    // On failure no entries are kept, and the offset given at construction is unchanged.
    EXPECT_TRUE(dir.getEntries().empty());
    EXPECT_EQ(dir.getOffset(), built.directoryOffsets[0]);
}
