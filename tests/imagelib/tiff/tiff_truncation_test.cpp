/*
 * Feeds the TIFF reader files that are cut short or have random bytes overwritten, and checks that
 * reading the header, the whole directory chain, every entry's values and the pixel format
 * survives each one. A real slide is cut at every whole percent of its length, and two small
 * tool-made files are cut at every byte. Only the complete files must yield directories. Damage is
 * aimed at the header and at the structure from the first directory on.
 */
#include "paths.h"
#include "tiff/vx_tiff_types.h"
#include "tiff_test_helpers.h"
#include "tiff_tools.h"

#include <gtest/gtest.h>
#include <random>

namespace fs = std::filesystem;
using namespace corvane::test;

namespace
{
size_t readPrefix(const std::vector<uint8_t>& bytes, size_t length)
{
    // Copying the prefix gives the reader a buffer that really ends at the cut, and the copy stays
    // alive until the read below is done, as the memory reader needs.
    const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<long>(length));
    auto reader = readerOver(prefix);
    if (!reader)
        return 0;
    // Complaints about broken input go to stderr; capturing and discarding them keeps thousands of
    // reads out of the test log.
    testing::internal::CaptureStderr();
    const size_t dirs = readEverything(*reader);
    testing::internal::GetCapturedStderr();
    return dirs;
}

// A small tiled BigTIFF and a strip classic file, both big-endian, made by the tools.
std::vector<std::vector<uint8_t>> toolFiles()
{
    const fs::path dir = scratchDir("truncate-tools");
    std::vector<std::vector<uint8_t>> files;
    if (!writePnm(dir / "in.ppm", 24, 20, 3, 8) || !vipsConvert(dir / "in.ppm", dir / "v.tif", ""))
        return files;
    // -8 asks for BigTIFF, -B for big-endian and -w/-l for 16 by 16 tiles. The second call writes
    // strips of three rows from two copies of the input, so that file chains two directories.
    if (tiffcp("-8 -B -t -w 16 -l 16", {dir / "v.tif"}, dir / "big.tif"))
        files.push_back(readFileBytes(dir / "big.tif"));
    if (tiffcp("-B -s -r 3", {dir / "v.tif", dir / "v.tif"}, dir / "classic.tif"))
        files.push_back(readFileBytes(dir / "classic.tif"));
    return files;
}
} // namespace

TEST(Truncation, RealSlideCutAtEveryPercent)
{
    CORVANE_REQUIRE_SLIDE(path, "CMU-1-Small-Region.svs");
    const auto bytes = readFileBytes(path);
    ASSERT_FALSE(bytes.empty());
    for (int percent = 1; percent <= 100; ++percent)
    {
        // Integer division rounds down, so a 2,050-byte file at 1 % gives 20 bytes. At 100 % it
        // gives exactly the full length, where all four directories must come back.
        const size_t length = bytes.size() * static_cast<size_t>(percent) / 100;
        const size_t dirs = readPrefix(bytes, length);
        EXPECT_LE(dirs, 4u) << percent << " %";
        if (percent == 100)
            EXPECT_EQ(dirs, 4u);
    }
}

TEST(Truncation, ToolFilesCutAtEveryByte)
{
    const auto files = toolFiles();
    ASSERT_EQ(files.size(), 2u) << "vips or tiffcp failed";
    for (const auto& bytes : files)
    {
        // Partial reads go unchecked: only surviving every cut counts.
        for (size_t length = 1; length < bytes.size(); ++length)
            readPrefix(bytes, length);
        EXPECT_GE(readPrefix(bytes, bytes.size()), 1u);
    }
}

// Random damage to the structure (header, directories, out-of-line values): whatever comes out,
// the reader must not crash, hang or allocate without bound.
TEST(Truncation, DamagedStructureNeverCrashes)
{
    auto files = toolFiles();
    ASSERT_EQ(files.size(), 2u);
    TiffDirSpec dir {{
        {256, VX_TIFF_LONG, {640}},
        {257, VX_TIFF_LONG, {480}},
        {258, VX_TIFF_SHORT, {8, 8, 8}},
        {270, VX_TIFF_ASCII, {'A', 'p', 'e', 'r', 'i', 'o', 0}},
        {282, VX_TIFF_RATIONAL, {72, 1}},
        {322, VX_TIFF_SHORT, {16}},
        {323, VX_TIFF_SHORT, {16}},
        {324, VX_TIFF_LONG8, {16, 32, 48}},
    }};
    files.push_back(buildTiff(false, true, {dir, dir}).bytes);
    files.push_back(buildTiff(true, false, {dir, dir}).bytes);

    // A fixed seed makes every run damage the same bytes, so a failure can be replayed.
    std::mt19937 random(20240611);
    for (const auto& original : files)
    {
        auto reader = readerOver(original);
        TiffHeader header;
        ASSERT_TRUE(reader->readHeader(header));
        // Tools write pixels first and structure last: damage the header and everything from
        // the first directory on.
        const size_t structure = header.firstOffset < original.size() ? header.firstOffset : 0;
        for (int round = 0; round < 1500; ++round)
        {
            auto bytes = original;
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int f = 0; f < flips; ++f)
            {
                // One flip in four lands in the first 16 bytes, which covers the header of either
                // form. The rest land between the first directory and the end.
                const bool inHeader = random() % 4 == 0;
                const size_t at =
                    inHeader ? random() % 16 : structure + random() % (bytes.size() - structure);
                bytes[at] = static_cast<uint8_t>(random());
            }
            readPrefix(bytes, bytes.size());
        }
    }
}
