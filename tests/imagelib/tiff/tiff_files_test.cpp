/*
 * Checks the TIFF reader against libtiff's tiffdump, on files generated at test time with libvips
 * and tiffcp and on shipped slides. expectMatchesTiffDump reads the header and the whole directory
 * chain, then loads every entry's values and compares them by type with the dump. The
 * parameterised ToolFiles tests make one file per Variant and run that comparison. They then check
 * geometry, tiling, compression, pixel format and the first stored sample from the first
 * directory. Other tests count the reads a directory causes, and check a multi-image chain, a
 * pyramid and the known structure of a small Aperio slide.
 */
#include "paths.h"
#include "tiff/vx_tiff_tags.h"
#include "tiff/vx_tiff_types.h"
#include "tiff_test_helpers.h"
#include "tiff_tools.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;
using namespace corvane::test;

namespace
{
// Integer types whose values can each be compared through getInt64At; BYTE and UNDEFINED are
// compared as raw bytes instead.
bool isIntegerType(int type)
{
    switch (type)
    {
    case VX_TIFF_SHORT:
    case VX_TIFF_SSHORT:
    case VX_TIFF_LONG:
    case VX_TIFF_SLONG:
    case VX_TIFF_LONG8:
    case VX_TIFF_SLONG8:
        return true;
    default:
        return false;
    }
}

// Reads the whole file with our reader and compares every directory and every entry with what
// libtiff's tiffdump reports: offsets, chain, tags in file order, types, counts and values.
void expectMatchesTiffDump(const fs::path& path)
{
    SCOPED_TRACE(path.filename().string());
    const TiffDump dump = dumpTiff(path);
    // Without a usable dump there is nothing to compare, so the test stops here.
    ASSERT_TRUE(dump.ok) << "tiffdump could not read the file";
    auto reader = readerOver(path);
    ASSERT_TRUE(reader);
    TiffHeader header;
    ASSERT_TRUE(reader->readHeader(header));
    EXPECT_EQ(header.bigTiff, dump.bigTiff);
    EXPECT_EQ(reader->isLittleEndian(), dump.littleEndian);

    std::vector<vx_svs_ifdDir_read> dirs;
    // readDirectoryChain follows next offsets from the header's first offset and collects one
    // object per directory. The reader must find exactly as many directories as the dump lists.
    ASSERT_TRUE(readDirectoryChain(*reader, header, dirs));
    ASSERT_EQ(dirs.size(), dump.directories.size());
    for (size_t d = 0; d < dirs.size(); ++d)
    {
        SCOPED_TRACE("directory " + std::to_string(d));
        auto& dir = dirs[d];
        const auto& expected = dump.directories[d];
        EXPECT_EQ(dir.getOffset(), expected.offset);
        EXPECT_EQ(dir.getNextOffset(), expected.next);
        ASSERT_EQ(dir.getEntries().size(), expected.tags.size());
        for (size_t i = 0; i < expected.tags.size(); ++i)
        {
            const DumpedTag& tag = expected.tags[i];
            SCOPED_TRACE("tag " + std::to_string(tag.tag));
            // getEntries keeps the order in the file, while findEntry looks an entry up by tag.
            // The first must match tiffdump's order, and the second supplies the entry whose type,
            // count and values are checked.
            EXPECT_EQ(dir.getEntries()[i].getTag(), tag.tag) << "file order";
            auto& entry = dir.findEntry(tag.tag);
            EXPECT_EQ(entry.getType(), tag.type);
            EXPECT_EQ(static_cast<uint64_t>(entry.getCount()), tag.count);
            // Values outside the entry are only read by loadValues, so it must run before
            // getValues. OutOfLineValuesAreReadOnlyByLoadValues counts those reads.
            entry.loadValues(*reader);
            ASSERT_TRUE(entry.isLoaded());
            const auto values = entry.getValues();
            // The loaded buffer holds count elements of getElementSize bytes each; three SHORTs,
            // for example, give 6 bytes.
            EXPECT_EQ(values.size(), tag.count * static_cast<uint64_t>(entry.getElementSize()));
            if (isIntegerType(tag.type))
            {
                const auto numbers = dumpedIntegers(tag);
                ASSERT_EQ(numbers.size(), tag.count);
                for (size_t k = 0; k < numbers.size(); ++k)
                {
                    int64_t v = 0;
                    // getInt64At takes an int32 index, so k is narrowed; counts are kept below
                    // 2^31 elsewhere in the reader's checks.
                    ASSERT_TRUE(entry.getInt64At(static_cast<int32_t>(k), v));
                    ASSERT_EQ(v, numbers[k]) << "value " << k;
                }
            }
            else if (tag.type == VX_TIFF_BYTE || tag.type == VX_TIFF_UNDEFINED)
            {
                const auto numbers = dumpedIntegers(tag);
                ASSERT_EQ(numbers.size(), values.size());
                for (size_t k = 0; k < numbers.size(); ++k)
                    ASSERT_EQ(values[k], numbers[k]) << "byte " << k;
            }
            else if (tag.type == VX_TIFF_RATIONAL && tag.count == 1)
            {
                int64_t num = 0, den = 0;
                ASSERT_TRUE(entry.getRational(num, den));
                const double printed = std::strtod(tag.values.c_str(), nullptr);
                EXPECT_NEAR(double(num) / double(den), printed, std::abs(printed) * 1e-5);
            }
            else if (tag.type == VX_TIFF_ASCII && tag.values.find('\\') == std::string::npos)
            {
                std::string text(values.begin(), values.end());
                text = text.substr(0, text.find('\0'));
                EXPECT_EQ(text, tag.values);
            }
        }
    }
}

// One generated file: the picture size and sample layout written as PNM, and the libvips and
// tiffcp options used to convert it. It also holds the byte order, form, tiling, compression and
// pixelFormat the reader must report for the first directory.
struct Variant
{
    const char* name;
    int width, height, bands, bits;
    const char* vipsOptions;
    const char* tiffcpOptions; // empty: the vips file as it is
    bool bigTiff, littleEndian, tiled;
    int32_t compression, pixelFormat;
};

// Files written by libvips and libtiff's tiffcp at test time, covering both layouts, both byte
// orders, strips and tiles, SHORT and LONG geometry, and several compressions.
const Variant variants[] = {
    {"classic_le_strips_rgb", 50, 40, 3, 8, "", "", false, true, false, 1, 4},
    {"classic_be_tiles_rgb", 50, 40, 3, 8, "", "-B -t -w 16 -l 32", false, false, true, 1, 4},
    {"bigtiff_le_tiles_rgb", 50, 40, 3, 8, "tile,tile-width=16,tile-height=16,bigtiff", "", true,
     true, true, 1, 4},
    {"bigtiff_be_strips_rgb", 50, 40, 3, 8, "", "-8 -B -s -r 7", true, false, false, 1, 4},
    {"classic_be_gray16", 33, 17, 1, 16, "", "-B -s -r 5", false, false, false, 1, 11},
    {"bigtiff_le_long_width_gray", 70000, 2, 1, 8, "bigtiff", "", true, true, false, 1, 6},
    {"classic_be_long_width_tiles", 70000, 2, 1, 8, "", "-B -t -w 1024 -l 16", false, false, true,
     1, 6},
    {"classic_be_jpeg_ycbcr_tiles", 50, 40, 3, 8, "", "-B -c jpeg -t -w 16 -l 16", false, false,
     true, 7, 3},
    {"bigtiff_be_lzw_rgb16", 30, 20, 3, 16, "", "-8 -B -c lzw", true, false, false, 5, 12},
};

// Lets gtest show a variant by its name in failure messages instead of its raw bytes.
void PrintTo(const Variant& v, std::ostream* os)
{
    *os << v.name;
}

class ToolFiles : public testing::TestWithParam<Variant>
{
protected:
    // Writes a PNM picture, converts it with libvips and, when tiffcp options are given, copies it
    // through tiffcp. Any failing step returns an empty path, which the test reports. One band is
    // written as PGM, more as PPM.
    static fs::path make(const Variant& v)
    {
        // A scratch directory per variant name keeps the files of different variants apart.
        const fs::path dir = scratchDir(std::string("tool-") + v.name);
        const fs::path pnm = dir / (v.bands == 1 ? "in.pgm" : "in.ppm");
        const fs::path vipsFile = dir / "vips.tif";
        const fs::path out = dir / "out.tif";
        if (!writePnm(pnm, v.width, v.height, v.bands, v.bits) ||
            !vipsConvert(pnm, vipsFile, v.vipsOptions))
            return {};
        if (std::string(v.tiffcpOptions).empty())
            return vipsFile;
        return tiffcp(v.tiffcpOptions, {vipsFile}, out) ? out : fs::path {};
    }
};
} // namespace

TEST_P(ToolFiles, ReadsLikeLibtiff)
{
    const Variant v = GetParam();
    const fs::path path = make(v);
    ASSERT_FALSE(path.empty()) << "vips or tiffcp failed (run scripts/install-deps.sh)";
    expectMatchesTiffDump(path);

    auto reader = readerOver(path);
    TiffHeader header;
    ASSERT_TRUE(reader->readHeader(header));
    EXPECT_EQ(header.bigTiff, v.bigTiff);
    EXPECT_EQ(reader->isLittleEndian(), v.littleEndian);
    // Only the first directory is read here, at the header's first offset.
    vx_svs_ifdDir_read dir(header.firstOffset, header.bigTiff);
    ASSERT_TRUE(reader->readDirectory(dir));
    EXPECT_EQ(dir.getImageWidth(), v.width);
    EXPECT_EQ(dir.getImageLength(), v.height);
    EXPECT_EQ(dir.isTiled(), v.tiled);
    EXPECT_EQ(dir.getCompression(), v.compression);
    EXPECT_EQ(dir.derivePixelFormat(*reader), v.pixelFormat);
    // A width of 70000 exceeds 65535, the largest SHORT, so ImageWidth has to be stored as LONG.
    if (v.width > 65535)
        EXPECT_EQ(dir.findEntry(VX_TAG_IMAGE_WIDTH).getType(), VX_TIFF_LONG) << "LONG geometry";
    if (v.tiled)
    {
        // Tile counts round up: 50 pixels in 16-pixel tiles give (50 + 15) / 16 = 4.
        EXPECT_EQ(dir.getTilesAcross(), (v.width + dir.getTileWidth() - 1) / dir.getTileWidth());
        EXPECT_EQ(dir.getTilesDown(), (v.height + dir.getTileLength() - 1) / dir.getTileLength());
    }

    // Uncompressed strips and tiles: the first stored sample is the picture's first sample.
    if (v.compression == 1)
    {
        // Uncompressed data begins with the picture's first sample, so the first strip or tile
        // offset must lead to pnmSample(0, 0, 0, bits).
        auto& offsets = dir.findEntry(v.tiled ? VX_TAG_TILE_OFFSETS : VX_TAG_STRIP_OFFSETS);
        offsets.loadValues(*reader);
        int64_t first = 0;
        ASSERT_TRUE(offsets.getInt64At(0, first));
        uint8_t sample[2];
        ASSERT_TRUE(reader->seek(static_cast<uint64_t>(first)));
        ASSERT_TRUE(reader->readBytes(sample));
        // Two bytes are always read; 8-bit files use only the first, and 16-bit ones go through
        // decode16.
        const uint16_t stored = v.bits == 16 ? reader->decode16(sample) : sample[0];
        EXPECT_EQ(stored, pnmSample(0, 0, 0, v.bits));
    }
}

// Each instantiated test is named after its variant.
INSTANTIATE_TEST_SUITE_P(Variants, ToolFiles, testing::ValuesIn(variants),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ToolFiles, OutOfLineValuesAreReadOnlyByLoadValues)
{
    for (const bool bigTiff : {false, true})
    {
        SCOPED_TRACE(bigTiff ? "BigTIFF" : "classic");
        const fs::path dir = scratchDir(bigTiff ? "lazy-big" : "lazy-classic");
        ASSERT_TRUE(writePnm(dir / "in.ppm", 64, 48, 3, 8));
        ASSERT_TRUE(
            vipsConvert(dir / "in.ppm", dir / "v.tif", "tile,tile-width=16,tile-height=16"));
        ASSERT_TRUE(tiffcp(bigTiff ? "-8 -B" : "-B", {dir / "v.tif"}, dir / "t.tif"));

        vx_ptr<vx_stream> file;
        ASSERT_EQ(vx_openFileStream((dir / "t.tif").c_str(), file), VX_OK);
        // RecordingStream sits between the file and the reader, so each read is recorded and its
        // byte range can be checked with touched.
        auto recording = vx_make<RecordingStream>(file);
        auto reader = vx_make<vx_svs_stream_read>(recording);
        TiffHeader header;
        ASSERT_TRUE(reader->readHeader(header));
        // Reads made for the header are cleared, so only those caused by readDirectory are
        // counted.
        recording->reads.clear();

        vx_svs_ifdDir_read ifd(header.firstOffset, header.bigTiff);
        ASSERT_TRUE(reader->readDirectory(ifd));
        // One read for the count and one for the whole entry table, plus the BitsPerSample
        // values when they do not fit the entry (three SHORTs in classic TIFF).
        EXPECT_EQ(recording->reads.size(), bigTiff ? 2u : 3u);

        auto& offsets = ifd.findEntry(VX_TAG_TILE_OFFSETS);
        // A 64 x 48 picture in 16 x 16 tiles has 4 x 3 = 12 tiles, and all 12 offsets are still
        // pending after readDirectory.
        ASSERT_EQ(offsets.getCount(), 12);
        EXPECT_EQ(offsets.getPendingCount(), 12);
        const uint64_t bytes = 12u * static_cast<uint64_t>(offsets.getElementSize());
        // Before loadValues the value bytes have not been read and no value can be fetched.
        EXPECT_FALSE(recording->touched(offsets.getValueOffset(), bytes));
        int64_t v = 0;
        EXPECT_FALSE(offsets.getInt64At(0, v));

        const int64_t before = reader->tell();
        // loadValues reads count times element size bytes and puts the reader back at its earlier
        // position.
        EXPECT_EQ(offsets.loadValues(*reader).size(), bytes);
        EXPECT_TRUE(recording->touched(offsets.getValueOffset(), bytes));
        EXPECT_EQ(reader->tell(), before) << "loadValues keeps the reader's position";
        EXPECT_TRUE(offsets.getInt64At(11, v));

        const size_t readsSoFar = recording->reads.size();
        // A second load returns the kept values without another read.
        offsets.loadValues(*reader);
        EXPECT_EQ(recording->reads.size(), readsSoFar) << "loaded values are kept";
    }
}

TEST(ToolFiles, ChainOfSeveralImagesAndAPyramid)
{
    const fs::path dir = scratchDir("chain");
    ASSERT_TRUE(writePnm(dir / "a.ppm", 40, 30, 3, 8));
    ASSERT_TRUE(writePnm(dir / "b.pgm", 20, 10, 1, 16));
    ASSERT_TRUE(vipsConvert(dir / "a.ppm", dir / "a.tif", ""));
    ASSERT_TRUE(vipsConvert(dir / "b.pgm", dir / "b.tif", ""));
    // tiffcp -8 -B joins a, b and a again into one big-endian BigTIFF chain of three directories,
    // with mixed band counts and depths.
    ASSERT_TRUE(tiffcp("-8 -B", {dir / "a.tif", dir / "b.tif", dir / "a.tif"}, dir / "abc.tif"));
    ASSERT_TRUE(vipsConvert(dir / "a.ppm", dir / "pyramid.tif",
                            "tile,pyramid,compression=jpeg,tile-width=16,tile-height=16"));

    expectMatchesTiffDump(dir / "abc.tif");
    expectMatchesTiffDump(dir / "pyramid.tif");

    auto reader = readerOver(dir / "pyramid.tif");
    TiffHeader header;
    ASSERT_TRUE(reader->readHeader(header));
    std::vector<vx_svs_ifdDir_read> dirs;
    ASSERT_TRUE(readDirectoryChain(*reader, header, dirs));
    // The pyramid has three levels, each half as wide as the last: 40, 20, 10, all tiled and
    // JPEG-compressed (7).
    ASSERT_EQ(dirs.size(), 3u);
    const int widths[] = {40, 20, 10};
    for (size_t i = 0; i < dirs.size(); ++i)
    {
        EXPECT_EQ(dirs[i].getImageWidth(), widths[i]);
        EXPECT_TRUE(dirs[i].isTiled());
        EXPECT_EQ(dirs[i].getCompression(), 7);
    }
}

TEST(RealSlides, EveryShippedFileReadsLikeLibtiff)
{
    CORVANE_REQUIRE_SLIDE(cmu, "CMU-1-Small-Region.svs");
    for (const char* name :
         {"CMU-1-Small-Region.svs", "small.svs", "unreadable.svs", "boxes.tiff", "unopenable.tiff"})
    {
        // Shipped files that sharedSlide does not find give an empty path and are skipped.
        const auto path = sharedSlide(name);
        if (!path.empty())
            expectMatchesTiffDump(path);
    }
}

TEST(RealSlides, AperioSmallRegionStructure)
{
    CORVANE_REQUIRE_SLIDE(path, "CMU-1-Small-Region.svs");
    auto reader = readerOver(path);
    TiffHeader header;
    ASSERT_TRUE(reader->readHeader(header));
    EXPECT_FALSE(header.bigTiff);
    std::vector<vx_svs_ifdDir_read> dirs;
    ASSERT_TRUE(readDirectoryChain(*reader, header, dirs));
    ASSERT_EQ(dirs.size(), 4u);

    struct Expected
    {
        int32_t width, length;
        bool tiled;
        int32_t compression, across, down;
    };
    // Directory 0 is tiled at 240 x 240. 2220 / 240 rounds up to 10 tiles across and 2967 / 240 to
    // 13 down. The strip directories report 0 tiles both ways.
    const Expected expected[] = {
        {2220, 2967, true, 7, 10, 13},
        {574, 768, false, 7, 0, 0},
        {387, 463, false, 5, 0, 0},
        {1280, 431, false, 7, 0, 0},
    };
    for (size_t i = 0; i < dirs.size(); ++i)
    {
        SCOPED_TRACE("directory " + std::to_string(i));
        EXPECT_EQ(dirs[i].getImageWidth(), expected[i].width);
        EXPECT_EQ(dirs[i].getImageLength(), expected[i].length);
        EXPECT_EQ(dirs[i].isTiled(), expected[i].tiled);
        EXPECT_EQ(dirs[i].getCompression(), expected[i].compression);
        EXPECT_EQ(dirs[i].getTilesAcross(), expected[i].across);
        EXPECT_EQ(dirs[i].getTilesDown(), expected[i].down);
        EXPECT_EQ(dirs[i].derivePixelFormat(*reader), 4);
    }
    EXPECT_EQ(dirs[0].getTileWidth(), 240);
    EXPECT_EQ(dirs[0].getTileLength(), 240);

    auto& description = dirs[0].findEntry(VX_TAG_IMAGE_DESCRIPTION);
    // The ImageDescription text is out of line, so it is loaded before searching for its
    // magnification and microns-per-pixel fields.
    const auto& text = description.loadValues(*reader);
    const std::string desc(text.begin(), text.end());
    EXPECT_NE(desc.find("AppMag = 20"), std::string::npos);
    EXPECT_NE(desc.find("MPP = 0.4990"), std::string::npos);
    auto& tables = dirs[0].findEntry(VX_TAG_JPEG_TABLES);
    // The shared JPEG tables are 289 bytes and start with the JPEG start-of-image marker FF D8.
    const auto& jpeg = tables.loadValues(*reader);
    ASSERT_EQ(jpeg.size(), 289u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    int32_t h = 0, v = 0;
    // YCbCrSubsampling has two values, horizontal then vertical, read by index.
    EXPECT_TRUE(dirs[0].findEntry(VX_TAG_YCBCR_SUBSAMPLING).getInt32At(h, 0));
    EXPECT_TRUE(dirs[0].findEntry(VX_TAG_YCBCR_SUBSAMPLING).getInt32At(v, 1));
    EXPECT_EQ(h, 2);
    EXPECT_EQ(v, 2);
    int32_t subfile = 0;
    // Directory 3's NewSubfileType and the LZW directory 2's Predictor are each read as a single
    // value.
    EXPECT_TRUE(dirs[3].findEntry(VX_TAG_NEW_SUBFILE_TYPE).getInt32(subfile));
    EXPECT_EQ(subfile, 9);
    int32_t predictor = 0;
    EXPECT_TRUE(dirs[2].findEntry(VX_TAG_PREDICTOR).getInt32(predictor));
    EXPECT_EQ(predictor, 2);
}
