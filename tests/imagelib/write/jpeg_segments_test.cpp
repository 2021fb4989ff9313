// The parallel JPEG: segments joined as restart intervals give the very file libjpeg writes for
// the whole picture with that restart interval.
#include "core/vx_memory_write_stream.h"
#include "decode/vx_jpeg_error.h"
#include "write/jpeg_segments.h"
#include "write/jpeg_setup.h"

#include <gtest/gtest.h>
#include <random>

namespace
{
// Pixels are packed with no padding, width × components bytes a row. The gradient carries up to 39
// of noise, and the same seed gives the same picture.
std::vector<uint8_t> picture(int width, int height, int components, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * components; ++x)
            pixels[static_cast<size_t>(y) * width * components + x] =
                static_cast<uint8_t>(x / 3 + 2 * y + (rng() % 40));
    return pixels;
}

std::vector<const uint8_t*> rowPointers(const std::vector<uint8_t>& pixels, int width,
                                        int components, int first, int count)
{
    std::vector<const uint8_t*> rows;
    for (int y = first; y < first + count; ++y)
        rows.push_back(pixels.data() + static_cast<size_t>(y) * width * components);
    return rows;
}

// libjpeg on the whole picture with the export's set-up and a restart interval.
std::vector<uint8_t> wholeWithLibjpeg(const JpegSegmentPlan& plan,
                                      const std::vector<uint8_t>& pixels, bool restarts)
{
    // This is the reference encoding. Its libjpeg calls run inside jpegGuarded with the error
    // manager installed, and ok reports whether they all completed.
    jpeg_compress_struct cinfo {};
    JpegErrorManager errors;
    cinfo.err = &errors.pub;
    initJpegErrorManager(errors);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const auto rows = rowPointers(pixels, plan.width, plan.components, 0, plan.height);
    const bool ok =
        jpegGuarded(errors,
                    [&]
                    {
                        jpeg_create_compress(&cinfo);
                        // jpeg_mem_dest allocates the output with malloc and reports its size,
                        // which is why the result is copied out and freed below.
                        jpeg_mem_dest(&cinfo, &buffer, &size);
                        cinfo.image_width = plan.width;
                        cinfo.image_height = plan.height;
                        cinfo.input_components = plan.components;
                        cinfo.in_color_space = plan.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
                        jpeg_set_defaults(&cinfo);
                        setJPEGColourMode(&cinfo, plan.components == 3 ? 3 : 6);
                        jpeg_set_quality(&cinfo, plan.quality, TRUE);
                        setJPEGSubsampling(&cinfo, 1);
                        // A single-segment plan is compared against a file with no restart
                        // interval, matching the joined output.
                        if (restarts)
                            cinfo.restart_interval = plan.restartInterval;
                        setJPEGTableEmission(&cinfo, true, true);
                        // libjpeg takes a non-const row array; the rows are only read.
                        auto** p = const_cast<JSAMPARRAY>(rows.data());
                        // jpeg_write_scanlines may take fewer rows than offered, so the loop
                        // resumes from next_scanline until every row is in.
                        while (cinfo.next_scanline < cinfo.image_height)
                            jpeg_write_scanlines(&cinfo, p + cinfo.next_scanline,
                                                 cinfo.image_height - cinfo.next_scanline);
                        jpeg_finish_compress(&cinfo);
                    });
    // Runs whether or not the guarded calls completed.
    jpeg_destroy_compress(&cinfo);
    EXPECT_TRUE(ok);
    std::vector<uint8_t> out(buffer, buffer + size);
    free(buffer);
    return out;
}

std::vector<uint8_t> joined(const JpegSegmentPlan& plan, const std::vector<uint8_t>& pixels)
{
    vx_ptr<vx_memoryWriteStream> memory;
    EXPECT_EQ(vx_createMemoryWriteStream(65536, memory), VX_OK);
    JpegSegmentWriter writer(plan, *memory);
    for (int s = 0; s < plan.segments; ++s)
    {
        // Segment s starts at row s × rowsPerSegment, and the last one takes what is left: 200
        // rows in 64-row segments gives 64, 64, 64 and 8.
        const int first = s * plan.rowsPerSegment;
        const auto rows = rowPointers(pixels, plan.width, plan.components, first,
                                      std::min(plan.rowsPerSegment, plan.height - first));
        std::vector<uint8_t> encoded;
        // Each segment is encoded on its own and handed to the writer in index order.
        EXPECT_TRUE(encodeJpegSegment(plan, rows, encoded));
        EXPECT_TRUE(writer.writeSegment(s, encoded)) << s;
    }
    EXPECT_TRUE(writer.finish());
    return {memory->content().begin(), memory->content().end()};
}
} // namespace

TEST(JpegSegments, JoinedSegmentsAreLibjpegsOwnFile)
{
    struct Case
    {
        int width, height, components, quality, preferredRows;
    };
    const Case cases[] = {
        {300, 200, 3, 90, 64}, // segments of 64 rows, the last of 8
        {301, 97, 3, 70, 16},  // edges that are not whole MCUs
        {123, 77, 1, 95, 8},   // gray, one MCU row per segment
        {40, 30, 3, 50, 64},   // one segment: no restart interval at all
        {17, 130, 3, 20, 24},  // more than eight segments: the restart numbers wrap
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " +
                     std::to_string(c.components));
        JpegSegmentPlan plan;
        std::string reason;
        ASSERT_TRUE(planJpegSegments(c.width, c.height, c.components, c.quality, c.preferredRows,
                                     plan, reason))
            << reason;
        const auto pixels = picture(c.width, c.height, c.components, 3);
        // With one segment the joined file has no restart markers, so the reference is made
        // without them.
        const bool restarts = plan.segments > 1;
        // The bytes must be identical, not just the decoded pixels.
        EXPECT_EQ(joined(plan, pixels), wholeWithLibjpeg(plan, pixels, restarts));
    }
}

TEST(JpegSegments, PlansStayWithinWhatJpegHolds)
{
    JpegSegmentPlan plan;
    std::string reason;
    // 8188 MCUs a row: 16 rows would pass the 16-bit restart interval, 8 do not.
    ASSERT_TRUE(planJpegSegments(65500, 10, 3, 90, 128, plan, reason));
    EXPECT_EQ(plan.rowsPerSegment, 64);
    EXPECT_EQ(plan.restartInterval, 65504);
    // 1000 gray pixels are 125 eight-pixel MCUs a row. 64 rows are 8 MCU rows, so there are 1000
    // MCUs per restart. 1000 rows need 16 segments, the last of 40 rows.
    ASSERT_TRUE(planJpegSegments(1000, 1000, 1, 90, 64, plan, reason));
    EXPECT_EQ(plan.rowsPerSegment, 64);
    EXPECT_EQ(plan.segments, 16);
    EXPECT_EQ(plan.restartInterval, 125 * 8);
    // A width past the 65500-pixel JPEG dimension limit fails, and the reason names that limit.
    EXPECT_FALSE(planJpegSegments(65501, 10, 3, 90, 64, plan, reason));
    EXPECT_NE(reason.find("65500"), std::string::npos);
    EXPECT_FALSE(planJpegSegments(10, 65536, 3, 90, 64, plan, reason));
    EXPECT_FALSE(planJpegSegments(0, 10, 3, 90, 64, plan, reason));
    // Two components, zero width and zero quality are refused, as is the oversized height above.
    EXPECT_FALSE(planJpegSegments(10, 10, 2, 90, 64, plan, reason));
    EXPECT_FALSE(planJpegSegments(10, 10, 3, 0, 64, plan, reason));
}

TEST(JpegSegments, SegmentsOutOfTurnOrDamagedAreRefused)
{
    JpegSegmentPlan plan;
    std::string reason;
    ASSERT_TRUE(planJpegSegments(64, 32, 3, 80, 16, plan, reason));
    const auto pixels = picture(64, 32, 3, 1);
    std::vector<uint8_t> first, second;
    ASSERT_TRUE(encodeJpegSegment(plan, rowPointers(pixels, 64, 3, 0, 16), first));
    ASSERT_TRUE(encodeJpegSegment(plan, rowPointers(pixels, 64, 3, 16, 16), second));
    vx_ptr<vx_memoryWriteStream> memory;
    ASSERT_EQ(vx_createMemoryWriteStream(4096, memory), VX_OK);
    JpegSegmentWriter writer(plan, *memory);
    // Segment 1 before segment 0 is refused, and so is a segment cut in half.
    EXPECT_FALSE(writer.writeSegment(1, second));
    auto cut = first;
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(writer.writeSegment(0, cut));
    // Neither refusal moved the writer on: segment 0 is still the one it takes.
    ASSERT_TRUE(writer.writeSegment(0, first));
    EXPECT_FALSE(writer.finish()); // a segment is missing
    ASSERT_TRUE(writer.writeSegment(1, second));
    EXPECT_TRUE(writer.finish());
    // More rows than a segment holds.
    std::vector<uint8_t> out;
    EXPECT_FALSE(encodeJpegSegment(plan, rowPointers(pixels, 64, 3, 0, 17), out));
}

// Colour is YCbCr without subsampling under a JFIF marker; gray is one component.
TEST(JpegSegments, ColourAndGrayAreStoredAsTheExportSetsThemUp)
{
    for (const int components : {3, 1})
    {
        JpegSegmentPlan plan;
        std::string reason;
        ASSERT_TRUE(planJpegSegments(40, 24, components, 90, 64, plan, reason));
        const auto pixels = picture(40, 24, components, 2);
        const auto file = joined(plan, pixels);
        jpeg_decompress_struct cinfo {};
        JpegErrorManager errors;
        cinfo.err = &errors.pub;
        initJpegErrorManager(errors);
        // Sampling factors are kept for at most three components, the most any case has.
        int sampling[3][2] = {};
        bool jfif = false, adobe = false;
        int count = 0;
        J_COLOR_SPACE space = JCS_UNKNOWN;
        const bool ok = jpegGuarded(errors,
                                    [&]
                                    {
                                        jpeg_create_decompress(&cinfo);
                                        jpeg_mem_src(&cinfo, file.data(), file.size());
                                        jpeg_read_header(&cinfo, TRUE);
                                        count = cinfo.num_components;
                                        space = cinfo.jpeg_color_space;
                                        jfif = cinfo.saw_JFIF_marker;
                                        adobe = cinfo.saw_Adobe_marker;
                                        for (int i = 0; i < count && i < 3; ++i)
                                        {
                                            sampling[i][0] = cinfo.comp_info[i].h_samp_factor;
                                            sampling[i][1] = cinfo.comp_info[i].v_samp_factor;
                                        }
                                    });
        // Runs whether or not the guarded calls completed.
        jpeg_destroy_decompress(&cinfo);
        ASSERT_TRUE(ok);
        EXPECT_EQ(count, components);
        // libjpeg reports the stored colour space, which is YCbCr for the colour file even though
        // RGB rows went in.
        EXPECT_EQ(space, components == 3 ? JCS_YCbCr : JCS_GRAYSCALE);
        EXPECT_TRUE(jfif);
        EXPECT_FALSE(adobe);
        for (int i = 0; i < components; ++i)
        {
            // Factor 1 both ways for every component means no chroma subsampling.
            EXPECT_EQ(sampling[i][0], 1);
            EXPECT_EQ(sampling[i][1], 1);
        }
    }
}
