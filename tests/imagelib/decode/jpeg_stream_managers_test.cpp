/*
 * Tests the libjpeg destination that writes compressed data into a vx_stream. compressToStream
 * compresses jpegtest::pattern through setJpegStreamDestination. It runs libjpeg setup, then the
 * scanline loop and finish, inside jpegGuarded, so a libjpeg error becomes a false return and
 * Compression destroys the compressor. The output must equal jpegtest::encode byte for byte.
 * LimitedStream makes writes come up short or the flush fail, to check that either one fails the
 * whole compression.
 */
#include "core/vx_memory_write_stream.h"
#include "decode/vx_jpeg_destination.h"
#include "decode/vx_jpeg_error.h"
#include "jpeg_test_codec.h"

#include <gtest/gtest.h>

namespace
{
// Accepts `capacity` bytes, then writes short; optionally refuses to flush.
class LimitedStream final : public vx_stream
{
public:
    LimitedStream(size_t capacity, bool flushFails) : capacity(capacity), flushFails(flushFails) {}
    int32_t read(std::span<uint8_t>) override { return 0; }
    int32_t write(std::span<const uint8_t> src) override
    {
        // written never grows beyond capacity, so the difference cannot wrap. Once the stream is
        // full, every write returns 0.
        const size_t n = std::min(src.size(), capacity - written.size());
        written.insert(written.end(), src.begin(), src.begin() + static_cast<std::ptrdiff_t>(n));
        return static_cast<int32_t>(n);
    }
    int seek(int64_t, int) override { return -1; }
    int64_t tell() override { return static_cast<int64_t>(written.size()); }
    bool atEnd() override { return true; }
    int flush() override
    {
        // Counted whether or not the flush fails, so tests can tell whether the final flush was
        // reached.
        ++flushes;
        return flushFails ? VX_FAILED : VX_OK;
    }
    int close() override { return VX_OK; }
    int copyTo(vx_stream*) override { return VX_FAILED; }

    std::vector<uint8_t> written;
    int flushes = 0;

private:
    size_t capacity;
    bool flushFails;
};

// Owns the compressor for compressToStream. The destructor destroys it only once created is set.
struct Compression
{
    jpeg_compress_struct cinfo {};
    JpegErrorManager errors {};
    bool created = false;
    ~Compression()
    {
        if (created)
            jpeg_destroy_compress(&cinfo);
    }
};

// Compresses the test pattern with the stream destination, through jpegGuarded as any
// production caller must.
bool compressToStream(const jpegtest::Spec& spec, vx_stream* stream)
{
    const auto pixels = jpegtest::pattern(spec.width, spec.height, 3, spec.seed);
    Compression c;
    initJpegErrorManager(c.errors);
    // Discards libjpeg messages.
    c.errors.pub.output_message = jpegtest::quiet;
    c.cinfo.err = &c.errors.pub;
    // Set before the guarded block, so every return after this point leaves destruction to
    // ~Compression.
    c.created = true;
    if (!jpegGuarded(c.errors,
                     [&]
                     {
                         jpeg_create_compress(&c.cinfo);
                         setJpegStreamDestination(&c.cinfo, stream);
                         c.cinfo.image_width = static_cast<JDIMENSION>(spec.width);
                         c.cinfo.image_height = static_cast<JDIMENSION>(spec.height);
                         c.cinfo.input_components = 3;
                         c.cinfo.in_color_space = JCS_RGB;
                         jpeg_set_defaults(&c.cinfo);
                         c.cinfo.write_JFIF_header = FALSE; // as jpegtest::encode's default mode
                         jpeg_set_quality(&c.cinfo, spec.quality, TRUE);
                         jpeg_start_compress(&c.cinfo, TRUE);
                     }))
        return false;
    // Three bytes per pixel, matching input_components above.
    const size_t rowBytes = static_cast<size_t>(spec.width) * 3;
    // A second guarded block. A short write or failed flush during the scanlines or
    // jpeg_finish_compress makes this return false.
    return jpegGuarded(c.errors,
                       [&]
                       {
                           while (c.cinfo.next_scanline < c.cinfo.image_height)
                           {
                               JSAMPROW row = const_cast<JSAMPROW>(
                                   pixels.data() + c.cinfo.next_scanline * rowBytes);
                               jpeg_write_scanlines(&c.cinfo, &row, 1);
                           }
                           jpeg_finish_compress(&c.cinfo);
                       });
}
} // namespace

// The stream destination writes exactly what libjpeg's own memory destination writes, across
// many 4096-byte blocks and with a partial last block.
TEST(JPEGStreamDestination, WritesTheSameBytesAsLibjpeg)
{
    for (const jpegtest::Spec spec : {jpegtest::Spec {8, 8}, jpegtest::Spec {300, 200}})
    {
        SCOPED_TRACE(spec.width);
        const auto expected = jpegtest::encode(spec);
        vx_ptr<vx_memoryWriteStream> stream;
        ASSERT_EQ(vx_createMemoryWriteStream(4096, stream), VX_OK);
        ASSERT_TRUE(compressToStream(spec, stream.get()));
        const std::vector<uint8_t> written(stream->content().begin(), stream->content().end());
        EXPECT_EQ(written, expected);
    }
}

TEST(JPEGStreamDestination, AShortWriteOrFailedFlushFailsTheCompression)
{
    struct Case
    {
        const char* name;
        size_t capacity;
        bool flushFails;
        int flushes;
    };
    // flushes is 0 when a write is refused, because compression stops before the closing flush,
    // and 1 once every block is written. 100 bytes refuse the first 4096-byte block and 5000
    // refuse the second. 4096 * 2 + 10 accepts two blocks but not all of the last one.
    const Case cases[] = {
        {"full block refused", 100, false, 0},
        {"second block refused", 5000, false, 0},
        {"last partial block refused", 4096 * 2 + 10, false, 0},
        {"flush refused", 1 << 20, true, 1},
        {"everything accepted", 1 << 20, false, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stream = vx_make<LimitedStream>(c.capacity, c.flushFails);
        const bool ok = compressToStream({300, 200}, stream.get());
        // Only the unlimited stream whose flush succeeds may report success.
        EXPECT_EQ(ok, c.capacity == (1 << 20) && !c.flushFails);
        EXPECT_EQ(stream->flushes, c.flushes);
    }
}
