/*
 * Checks the picture encoders, the colour order of container images and the X clipboard owner
 * against outside programs. `gradient` builds a source picture with known bytes and row slack. The
 * BMP test checks its header and rows byte by byte, and ImageMagick then decodes both BMP and PNG
 * back to raw RGB for comparison. The clipboard test runs xclip through `runServed`, on another
 * thread, while this thread's message loop lets `ClipboardOwner` answer selection requests. Tests
 * skip themselves when `convert`, `xclip` or an X display is missing.
 */
#include "BmpEncoding.h"
#include "ClipboardOwner.h"
#include "ContainerImage.h"
#include "PngEncoding.h"
#include "fixture_reference.h"
#include "paths.h"

#include <cstdlib>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

using namespace corvane::test;

namespace
{
// Reads a little-endian 32-bit value. The top byte is widened to uint32_t before the shift by 24,
// so a byte of 0x80 or more does not go through a signed int; bytes 36 00 00 00 give 54.
uint32_t read32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t {b[at + 3]} << 24);
}

// A w x h picture whose pixel (x, y) is (blue x, green y, red x + y), three bytes each, rows
// `stride` apart.
std::vector<uint8_t> gradient(int w, int h, int stride)
{
    // Every byte starts as 0xEE, so the slack past w * 3 in each row stays 0xEE and shows up in
    // the output if an encoder reads it as pixels. The uint8_t casts wrap at 256, which the small
    // sizes here never reach.
    std::vector<uint8_t> bytes(static_cast<size_t>(stride) * h, 0xEE);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Pixel (x, y) starts y * stride + x * 3 bytes in, so each row begins at its own
            // stride and not at w * 3.
            uint8_t* p = &bytes[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x + y);
        }
    return bytes;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a command while the message loop serves the clipboard; its exit code and output.
ToolResult runServed(const std::string& command)
{
    // runTool runs on its own thread because xclip waits for answers that only this thread's
    // message loop gives. Blocking here would leave its requests unserved.
    auto done = std::async(std::launch::async, [command] { return runTool(command); });
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    return done.get();
}
} // namespace

TEST(BmpEncoding, HeadersAndBottomUpPaddedRows)
{
    // 5 pixels: 15 bytes a row, padded to 16; the source rows have 2 bytes of their own slack.
    const auto source = gradient(5, 3, 17);
    const auto file = BmpEncoding::encode(source.data(), 5, 3, 17);
    ASSERT_EQ(file.size(), 14u + 40u + 16u * 3u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // The file-size field at byte 2 must equal the whole buffer: 14 + 40 + 48 = 118.
    EXPECT_EQ(read32(file, 2), file.size());
    // Pixel data starts after the 14-byte file header and the 40-byte info header.
    EXPECT_EQ(read32(file, 10), 54u);
    EXPECT_EQ(read32(file, 14), 40u);
    EXPECT_EQ(read32(file, 18), 5u);
    EXPECT_EQ(read32(file, 22), 3u);           // positive height: bottom-up
    EXPECT_EQ(file[26] | (file[27] << 8), 1);  // planes
    EXPECT_EQ(file[28] | (file[29] << 8), 24); // bits per pixel
    EXPECT_EQ(read32(file, 30), 0u);           // no compression
    // Image size is the padded row times the height: 16 * 3 = 48.
    EXPECT_EQ(read32(file, 34), 48u);
    for (int y = 0; y < 3; ++y)
    {
        // Source row y = 0 lands at 54 + 2 * 16 = 86, the last row in the file.
        const size_t row = 54 + static_cast<size_t>(2 - y) * 16; // the top row comes last
        for (int x = 0; x < 5; ++x)
        {
            // Each pixel keeps the source's byte order, blue, green, red.
            EXPECT_EQ(file[row + x * 3], x);
            EXPECT_EQ(file[row + x * 3 + 1], y);
            EXPECT_EQ(file[row + x * 3 + 2], x + y);
        }
        EXPECT_EQ(file[row + 15], 0) << "padding is zero";
    }
    // A zero width yields an empty buffer rather than a header-only file.
    EXPECT_TRUE(BmpEncoding::encode(source.data(), 0, 3, 17).empty());
    EXPECT_EQ(BmpEncoding::rowBytes(1920), 5760);
    // One pixel is 3 bytes, padded up to 4; 1920 pixels make 5760 bytes, already a multiple of 4.
    EXPECT_EQ(BmpEncoding::rowBytes(1), 4);
}

// Both encoders, read back by ImageMagick: odd sizes and row slack, so that every row must be
// taken from its own start.
TEST(PictureEncoding, ReadByAnIndependentDecoder)
{
    if (!toolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const auto folder = scratchDir("encodings");
    struct Case
    {
        const char* name;
        // Both encoders share this signature, so one loop drives each of them.
        std::vector<uint8_t> (*encode)(const uint8_t*, int, int, int64_t);
    };
    const Case cases[] = {{"g.bmp", BmpEncoding::encode}, {"g.png", PngEncoding::encode}};
    // The stride is 44: 39 bytes of pixels plus 5 bytes of slack, so the rows are neither
    // 4-aligned nor contiguous.
    const int w = 13, h = 5, stride = 13 * 3 + 5;
    const auto source = gradient(w, h, stride);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = c.encode(source.data(), w, h, stride);
        ASSERT_FALSE(file.empty());
        EXPECT_TRUE(c.encode(source.data(), w, 0, stride).empty());
        const auto path = folder / c.name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
        const auto raw = folder / (std::string(c.name) + ".rgb");
        // convert writes the decoded picture as bare 8-bit R, G, B triplets, w * h * 3 bytes with
        // no header.
        ASSERT_EQ(runTool("convert " + shellQuote(path.string()) +
                          " -depth 8 rgb:" + shellQuote(raw.string()))
                      .exitCode,
                  0);
        const std::string rgb = readFile(raw);
        ASSERT_EQ(rgb.size(), static_cast<size_t>(w * h * 3));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const size_t at = (static_cast<size_t>(y) * w + x) * 3;
                // Raw RGB puts red first, so the source's third byte, x + y, must come out first
                // and its first byte, x, last. This shows that both encoders read the source as
                // blue-green-red.
                EXPECT_EQ(static_cast<uint8_t>(rgb[at]), x + y);
                EXPECT_EQ(static_cast<uint8_t>(rgb[at + 1]), y);
                EXPECT_EQ(static_cast<uint8_t>(rgb[at + 2]), x);
            }
    }
}

TEST(ContainerImage, KeepsTheColoursOfEachFormat)
{
    // The same bytes 10, 20, 30 must read as red 30 for PF_BGR and as red 10 for PF_RGB.
    for (const int format : {PF_BGR, PF_RGB})
    {
        auto container = vx_createImageContainer();
        ASSERT_TRUE(container->create(format, 2, 1, false));
        {
            // The lock lives only inside this block, so it has gone out of scope before
            // imageOfContainer reads the container.
            const ContainerLock lock(container.get());
            const uint8_t pixels[6] = {10, 20, 30, 40, 50, 60};
            std::memcpy(lock.data(), pixels, 6);
        }
        const juce::Image image = imageOfContainer(container.get());
        ASSERT_TRUE(image.isValid());
        const juce::Colour first = image.getPixelAt(0, 0);
        if (format == PF_BGR)
            EXPECT_EQ(first, juce::Colour(30, 20, 10));
        else
            EXPECT_EQ(first, juce::Colour(10, 20, 30));
    }
}

// Another program (xclip) reads what we offer, in one piece and incrementally.
TEST(ClipboardOwner, OtherProgramsReadTheOfferedFormats)
{
    if (std::getenv("DISPLAY") == nullptr || !toolAvailable("xclip"))
        GTEST_SKIP() << "needs an X display and xclip";
    const auto folder = scratchDir("clipboard");
    juce::MemoryBlock small("small picture", 13);
    // 3,000,017 bytes in 65,536-byte chunks make 45 full chunks and a last one of 50,897 bytes, so
    // the final short chunk is exercised too.
    juce::MemoryBlock large(3 * 1000 * 1000 + 17);
    for (size_t i = 0; i < large.getSize(); ++i)
        large[i] = static_cast<char>((i * 7919) >> 3);
    // Counts calls of the bmp producer, to show that two reads call it only once.
    int largeMade = 0;

    ClipboardOwner owner;
    // A chunk far below the large offer's size forces that transfer into incremental pieces.
    owner.setChunkBytes(64 * 1024);
    juce::String error;
    // Each offered MIME type maps to a producer of its bytes. On failure, offer returns false and
    // fills `error`.
    ASSERT_TRUE(owner.offer({{"image/png", [&] { return small; }},
                             {"image/bmp",
                              [&]
                              {
                                  ++largeMade;
                                  return large;
                              }}},
                            error))
        << error;
    EXPECT_TRUE(owner.ownsSelection());

    const auto targets = runServed("xclip -selection clipboard -t TARGETS -o");
    EXPECT_EQ(targets.exitCode, 0);
    EXPECT_NE(targets.output.find("image/png"), std::string::npos) << targets.output;
    EXPECT_NE(targets.output.find("image/bmp"), std::string::npos) << targets.output;
    // The target list names both offered formats and TARGETS itself.
    EXPECT_NE(targets.output.find("TARGETS"), std::string::npos) << targets.output;

    const auto png = runServed("xclip -selection clipboard -t image/png -o");
    EXPECT_EQ(png.output, "small picture");

    // 3 MB in 64 KB chunks: the INCR protocol, twice from the same bytes.
    for (int run = 0; run < 2; ++run)
    {
        const auto out = folder / ("large" + std::to_string(run));
        const auto bmp =
            runServed("xclip -selection clipboard -t image/bmp -o > " + shellQuote(out.string()));
        EXPECT_EQ(bmp.exitCode, 0) << bmp.output;
        const std::string got = readFile(out);
        ASSERT_EQ(got.size(), large.getSize());
        EXPECT_EQ(std::memcmp(got.data(), large.getData(), got.size()), 0);
    }
    EXPECT_EQ(largeMade, 1) << "the bytes are made once";
    // Both incremental transfers must have ended once xclip has exited.
    EXPECT_EQ(owner.activeTransfers(), 0);

    // Nothing answers a format we do not offer.
    const auto text = runServed("xclip -selection clipboard -t text/plain -o");
    EXPECT_NE(text.exitCode, 0);

    // Another program copies: the selection is theirs and our offer is gone.
    EXPECT_EQ(runServed("printf other | xclip -selection clipboard -i -loops 1 & "
                        "sleep 0.5; xclip -selection clipboard -o; wait")
                  .output,
              "other");
    // Runs the loop so the owner can process the loss of the selection before it is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_FALSE(owner.ownsSelection());
}
