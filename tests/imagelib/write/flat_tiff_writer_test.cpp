// The flat TIFF writer, read back with libtiff (an independent reader) and checked with tiffdump.
#include "core/vx_file_stream.h"
#include "core/vx_image_container.h"
#include "paths.h"
#include "tiff_tools.h"
#include "write/vx_svs_saver.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <tiffio.h>

using namespace corvane::test;

namespace
{
// A picture with gradients and noise in the given format.
vx_ptr<imageContainer> picture(int32_t format, int32_t width, int32_t height, uint32_t seed)
{
    // Each byte is (i + 3y) / 5 plus noise from 0 to 6, so neighbouring bytes differ only a
    // little; the same seed always gives the same picture.
    auto image = vx_createImageContainer();
    EXPECT_TRUE(image->create(format, width, height, false));
    std::mt19937 rng(seed);
    const ContainerLock pixels(image.get());
    // Row bytes cover only the pixels; the container's stride, used to find each row, may be
    // larger.
    const int64_t rowBytes = width * formatBytesPerPixel(format);
    for (int32_t y = 0; y < height; ++y)
    {
        uint8_t* row = pixels.data() + ptrdiff_t {y} * pixels.stride();
        for (int64_t i = 0; i < rowBytes; ++i)
            row[i] = static_cast<uint8_t>((i + 3 * y) / 5 + (rng() % 7));
    }
    return image;
}

// Rows [first, first + count) of an image as a container of their own.
vx_ptr<imageContainer> rowsOf(imageContainer& image, int32_t first, int32_t count)
{
    vx_ptr<imageContainer> part;
    // The crop spans the full width, so it keeps the source's row length and format, which
    // writeStrip checks.
    EXPECT_TRUE(image.createCroppedContainer(0, first, image.getWidth(), count, part));
    return part;
}

struct Written
{
    std::filesystem::path path;
    bool bigTiff = false;
};

// The saver is set up before beginStripImage and then fed strips in row order. Zero ppi or appMag
// is passed through, and the tests below expect no resolution tags or magnification in that case.
Written writeTiff(const std::string& name, imageContainer& image, int32_t compression,
                  int32_t rowsPerStrip, uint64_t threshold = vx_svs_saver::bigTiffThreshold,
                  double ppi = 0.0, double appMag = 0.0)
{
    Written out;
    out.path = scratchDir("flat-writer") / name;
    vx_ptr<vx_stream> file;
    EXPECT_EQ(vx_createFileStream(out.path.c_str(), file), VX_OK);
    auto saver = vx_createSvsSaver(file);
    saver->setResolution(ppi, ppi);
    EXPECT_TRUE(saver->setCompression(compression));
    saver->setAppMag(appMag);
    saver->setBigTiffThreshold(threshold);
    EXPECT_TRUE(
        saver->beginStripImage(image.getWidth(), image.getHeight(), image.getType(), rowsPerStrip));
    // The last strip may be short: 97 rows in strips of 30 go as 30, 30, 30 and 7.
    for (int32_t row = 0; row < image.getHeight(); row += rowsPerStrip)
    {
        const int32_t count = std::min(rowsPerStrip, image.getHeight() - row);
        EXPECT_TRUE(saver->writeStrip(row, rowsOf(image, row, count).get()));
    }
    EXPECT_TRUE(saver->finish());
    // Read after finish, since the form is chosen only when the file is finished.
    out.bigTiff = saver->isBigTiff();
    return out;
}

// Every pixel read back by libtiff equals the source.
void expectPixels(const std::filesystem::path& path, imageContainer& image)
{
    // libtiff decodes independently of the saver, one scanline at a time.
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    EXPECT_EQ(int32_t(width), image.getWidth());
    EXPECT_EQ(int32_t(height), image.getHeight());
    std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tiff)));
    const ContainerLock pixels(&image);
    const auto rowBytes = static_cast<size_t>(image.getWidth() * image.bytesPerPixel());
    // Equal sizes mean libtiff's scanline is the packed row, so memcmp can compare it byte for
    // byte with each stride-spaced source row.
    ASSERT_EQ(line.size(), rowBytes);
    for (uint32_t y = 0; y < height; ++y)
    {
        ASSERT_EQ(TIFFReadScanline(tiff, line.data(), y, 0), 1) << y;
        ASSERT_EQ(
            std::memcmp(line.data(), pixels.data() + ptrdiff_t(y) * pixels.stride(), rowBytes), 0)
            << "row " << y;
    }
    TIFFClose(tiff);
}

// Looks only at the first directory. Gives null when there are no directories or the tag is
// absent.
const DumpedTag* tagOf(const TiffDump& dump, uint16_t tag)
{
    if (dump.directories.empty())
        return nullptr;
    for (const auto& t : dump.directories[0].tags)
        if (t.tag == tag)
            return &t;
    return nullptr;
}
} // namespace

TEST(FlatTiffWriter, EveryFormatRoundTripsThroughLibtiff)
{
    struct Case
    {
        int32_t format;
        int32_t compression;
        int32_t width, height, rowsPerStrip;
        uint16_t bits, samples, photometric;
    };
    // Compression 1 is none and 5 is LZW; photometric 2 is RGB and 1 is grayscale with black as
    // zero. Strip heights include 1, odd values and heights that do not divide the image.
    const Case cases[] = {
        {PF_RGB, 1, 301, 97, 30, 8, 3, 2},     {PF_RGB, 5, 301, 97, 30, 8, 3, 2},
        {PF_GRAY, 1, 64, 65, 32, 8, 1, 1},     {PF_GRAY, 5, 513, 40, 7, 8, 1, 1},
        {PF_GRAY16, 5, 123, 50, 25, 16, 1, 1}, {PF_GRAY16, 1, 9, 1, 1, 16, 1, 1},
        {PF_RGB48, 5, 77, 33, 32, 16, 3, 2},   {PF_RGB48, 1, 200, 10, 32, 16, 3, 2},
    };
    for (const auto& c : cases)
    {
        // Format, compression and width together tell the cases apart, so each case writes its own
        // file.
        const std::string name = "f" + std::to_string(c.format) + "c" +
                                 std::to_string(c.compression) + "w" + std::to_string(c.width) +
                                 ".tif";
        SCOPED_TRACE(name);
        auto image = picture(c.format, c.width, c.height, 11);
        const auto written = writeTiff(name, *image, c.compression, c.rowsPerStrip);
        EXPECT_FALSE(written.bigTiff);
        expectPixels(written.path, *image);
        const TiffDump dump = dumpTiff(written.path);
        ASSERT_TRUE(dump.ok);
        EXPECT_FALSE(dump.bigTiff);
        // Even the classic file puts its first directory at 16, the same place as the BigTIFF form
        // below.
        EXPECT_EQ(dump.directories[0].offset, 16u);
        ASSERT_NE(tagOf(dump, 258), nullptr);
        EXPECT_EQ(tagOf(dump, 258)->count, c.samples);
        EXPECT_EQ(dumpedIntegers(*tagOf(dump, 258))[0], c.bits);
        EXPECT_EQ(dumpedIntegers(*tagOf(dump, 277))[0], c.samples);
        EXPECT_EQ(dumpedIntegers(*tagOf(dump, 262))[0], c.photometric);
        EXPECT_EQ(dumpedIntegers(*tagOf(dump, 259))[0], c.compression);
        // Exactly one Predictor entry with LZW, none without.
        const DumpedTag* predictor = tagOf(dump, 317);
        if (c.compression == 5)
        {
            ASSERT_NE(predictor, nullptr);
            // Predictor 2 is horizontal differencing.
            EXPECT_EQ(dumpedIntegers(*predictor), std::vector<int64_t> {2});
        }
        else
            EXPECT_EQ(predictor, nullptr);
        // No resolution given: no resolution tags; no magnification: none in the description.
        EXPECT_EQ(tagOf(dump, 282), nullptr);
        EXPECT_EQ(tagOf(dump, 296), nullptr);
        // Tag 270 is the image description; the dump shows its terminating NUL as an escaped zero.
        EXPECT_EQ(tagOf(dump, 270)->values, "Created by Velaxis Services\\0");
    }
}

TEST(FlatTiffWriter, ResolutionAndMagnificationAreWrittenWhenTheyCanBe)
{
    auto image = picture(PF_RGB, 40, 20, 3);
    // 50800 pixels per inch with magnification 5; tag 296 then holds 2, the TIFF code for inches.
    const auto written =
        writeTiff("res.tif", *image, 5, 8, vx_svs_saver::bigTiffThreshold, 50800.0, 5.0);
    const TiffDump dump = dumpTiff(written.path);
    ASSERT_NE(tagOf(dump, 282), nullptr);
    EXPECT_EQ(dumpedIntegers(*tagOf(dump, 296)), std::vector<int64_t> {2});
    EXPECT_EQ(tagOf(dump, 270)->values, "Created by Velaxis Services|AppMag = 5\\0");
    TIFF* tiff = TIFFOpen(written.path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    float x = 0;
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x));
    EXPECT_FLOAT_EQ(x, 50800.0f);
    TIFFClose(tiff);

    // A resolution too fine for 32-bit rationals is left out, not wrapped.
    const auto fine = writeTiff("fine.tif", *image, 1, 8, vx_svs_saver::bigTiffThreshold, 2.54e10);
    const TiffDump fineDump = dumpTiff(fine.path);
    EXPECT_EQ(tagOf(fineDump, 282), nullptr);
    EXPECT_EQ(tagOf(fineDump, 283), nullptr);
    EXPECT_EQ(tagOf(fineDump, 296), nullptr);
    expectPixels(fine.path, *image);
}

// The form is chosen when the file is finished: at or above the threshold it becomes BigTIFF,
// with the directory still at 16 (a lowered threshold stands in for 4 GiB).
TEST(FlatTiffWriter, LargeFilesBecomeBigTiff)
{
    auto image = picture(PF_RGB, 300, 200, 5);
    // 180,000 raw bytes. A threshold of twice that stays classic. A threshold equal to it gives
    // BigTIFF, because the rule is at or above. A threshold of 100 gives BigTIFF too.
    const uint64_t rawSize = 300 * 200 * 3;
    for (const auto& [threshold, big] :
         {std::pair {rawSize * 2, false}, {rawSize, true}, {uint64_t {100}, true}})
    {
        SCOPED_TRACE(threshold);
        const auto written =
            writeTiff("big" + std::to_string(threshold) + ".tif", *image, 1, 30, threshold);
        EXPECT_EQ(written.bigTiff, big);
        const TiffDump dump = dumpTiff(written.path);
        ASSERT_TRUE(dump.ok);
        EXPECT_EQ(dump.bigTiff, big);
        EXPECT_EQ(dump.directories[0].offset, 16u);
        expectPixels(written.path, *image);
    }
    // LZW shrinks the data but it still passes a 100-byte threshold, so the compressed path must
    // also yield readable BigTIFF.
    const auto lzw = writeTiff("big-lzw.tif", *image, 5, 30, 100);
    EXPECT_TRUE(lzw.bigTiff);
    expectPixels(lzw.path, *image);
}

TEST(FlatTiffWriter, StripsThatDoNotFitAreRefused)
{
    const auto path = scratchDir("flat-writer-refusals") / "x.tif";
    vx_ptr<vx_stream> file;
    ASSERT_EQ(vx_createFileStream(path.c_str(), file), VX_OK);
    auto saver = vx_createSvsSaver(file);
    ASSERT_TRUE(saver->setCompression(1));
    EXPECT_FALSE(saver->setCompression(7));
    EXPECT_FALSE(saver->beginStripImage(10, 10, PF_RGB, 0)); // no rows per strip
    EXPECT_FALSE(saver->beginStripImage(10, 10, PF_BGR, 4));
    ASSERT_TRUE(saver->beginStripImage(10, 10, PF_RGB, 4));
    // Ten rows at four per strip give strips starting at rows 0, 4 and 8, the last holding two
    // rows.
    EXPECT_EQ(saver->stripCount(), 3);
    auto image = picture(PF_RGB, 10, 10, 1);
    auto narrow = picture(PF_RGB, 9, 4, 1);
    auto gray = picture(PF_GRAY, 10, 4, 1);
    // A strip must match the image's width and pixel format.
    EXPECT_FALSE(saver->writeStrip(0, narrow.get()));
    EXPECT_FALSE(saver->writeStrip(0, gray.get()));
    EXPECT_FALSE(saver->writeStrip(0, rowsOf(*image, 0, 5).get()));  // taller than a strip
    EXPECT_FALSE(saver->writeStrip(8, rowsOf(*image, 0, 4).get()));  // last strip has 2 rows
    EXPECT_FALSE(saver->writeStrip(2, rowsOf(*image, 0, 4).get()));  // not a strip's first row
    EXPECT_FALSE(saver->writeStrip(12, rowsOf(*image, 0, 4).get())); // past the table
    // Encoded strips are indexed 0 to 2 here, so 3 and -1 are out of range.
    EXPECT_FALSE(saver->writeEncodedStrip(3, std::vector<uint8_t>(10)));
    EXPECT_FALSE(saver->writeEncodedStrip(-1, std::vector<uint8_t>(10)));
    // Finishing is refused while any strip is unwritten, here all three.
    EXPECT_FALSE(saver->finish()); // nothing written yet
    ASSERT_TRUE(saver->writeStrip(0, rowsOf(*image, 0, 4).get()));
    EXPECT_FALSE(saver->writeStrip(0, rowsOf(*image, 0, 4).get())); // written already
    // Strips may arrive out of order: the last goes in before the middle one.
    ASSERT_TRUE(saver->writeStrip(8, rowsOf(*image, 8, 2).get()));
    // The middle strip is missing: finishing would point readers at offset 0.
    EXPECT_FALSE(saver->finish());
    ASSERT_TRUE(saver->writeStrip(4, rowsOf(*image, 4, 4).get()));
    EXPECT_TRUE(saver->finish());
    // The file built from strips written 0, 2, 1 must read back as the whole image.
    expectPixels(path, *image);
}

namespace
{
// A file stream whose writes fail once `limit` bytes have been written in all.
class FullDisk : public RecordingStream
{
public:
    FullDisk(vx_ptr<vx_stream> inner, int64_t limit)
        : RecordingStream(std::move(inner)), left(limit)
    {
    }
    int32_t write(std::span<const uint8_t> src) override
    {
        // A write that does not fit fails whole, returning -1 without passing anything on or using
        // up the budget.
        if (static_cast<int64_t>(src.size()) > left)
            return -1;
        left -= static_cast<int64_t>(src.size());
        return RecordingStream::write(src);
    }

private:
    int64_t left;
};
} // namespace

// Whatever write fails - the header, a strip or the final directory - the writer says so.
TEST(FlatTiffWriter, EveryFailedWriteIsReported)
{
    auto image = picture(PF_GRAY, 50, 40, 2);
    const auto path = scratchDir("flat-writer-full") / "full.tif";
    const auto attempt = [&](int64_t limit)
    {
        vx_ptr<vx_stream> file;
        EXPECT_EQ(vx_createFileStream(path.c_str(), file), VX_OK);
        // Each attempt reopens the same path and wraps it, so at most limit bytes get through in
        // total.
        auto saver = vx_createSvsSaver(vx_make<FullDisk>(file, limit));
        EXPECT_TRUE(saver->setCompression(1));
        EXPECT_TRUE(saver->beginStripImage(50, 40, PF_GRAY, 10));
        bool ok = true;
        for (int32_t row = 0; row < 40 && ok; row += 10)
            ok = saver->writeStrip(row, rowsOf(*image, row, 10).get());
        // The loop stops at the first refused strip; finish runs only if every strip went through.
        return ok && saver->finish();
    };
    // Header and directory (312 bytes), four strips of 500 bytes, then the header, the values
    // and the directory twice again: every limit short of the whole fails somewhere.
    int64_t low = 0, total = 1 << 20;
    // A megabyte holds the whole file, so the search starts with total succeeding and low, at 0,
    // taken as failing.
    ASSERT_TRUE(attempt(total));
    while (low + 1 < total)
    {
        // Each step halves the gap, moving total down on success and low up on failure, until
        // total is the smallest limit that succeeds.
        const int64_t middle = (low + total) / 2;
        (attempt(middle) ? total : low) = middle;
    }
    // 312 + 4 × 500 = 2312. Each 50 by 10 gray strip is 500 bytes uncompressed, and the file needs
    // more than this first pass.
    EXPECT_GT(total, 2312);
    // Stepping by 11 samples the limits below the minimum without trying each one; the check after
    // the loop covers the limit one byte short.
    for (int64_t limit = 0; limit < total; limit += 11)
        EXPECT_FALSE(attempt(limit)) << limit;
    EXPECT_FALSE(attempt(total - 1));
}
