/*
 * Checks the JPEG loader against plain libjpeg-turbo decoding of fixtures that jpegtest::encode
 * makes at test time. Each test builds a vx_JPEGLoader over a memory stream (loaderOver) or over
 * DribbleStream, which returns seven bytes per read. It then calls readInfo or decodeTo into an
 * image container and compares the packed pixels with jpegtest::reference. Other tests cover
 * container reuse and recreation, refusal of bad or oversized input without allocating, and
 * truncated and bit-flipped streams. One test covers the separate vx_JPEGFileInfo header reader,
 * which must leave its stream at position 0.
 */
#include "core/vx_memory_stream.h"
#include "decode/vx_jpeg_loader.h"
#include "jpeg_test_codec.h"

#include <gtest/gtest.h>
#include <string>

using jpegtest::Mode;
using jpegtest::Spec;

namespace
{
// Wraps bytes in a memory stream and builds a loader over it. Returns an empty pointer when either
// creation fails.
vx_ptr<vx_JPEGLoader> loaderOver(const std::vector<uint8_t>& bytes)
{
    // An empty vector may have no storage at all; the stream wants a pointer.
    static const uint8_t none = 0;
    // A zero-length span over a static byte, used for the "zero bytes" case in
    // RefusesWhatItCannotDecode.
    const std::span<const uint8_t> content =
        bytes.empty() ? std::span<const uint8_t>(&none, 0) : std::span<const uint8_t>(bytes);
    vx_ptr<vx_stream> stream;
    vx_ptr<vx_JPEGLoader> loader;
    if (vx_createMemoryStream(content, stream) != VX_OK ||
        !vx_createJPEGLoader(stream.get(), loader))
        return {};
    return loader;
}

// Maps the requested container format to the out_color_space that the reference decode uses. Every
// format other than PF_GRAY and PF_YCBCR maps to JCS_RGB.
J_COLOR_SPACE spaceFor(int32_t format)
{
    return format == PF_GRAY ? JCS_GRAYSCALE : (format == PF_YCBCR ? JCS_YCbCr : JCS_RGB);
}

// A stream that hands out at most a few bytes per read, so every libjpeg refill is partial.
class DribbleStream final : public vx_stream
{
public:
    DribbleStream(std::vector<uint8_t> bytes, size_t step) : bytes(std::move(bytes)), step(step) {}
    int32_t read(std::span<uint8_t> dst) override
    {
        // Takes the smallest of the request size, step and the bytes that remain, so a read at the
        // end returns 0. seek rejects offsets past the size, so position never exceeds
        // bytes.size() and the subtraction cannot wrap.
        const size_t n = std::min({dst.size(), step, bytes.size() - position});
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), n, dst.begin());
        position += n;
        return static_cast<int32_t>(n);
    }
    int32_t write(std::span<const uint8_t>) override { return 0; }
    int seek(int64_t offset, int origin) override
    {
        // Only absolute seeks are accepted. An offset equal to the size is allowed and puts the
        // stream at its end.
        if (origin != VX_SEEK_SET || offset < 0 || static_cast<size_t>(offset) > bytes.size())
            return -1;
        position = static_cast<size_t>(offset);
        return 0;
    }
    int64_t tell() override { return static_cast<int64_t>(position); }
    bool atEnd() override { return position == bytes.size(); }
    int flush() override { return VX_OK; }
    int close() override { return VX_OK; }
    int copyTo(vx_stream*) override { return VX_FAILED; }

private:
    std::vector<uint8_t> bytes;
    size_t step;
    size_t position = 0;
};
} // namespace

// Every decode must equal plain libjpeg-turbo on the same bytes: the identifiers decide the
// colour space, restart markers and progressive scans are read, odd sizes end in partial MCUs.
TEST(JPEGLoader, DecodesLikeLibjpeg)
{
    struct Case
    {
        const char* name;
        Spec spec;
        int32_t format;
        int32_t colourType;
    };
    // format is the container type requested from decodeTo; colourType is what the file info must
    // report. So "4:2:0 to gray" requests PF_GRAY from a file that still reports PF_YCBCR. Spec
    // fields run width, height, mode, restartRows, progressive, so {64, 64, Mode::YCbCr420, 1}
    // writes a restart marker after every MCU row. A 37 x 23 picture at 4:2:0 leaves partial 16 x
    // 16 MCUs on the right and bottom.
    const Case cases[] = {
        {"4:4:4 with identifiers R, G, B", {64, 48, Mode::RgbIds}, PF_RGB, PF_RGB},
        {"4:2:0 with identifiers 1, 2, 3", {64, 48, Mode::YCbCr420}, PF_RGB, PF_YCBCR},
        {"4:2:0 odd size", {37, 23, Mode::YCbCr420}, PF_RGB, PF_YCBCR},
        {"4:2:2 JFIF", {70, 33, Mode::YCbCr422}, PF_RGB, PF_YCBCR},
        {"4:4:4 JFIF", {33, 17, Mode::YCbCr444}, PF_RGB, PF_YCBCR},
        {"4:2:0 kept as YCbCr", {40, 40, Mode::YCbCr420}, PF_YCBCR, PF_YCBCR},
        {"4:2:0 to gray", {40, 24, Mode::YCbCr420}, PF_GRAY, PF_YCBCR},
        {"grayscale", {50, 30, Mode::Gray}, PF_GRAY, PF_GRAY},
        {"grayscale to RGB", {50, 30, Mode::Gray}, PF_RGB, PF_GRAY},
        {"restart every row", {64, 64, Mode::YCbCr420, 1}, PF_RGB, PF_YCBCR},
        {"restart every 3 rows, R, G, B", {80, 72, Mode::RgbIds, 3}, PF_RGB, PF_RGB},
        {"progressive", {96, 80, Mode::YCbCr420, 0, true}, PF_RGB, PF_YCBCR},
        {"progressive gray", {31, 45, Mode::Gray, 0, true}, PF_GRAY, PF_GRAY},
        {"one pixel", {1, 1, Mode::YCbCr420}, PF_RGB, PF_YCBCR},
        {"wide", {600, 9, Mode::YCbCr420}, PF_RGB, PF_YCBCR},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto bytes = jpegtest::encode(c.spec);
        ASSERT_FALSE(bytes.empty());
        // The reference decodes into the colour space that matches the requested format, so both
        // sides apply the same conversion.
        const auto expected = jpegtest::reference(bytes, spaceFor(c.format));
        ASSERT_TRUE(expected.ok);

        auto loader = loaderOver(bytes);
        ASSERT_TRUE(loader);
        auto container = vx_createImageContainer();
        ASSERT_TRUE(loader->decodeTo(container.get(), c.format));
        EXPECT_EQ(container->getType(), c.format);
        EXPECT_EQ(container->getWidth(), c.spec.width);
        EXPECT_EQ(container->getHeight(), c.spec.height);
        // decodeTo must release every lock it takes on the container.
        EXPECT_EQ(container->getLockCount(), 0);
        // Compares the visible rows byte for byte, without stride padding.
        EXPECT_EQ(jpegtest::packed(*container), expected.pixels);

        // The info describes the file header whatever output format was requested.
        const vx_JPEGFileInfo& info = loader->getInfo();
        EXPECT_TRUE(info.isValid());
        EXPECT_EQ(info.getColourType(), c.colourType);
        EXPECT_EQ(info.getWidth(), c.spec.width);

        // The same through a stream that never fills a whole block.
        auto dribble = vx_make<DribbleStream>(bytes, 7);
        // The loader is made directly over the dribbling stream. With step 7, every refill libjpeg
        // asks for returns at most 7 bytes, and the pixels must still match the reference.
        vx_ptr<vx_JPEGLoader> slow;
        ASSERT_TRUE(vx_createJPEGLoader(dribble.get(), slow));
        auto again = vx_createImageContainer();
        ASSERT_TRUE(slow->decodeTo(again.get(), c.format));
        EXPECT_EQ(jpegtest::packed(*again), expected.pixels);
    }
}

// vx_JPEGFileInfo::read must parse the header from the stream's start even when the stream is
// positioned elsewhere, and must leave it at 0.
TEST(JPEGLoader, SummaryListsOutputFormatsAndLeavesTheStreamAtTheStart)
{
    struct Case
    {
        const char* name;
        Mode mode;
        int32_t colourType;
        std::vector<int32_t> formats;
    };
    const Case cases[] = {
        {"grayscale", Mode::Gray, PF_GRAY, {PF_GRAY}},
        {"RGB", Mode::RgbIds, PF_RGB, {PF_RGB}},
        {"YCbCr", Mode::YCbCr420, PF_YCBCR, {PF_YCBCR, PF_RGB}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto bytes = jpegtest::encode({21, 13, c.mode});
        vx_ptr<vx_stream> stream;
        ASSERT_EQ(vx_createMemoryStream(bytes, stream), VX_OK);
        // Starting at 5 rather than 0 shows that read seeks back to the start and stays there,
        // rather than restoring the earlier position.
        stream->seek(5, VX_SEEK_SET);
        auto info = vx_make<vx_JPEGFileInfo>();
        // An info that has not read anything reports colour type -1.
        EXPECT_EQ(info->getColourType(), -1);
        ASSERT_TRUE(info->read(stream.get()));
        EXPECT_EQ(stream->tell(), 0);
        EXPECT_EQ(info->getWidth(), 21);
        EXPECT_EQ(info->getHeight(), 13);
        EXPECT_EQ(info->getColourType(), c.colourType);
        // Order matters here. A YCbCr file lists PF_YCBCR before PF_RGB, while gray and RGB files
        // list only their own format.
        EXPECT_EQ(
            std::vector<int32_t>(info->getOutputFormats().begin(), info->getOutputFormats().end()),
            c.formats);
    }
}

// A container at least as large as the picture keeps its size; what the picture leaves
// uncovered is cleared, the rest is the picture.
TEST(JPEGLoader, ReusesALargerContainerAndClearsIt)
{
    const auto bytes = jpegtest::encode({30, 20, Mode::YCbCr420});
    const auto expected = jpegtest::reference(bytes, JCS_RGB);
    auto container = vx_createImageContainer();
    ASSERT_TRUE(container->create(PF_RGB, 50, 40, false));
    // 0x5A marks every byte, so any area the decode neither writes nor clears shows up as non-zero
    // below.
    container->fill(0x5A);
    uint8_t* before = nullptr;
    int32_t stride = 0;
    // Only the buffer address is kept, to check after decoding that the same storage was used.
    container->lock(before, stride);
    container->unlock();

    auto loader = loaderOver(bytes);
    ASSERT_TRUE(loader->decodeTo(container.get(), PF_RGB));
    EXPECT_EQ(container->getWidth(), 50);
    EXPECT_EQ(container->getHeight(), 40);
    const auto pixels = jpegtest::packed(*container);
    // The top-left 30 x 20 pixels, read from rows 50 pixels wide, must equal the reference.
    EXPECT_EQ(jpegtest::topLeft(pixels, 50, 3, 30, 20), expected.pixels);
    size_t nonZeroOutside = 0;
    // Counts non-zero bytes outside the picture. For example, pixel (30, 0) starts at byte (0 * 50
    // + 30) * 3 = 90.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            if (x >= 30 || y >= 20)
                for (int c = 0; c < 3; ++c)
                    nonZeroOutside += pixels[(static_cast<size_t>(y) * 50 + x) * 3 + c] != 0;
    EXPECT_EQ(nonZeroOutside, 0u);
    uint8_t* after = nullptr;
    container->lock(after, stride);
    container->unlock();
    EXPECT_EQ(before, after) << "the buffer must be reused";
}

// A container that cannot hold the picture's rows in the requested layout is made anew; a
// reused one would receive rows of the wrong width.
TEST(JPEGLoader, RecreatesContainersThatCannotHoldThePicture)
{
    struct Case
    {
        const char* name;
        int32_t format;
        int32_t width;
        int32_t height;
        ImageSize crop; // 0 = none
    };
    // Each container fails one requirement for a 30 x 20 RGB picture: gray has one byte per pixel,
    // 29 is narrower than 30, 19 is lower than 20, the crop leaves 20 columns, and PF_RGB48 is the
    // 16-bit layout.
    const Case cases[] = {
        {"gray container, RGB picture", PF_GRAY, 64, 64, {}},
        {"narrower", PF_RGB, 29, 64, {}},
        {"lower", PF_RGB, 64, 19, {}},
        {"cropped below the picture", PF_RGB, 64, 64, {20, 64}},
        {"16-bit", PF_RGB48, 64, 64, {}},
    };
    const auto bytes = jpegtest::encode({30, 20, Mode::YCbCr420});
    const auto expected = jpegtest::reference(bytes, JCS_RGB);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto container = vx_createImageContainer();
        ASSERT_TRUE(container->create(c.format, c.width, c.height, false));
        // The crop applies only when a width is given; {} leaves it at zero.
        if (c.crop.width > 0)
            ASSERT_TRUE(container->crop(c.crop.width, c.crop.height));
        ASSERT_TRUE(loaderOver(bytes)->decodeTo(container.get(), PF_RGB));
        EXPECT_EQ(container->getType(), PF_RGB);
        // The recreated container must hold at least the picture; its exact size is not checked.
        ASSERT_GE(container->getWidth(), 30);
        ASSERT_GE(container->getHeight(), 20);
        // Rows are read at the container's own width, so the check holds whether or not it kept
        // extra columns.
        EXPECT_EQ(jpegtest::topLeft(jpegtest::packed(*container), container->getWidth(), 3, 30, 20),
                  expected.pixels);
    }
}

// Bad input fails cleanly, leaves the container untouched and allocates nothing for the
// picture it claims.
TEST(JPEGLoader, RefusesWhatItCannotDecode)
{
    const auto good = jpegtest::encode({32, 32, Mode::YCbCr420});
    // Finds the first 0xFF 0xDA marker after the two-byte start marker. It returns 0 when there is
    // none, which the assertion below rejects.
    const size_t sos = [&]
    {
        for (size_t i = 2; i + 1 < good.size(); ++i)
            if (good[i] == 0xFF && good[i + 1] == 0xDA)
                return i;
        return size_t {0};
    }();
    ASSERT_GT(sos, 0u);
    std::vector<uint8_t> garbage(3000);
    // Deterministic bytes, i * 131 + 7 truncated to eight bits. The first byte is 7, so the data
    // does not begin with 0xFF 0xD8.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 131 + 7);
    std::vector<uint8_t> soiThenGarbage = {0xFF, 0xD8};
    soiThenGarbage.insert(soiThenGarbage.end(), garbage.begin(), garbage.end());

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t format;
        bool summaryValid;
    };
    // summaryValid says whether readInfo accepts the header; decodeTo must fail in every case. The
    // claimed-size cases have a valid header whose picture decodeTo still refuses. The last three
    // pair a valid file with a format that decodeTo rejects.
    const Case cases[] = {
        {"zero bytes", {}, PF_RGB, false},
        {"one byte", {0xFF}, PF_RGB, false},
        {"not a JPEG", garbage, PF_RGB, false},
        {"start marker, then garbage", soiThenGarbage, PF_RGB, false},
        {"cut before the scan", std::vector<uint8_t>(good.begin(), good.begin() + sos), PF_RGB,
         false},
        {"claims 65000 x 65000", jpegtest::withClaimedSize(good, 65000, 65000), PF_RGB, true},
        {"claims 20000 x 20000", jpegtest::withClaimedSize(good, 20000, 20000), PF_RGB, true},
        {"claims width 0", jpegtest::withClaimedSize(good, 0, 32), PF_RGB, false},
        {"CMYK", jpegtest::encode({16, 16, Mode::Cmyk}), PF_RGB, false},
        {"YCbCr from grayscale", jpegtest::encode({16, 16, Mode::Gray}), PF_YCBCR, true},
        {"format 1 (BGR)", good, PF_BGR, true},
        {"format 11 (16-bit gray)", good, PF_GRAY16, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto loader = loaderOver(c.bytes);
        ASSERT_TRUE(loader);
        auto info = vx_make<vx_JPEGFileInfo>();
        // libjpeg messages go to stderr. Capturing them keeps the test output quiet, and the
        // captured text is dropped.
        testing::internal::CaptureStderr();
        EXPECT_EQ(loader->readInfo(*info), c.summaryValid);
        EXPECT_EQ(info->isValid(), c.summaryValid);
        auto container = vx_createImageContainer();
        EXPECT_FALSE(loader->decodeTo(container.get(), c.format));
        testing::internal::GetCapturedStderr();
        // Nothing may be allocated for the picture, even when the header claims 65000 x 65000.
        EXPECT_FALSE(container->isAllocated());
    }
}

// Cut streams must decode exactly as libjpeg decodes them, and the loader must pass on libjpeg's
// warning.
TEST(JPEGLoader, TruncatedStreamDecodesWithThePrematureEndWarning)
{
    // A baseline 4:2:0 source at quality 95, the sixth Spec field, with no restart markers.
    const auto whole = jpegtest::encode({64, 64, Mode::YCbCr420, 0, false, 95});
    // Keeps three fifths of the bytes, then all but the last two, then one quarter. Each cut must
    // still let the reference decode succeed.
    for (const size_t keep : {whole.size() * 3 / 5, whole.size() - 2, whole.size() / 4})
    {
        SCOPED_TRACE(keep);
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + keep);
        const auto expected = jpegtest::reference(cut, JCS_RGB);
        ASSERT_TRUE(expected.ok);
        auto container = vx_createImageContainer();
        testing::internal::CaptureStderr();
        const bool ok = loaderOver(cut)->decodeTo(container.get(), PF_RGB);
        const std::string messages = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok);
        // The loader must pass libjpeg's warning text on to stderr rather than drop it.
        EXPECT_NE(messages.find("Premature end of JPEG file"), std::string::npos) << messages;
        EXPECT_EQ(jpegtest::packed(*container), expected.pixels);
    }
}

TEST(JPEGLoader, FactoryRefusesANullStream)
{
    vx_ptr<vx_JPEGLoader> loader;
    // A failed creation leaves the output pointer empty.
    EXPECT_FALSE(vx_createJPEGLoader(nullptr, loader));
    EXPECT_FALSE(loader);
    auto info = vx_make<vx_JPEGFileInfo>();
    EXPECT_FALSE(info->read(nullptr));
}

// Damaged streams behave exactly as in plain libjpeg: the same pictures where it decodes (with
// its warnings), a failure where it fails. The frame header is left alone so that the claimed
// size stays that of the fixture.
TEST(JPEGLoader, DamagedStreamsDecodeLikeLibjpeg)
{
    // One baseline source with restart markers every two rows and one progressive RGB source, so
    // the flips hit both kinds of scan.
    const std::vector<uint8_t> sources[] = {
        jpegtest::encode({64, 48, Mode::YCbCr420, 2}),
        jpegtest::encode({40, 40, Mode::RgbIds, 0, true}),
    };
    int decoded = 0, failed = 0;
    for (const auto& source : sources)
    {
        // The SOFn marker sits five bytes before the height field: two marker bytes, two length
        // bytes and one precision byte.
        const size_t frame = jpegtest::frameHeaderOffset(source) - 5;
        // The big-endian length counts itself but not the marker, hence the + 2. For three
        // components the length is 17, giving frame + 19.
        const size_t frameEnd = frame + 2 + (size_t {source[frame + 2]} << 8 | source[frame + 3]);
        // A fixed seed, carried across both sources and all 80 rounds, so the same bytes are
        // damaged on every run.
        uint32_t state = 99;
        for (int i = 0; i < 80; ++i)
        {
            auto bytes = source;
            // Flips one to three bits per round, cycling with i % 3.
            for (int flips = 0; flips < 1 + i % 3; ++flips)
            {
                size_t at = 0;
                do
                {
                    state = state * 1664525u + 1013904223u;
                    // Positions start at 2 so the start marker stays intact. Draws inside the
                    // frame header are repeated, so the claimed size never changes.
                    at = 2 + state % (bytes.size() - 2);
                } while (at >= frame && at < frameEnd);
                // The top three bits of state choose which of the eight bits to flip.
                bytes[at] ^= static_cast<uint8_t>(1u << (state >> 29));
            }
            SCOPED_TRACE(i);
            const auto expected = jpegtest::reference(bytes, JCS_RGB);
            auto container = vx_createImageContainer();
            testing::internal::CaptureStderr();
            const bool ok = loaderOver(bytes)->decodeTo(container.get(), PF_RGB);
            testing::internal::GetCapturedStderr();
            // Success must match the reference exactly, and on success so must the pixels.
            ASSERT_EQ(ok, expected.ok);
            if (ok)
                EXPECT_EQ(jpegtest::packed(*container), expected.pixels);
            (ok ? decoded : failed)++;
        }
    }
    // Both outcomes must occur at least once, so both the decode path and the failure path are
    // exercised.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(failed, 0);
}
