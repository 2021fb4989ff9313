/*
 * Feeds hand-built and corrupted TIFF bytes to the reader and checks that each either fails at a
 * stated point or reads as expected. Each Case builds its bytes with buildTiff from directory
 * specs, mostly the two-strip stripDirectory with one entry changed, or patches bytes of a built
 * file. The loop reads the header, then the directory chain with stderr captured. It compares the
 * result, the number of directories and the exact message, then runs optional checks that load
 * values from the first directory. Last, readEverything runs over every file whose header reads,
 * with its output discarded.
 */
#include "paths.h"
#include "tiff/vx_tiff_types.h"
#include "tiff_test_helpers.h"
#include "tiff_tools.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>

using corvane::test::buildTiff;
using corvane::test::TiffDirSpec;
using corvane::test::TiffEntrySpec;

namespace
{
// Exact stderr text expected when a directory read refuses an entry with an unknown type or tag 0,
// or a repeated tag.
constexpr const char* invalidMessage = "Trying to add invalid item to directory\n";
constexpr const char* duplicateMessage = "Trying to add duplicate item to directory\n";

// A small strip image: classic, 16 x 16 RGB, two strips; strip offsets and counts out of line in
// classic TIFF.
TiffDirSpec stripDirectory()
{
    // 16 x 16 RGB at 8 bits is 768 bytes, stored as two strips of 8 rows and 384 bytes each, at 8
    // and 8 + 384 = 392. The three BitsPerSample SHORTs (6 bytes) and the two LONG offsets and
    // counts (8 bytes each) exceed a classic entry's 4-byte field.
    return {{
        {256, VX_TIFF_SHORT, {16}},
        {257, VX_TIFF_SHORT, {16}},
        {258, VX_TIFF_SHORT, {8, 8, 8}},
        {259, VX_TIFF_SHORT, {1}},
        {262, VX_TIFF_SHORT, {2}},
        {273, VX_TIFF_LONG, {8, 392}},
        {277, VX_TIFF_SHORT, {3}},
        {278, VX_TIFF_SHORT, {8}},
        {279, VX_TIFF_LONG, {384, 384}},
    }};
}

// A classic file from the given directories, little-endian unless little is false.
std::vector<uint8_t> classic(std::vector<TiffDirSpec> dirs, bool little = true)
{
    return buildTiff(false, little, dirs).bytes;
}

// A BigTIFF file from the given directories, little-endian unless little is false.
std::vector<uint8_t> big(std::vector<TiffDirSpec> dirs, bool little = true)
{
    return buildTiff(true, little, dirs).bytes;
}

// n entries with tags 1 to n, each holding one SHORT equal to its index, for probing the
// entry-count limit.
TiffDirSpec withEntries(size_t n)
{
    TiffDirSpec dir;
    for (size_t i = 0; i < n; ++i)
        dir.entries.push_back({static_cast<uint16_t>(i + 1), VX_TIFF_SHORT, {i}});
    return dir;
}

// Indexes follow stripDirectory's order: 0 ImageWidth, 1 ImageLength, 2 BitsPerSample, 4
// PhotometricInterpretation, 5 StripOffsets, 8 StripByteCounts.
TiffDirSpec stripWith(size_t index, std::function<void(TiffEntrySpec&)> change)
{
    auto dir = stripDirectory();
    change(dir.entries[index]);
    return dir;
}

// Overwrites bytes from position at; at() throws rather than writing past the end.
std::vector<uint8_t> patched(std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> with)
{
    for (size_t i = 0; i < with.size(); ++i)
        bytes.at(at + i) = with[i];
    return bytes;
}

enum class Outcome
{
    HeaderFails, // readHeader refuses the file
    Chain,       // the header reads; then `directories` read and the chain ends or fails
};

struct Case
{
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    Outcome outcome;
    // directories is how many directories the chain must deliver, chainFails whether
    // readDirectoryChain must return false, and message the exact stderr text, empty when nothing
    // may be printed.
    size_t directories = 0;
    bool chainFails = false;
    const char* message = "";
    // Further checks on the first directory.
    std::function<void(vx_svs_ifdDir_read&, vx_svs_stream_read&)> check = nullptr;
};

// For StripOffsets whose values lie outside the file: the directory still reads and the entry
// keeps its 2 pending values. Loading yields nothing, leaves the entry unloaded, and no value can
// be fetched.
void expectLoadFails(vx_svs_ifdDir_read& dir, vx_svs_stream_read& reader)
{
    auto& offsets = dir.findEntry(273);
    ASSERT_TRUE(offsets.isValid());
    EXPECT_EQ(offsets.getPendingCount(), 2);
    EXPECT_TRUE(offsets.loadValues(reader).empty());
    EXPECT_FALSE(offsets.isLoaded());
    int64_t v = 0;
    EXPECT_FALSE(offsets.getInt64At(0, v));
}
} // namespace

TEST(MalformedTiff, EveryCaseFailsCleanlyOrReadsAsExpected)
{
    // Largest int32; counts above it are refused.
    static constexpr uint64_t int32Max = 0x7FFFFFFF;
    const Case cases[] = {
        {"valid strip file", [] { return classic({stripDirectory()}); }, Outcome::Chain, 1, false,
         "",
         [](vx_svs_ifdDir_read& dir, vx_svs_stream_read& reader)
         {
             int64_t v = 0;
             // In the valid file the StripOffsets load on demand and the second offset is 392.
             dir.findEntry(273).loadValues(reader);
             EXPECT_TRUE(dir.findEntry(273).getInt64At(1, v));
             EXPECT_EQ(v, 392);
             EXPECT_EQ(dir.derivePixelFormat(reader), 4);
         }},
        {"bad magic",
         [] {
             // The byte-order mark at bytes 0 and 1 is overwritten.
             return patched(classic({stripDirectory()}), 0, {'X', 'X'});
         },
         Outcome::HeaderFails},
        {"little-endian mark with big-endian version",
         [] {
             // Bytes 2 and 3 hold the version. Written big-endian under a little-endian mark, they
             // read as 0x2A00 instead of 42.
             return patched(classic({stripDirectory()}), 2, {0x00, 0x2A});
         },
         Outcome::HeaderFails},
        {"version 44",
         [] {
             // 44 is neither the classic 42 nor the BigTIFF 43.
             return patched(classic({stripDirectory()}), 2, {0x2C, 0x00});
         },
         Outcome::HeaderFails},
        {"one byte", [] { return std::vector<uint8_t> {0x49}; }, Outcome::HeaderFails},
        {"truncated header", [] { return std::vector<uint8_t> {0x49, 0x49, 0x2A, 0, 8, 0, 0, 0}; },
         Outcome::HeaderFails},
        {"BigTIFF offset size 4",
         [] {
             // BigTIFF's offset-size field at byte 4 must say 8.
             return patched(big({stripDirectory()}), 4, {4, 0, 0, 0});
         },
         Outcome::HeaderFails},
        {"BigTIFF reserved bytes not zero",
         [] {
             // Bytes 6 and 7 follow the offset size and must be zero.
             return patched(big({stripDirectory()}), 6, {0, 1});
         },
         Outcome::HeaderFails},
        {"big-endian BigTIFF with little-endian offset size",
         [] {
             // In a big-endian file the bytes 8, 0 read as 2048, not 8.
             return patched(big({stripDirectory()}, false), 4, {8, 0, 0, 0});
         },
         Outcome::HeaderFails},
        {"zero first offset: no directory",
         [] { return buildTiff(false, true, {stripDirectory()}, 0).bytes; }, Outcome::Chain, 0},
        {"first offset beyond the file",
         [] { return buildTiff(false, true, {stripDirectory()}, 1u << 30).bytes; }, Outcome::Chain,
         0, true},
        {"first offset on the last byte",
         []
         {
             // The first offset is moved to the file's last byte, leaving no room for the 2-byte
             // entry count. Only the low two bytes of the offset are written, which covers files
             // under 65536 bytes.
             auto bytes = classic({stripDirectory()});
             return patched(bytes, 4,
                            {uint8_t(bytes.size() - 1), uint8_t((bytes.size() - 1) >> 8), 0, 0});
         },
         Outcome::Chain, 0, true},
        {"BigTIFF first offset beyond 2^63",
         [] { return buildTiff(true, true, {stripDirectory()}, ~uint64_t {0}).bytes; },
         Outcome::Chain, 0, true},
        {"zero entries",
         [] {
             // A directory with an entry count of zero is refused, not read as empty.
             return classic({TiffDirSpec {{}, 0}});
         },
         Outcome::Chain, 0, true},
        {"10000 entries read", [] { return classic({withEntries(10000)}); }, Outcome::Chain, 1},
        {"10001 entries", [] { return classic({withEntries(10001)}); }, Outcome::Chain, 0, true},
        {"BigTIFF 10001 entries", [] { return big({withEntries(10001)}); }, Outcome::Chain, 0,
         true},
        {"BigTIFF entry count 2^40",
         []
         {
             auto dir = stripDirectory();
             // A BigTIFF entry count of 2^40 must be refused before any entry table is read.
             dir.count = uint64_t {1} << 40;
             return big({dir});
         },
         Outcome::Chain, 0, true},
        {"entry table runs past the end",
         []
         {
             auto dir = stripDirectory();
             // 5000 classic entries need 60000 bytes of table, far beyond this small file.
             dir.count = 5000;
             return classic({dir});
         },
         Outcome::Chain, 0, true},
        {"next offset field cut off",
         []
         {
             auto built = buildTiff(false, true, {withEntries(3)});
             // Keeps the 2-byte count, three 12-byte entries and only 2 of the 4 bytes of the next
             // offset.
             built.bytes.resize(built.directoryOffsets[0] + 2 + 3 * 12 + 2);
             return built.bytes;
         },
         Outcome::Chain, 0, true},
        {"unknown field type 14",
         [] { return classic({stripWith(4, [](auto& e) { e.type = 14; })}); }, Outcome::Chain, 0,
         true, invalidMessage},
        {"unknown field type 15", [] { return big({stripWith(4, [](auto& e) { e.type = 15; })}); },
         Outcome::Chain, 0, true, invalidMessage},
        {"field type 0", [] { return classic({stripWith(4, [](auto& e) { e.type = 0; })}); },
         Outcome::Chain, 0, true, invalidMessage},
        {"field type 19 with many values",
         []
         {
             return classic({stripWith(4,
                                       [](auto& e)
                                       {
                                           // An unknown type is refused from the entry alone,
                                           // before its million values could be read.
                                           e.type = 19;
                                           e.count = 1000000;
                                       })});
         },
         Outcome::Chain, 0, true, invalidMessage},
        {"tag 0", [] { return classic({stripWith(0, [](auto& e) { e.tag = 0; })}); },
         Outcome::Chain, 0, true, invalidMessage},
        {"duplicate tag", [] { return classic({stripWith(1, [](auto& e) { e.tag = 256; })}); },
         Outcome::Chain, 0, true, duplicateMessage},
        {"duplicate tag out of order",
         []
         {
             auto dir = stripDirectory();
             // A second 256 appended after the other entries, in a big-endian BigTIFF, is still
             // caught as a duplicate.
             dir.entries.push_back({256, VX_TIFF_SHORT, {1}});
             return big({dir}, false);
         },
         Outcome::Chain, 0, true, duplicateMessage},
        {"tags out of order but unique",
         []
         {
             auto dir = stripDirectory();
             // Swapping ImageWidth and StripByteCounts breaks tag order, but unique tags are still
             // read.
             std::swap(dir.entries[0], dir.entries[8]);
             return classic({dir});
         },
         Outcome::Chain, 1},
        {"classic count above 2^31 - 1",
         [] { return classic({stripWith(0, [](auto& e) { e.count = int32Max + 1; })}); },
         Outcome::Chain, 0, true},
        {"BigTIFF count above 2^31 - 1",
         [] { return big({stripWith(5, [](auto& e) { e.count = uint64_t {1} << 33; })}); },
         Outcome::Chain, 0, true},
        {"values run past the end of the file",
         []
         {
             auto built = buildTiff(false, true, {stripDirectory()});
             // Cuts the file 4 bytes into StripByteCounts' 8 bytes of values. The counts then fail
             // to load, while the StripOffsets values still load in full.
             built.bytes.resize(built.valueOffsets[0][8] + 4);
             return built.bytes;
         },
         Outcome::Chain, 1, false, "",
         [](vx_svs_ifdDir_read& dir, vx_svs_stream_read& reader)
         {
             auto& counts = dir.findEntry(279);
             EXPECT_TRUE(counts.loadValues(reader).empty());
             EXPECT_FALSE(counts.isLoaded());
             EXPECT_EQ(dir.findEntry(273).loadValues(reader).size(), 8u);
         }},
        {"value offset beyond the file",
         [] { return classic({stripWith(5, [](auto& e) { e.offset = 0xFFFFFFF0u; })}); },
         Outcome::Chain, 1, false, "", expectLoadFails},
        {"value offset 0", [] { return classic({stripWith(5, [](auto& e) { e.offset = 0; })}); },
         Outcome::Chain, 1, false, "", expectLoadFails},
        {"value count beyond the file",
         [] { return classic({stripWith(5, [](auto& e) { e.count = 100000; })}); }, Outcome::Chain,
         1, false, "",
         [](vx_svs_ifdDir_read& dir, vx_svs_stream_read& reader)
         {
             auto& offsets = dir.findEntry(273);
             // A count of 100000 is kept as pending while the directory reads; the 400000 bytes it
             // needs are only found missing when loading.
             EXPECT_EQ(offsets.getPendingCount(), 100000);
             EXPECT_TRUE(offsets.loadValues(reader).empty());
             EXPECT_FALSE(offsets.isLoaded());
         }},
        {"count times size past 2^32",
         []
         {
             return big({stripWith(5,
                                   [](auto& e)
                                   {
                                       e.type = VX_TIFF_LONG8;
                                       e.values = {8, 392};
                                       // 2^31 - 1 LONG8 values need almost 2^34 bytes, a total
                                       // past 2^32, and loading must refuse it.
                                       e.count = int32Max;
                                   })});
         },
         Outcome::Chain, 1, false, "",
         [](vx_svs_ifdDir_read& dir, vx_svs_stream_read& reader)
         {
             auto& offsets = dir.findEntry(273);
             EXPECT_TRUE(offsets.loadValues(reader).empty());
             EXPECT_FALSE(offsets.isLoaded());
         }},
        {"bits per sample out of the file",
         [] { return classic({stripWith(2, [](auto& e) { e.offset = 0xFFFFFF00u; })}); },
         Outcome::Chain, 1, false, "",
         [](vx_svs_ifdDir_read& dir, vx_svs_stream_read& reader)
         { EXPECT_EQ(dir.derivePixelFormat(reader), -1); }},
        {"directory points at itself",
         []
         {
             auto built = buildTiff(false, true, {stripDirectory()});
             auto dir = stripDirectory();
             // Building the same spec once gives this directory's offset, which then becomes its
             // own next offset. One directory reads, then the loop is refused.
             dir.next = built.directoryOffsets[0];
             return classic({dir});
         },
         Outcome::Chain, 1, true},
        {"directory points back to an earlier one",
         []
         {
             auto first = buildTiff(false, false, {stripDirectory(), stripDirectory()});
             auto second = stripDirectory();
             // A two-directory big-endian build gives the first directory's offset. The second
             // directory points back to it, so two directories read before the chain fails.
             second.next = first.directoryOffsets[0];
             return classic(
                 {
                     stripDirectory(),
                     second,
                 },
                 false);
         },
         Outcome::Chain, 2, true},
        {"next offset beyond the file",
         []
         {
             auto dir = stripDirectory();
             // The next offset lies past the end, so the one directory is kept and the chain
             // reports failure.
             dir.next = 0xFFFFFF00u;
             return big({dir}, false);
         },
         Outcome::Chain, 1, true},
        {"BigTIFF IFD entry with two values",
         []
         {
             auto dir = stripDirectory();
             // SubIFDs (330) of type IFD with two values is accepted, and the directory reads.
             dir.entries.push_back({330, VX_TIFF_IFD, {100, 200}});
             return big({dir});
         },
         Outcome::Chain, 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto bytes = c.make();
        auto reader = readerOver(bytes);
        ASSERT_TRUE(reader);
        TiffHeader header;
        const bool headerRead = reader->readHeader(header);
        // Cases meant to fail at the header stop here; nothing further is read from them.
        if (c.outcome == Outcome::HeaderFails)
        {
            EXPECT_FALSE(headerRead);
            continue;
        }
        ASSERT_TRUE(headerRead);
        std::vector<vx_svs_ifdDir_read> dirs;
        // stderr is captured only around the chain read, so the message comparison sees exactly
        // what that call printed.
        testing::internal::CaptureStderr();
        const bool chainRead = readDirectoryChain(*reader, header, dirs);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(chainRead, !c.chainFails);
        EXPECT_EQ(dirs.size(), c.directories);
        // Extra checks run only when at least one directory was read.
        if (c.check && !dirs.empty())
            c.check(dirs[0], *reader);
        testing::internal::CaptureStderr();
        // readEverything must run over each file whose header reads; its stderr is captured and
        // dropped.
        readEverything(*reader);
        testing::internal::GetCapturedStderr();
    }
}
