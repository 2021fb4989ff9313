/*
 * Tests the TIFF LZW decoders decodeLzw, which returns a status, and vx_lzw_decode, which returns
 * a bool. They are fed strips from libtiff's tiffcp, hand-built code streams, truncated prefixes
 * and bit-flipped data. CodeWriter packs codes MSB-first at widths the test chooses, so the width
 * rule is pinned down apart from the decoder. GuardedOutput hands the decoder a span followed by
 * sentinel bytes, so any write past the requested size shows. Decoded strips are byte-swapped when
 * needed and then have their predictor undone, in that order, before being compared with the
 * pixels from makeImage.
 */
#include "paths.h"
#include "stored_strips_test_util.h"
#include "tiff/lzw_decode.h"
#include "tiff/predictor.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

using namespace corvane::test;

namespace
{
// ClearCode and EndOfInformation take the two codes after the 256 literals, so the first table
// entry is 258.
constexpr int clearCode = 256;
constexpr int eoiCode = 257;

// Writes codes MSB-first at the width the caller states, so tests pin the width rule down
// independently of the decoder.
class CodeWriter
{
public:
    // Emits bits from the top bit of code down, starting a zeroed byte at each byte boundary. For
    // example, put(256, 9) gives 0x80 followed by one 0 bit in the next byte, which is why a strip
    // that starts with ClearCode has 0x80 as its first byte.
    CodeWriter& put(int code, int width)
    {
        for (int b = width - 1; b >= 0; --b)
        {
            if (bits_ % 8 == 0)
                bytes_.push_back(0);
            if ((code >> b) & 1)
                bytes_.back() |= uint8_t(0x80 >> (bits_ % 8));
            ++bits_;
        }
        return *this;
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    // The count of bits written so far; the unused low bits of the last byte stay zero.
    size_t bits_ = 0;
};

// An output span inside a larger buffer whose tail is a sentinel: any write past the span shows.
struct GuardedOutput
{
    static constexpr size_t guard = 64;
    std::vector<uint8_t> buffer;
    size_t size;

    // The buffer holds n usable bytes followed by 64 bytes of 0xA5; only the first n are exposed
    // through span().
    explicit GuardedOutput(size_t n) : buffer(n + guard, 0xA5), size(n) {}
    std::span<uint8_t> span() { return {buffer.data(), size}; }
    bool guardIntact() const
    {
        return std::all_of(buffer.begin() + long(size), buffer.end(),
                           [](uint8_t b) { return b == 0xA5; });
    }
    std::vector<uint8_t> bytes() const { return {buffer.begin(), buffer.begin() + long(size)}; }
};

struct TestImage
{
    uint32_t width, height;
    int samples, bits;
    std::vector<uint8_t> pixels; // host-order samples
    // Valid only for bit depths that are whole bytes, which the tests keep to 8 and 16.
    size_t rowBytes() const { return size_t(width) * size_t(samples) * size_t(bits / 8); }
};

enum class Pattern
{
    gradient,
    noise,
    constant,
};

TestImage makeImage(uint32_t w, uint32_t h, int samples, int bits, Pattern pattern)
{
    TestImage img {w, h, samples, bits, {}};
    img.pixels.resize(img.rowBytes() * h);
    // A fixed seed makes the noise, and so tiffcp's output, the same on every run.
    std::mt19937 rng(1234);
    const size_t count = img.pixels.size() / size_t(bits / 8);
    for (size_t i = 0; i < count; ++i)
    {
        // Converts the flat sample index into its pixel column and row; i % samples picks the
        // channel.
        const size_t x = (i / size_t(samples)) % w, y = i / (size_t(samples) * w);
        uint32_t v = 0;
        switch (pattern)
        {
        case Pattern::gradient:
            // With 16 bits the factor 97 spreads the gradient into the high byte; the uint16_t
            // cast below wraps it.
            v = uint32_t(x * 3 + y * 5 + (i % size_t(samples)) * 40) * (bits == 16 ? 97u : 1u);
            break;
        case Pattern::noise:
            v = rng();
            break;
        case Pattern::constant:
            v = 0x5A5A;
            break;
        }
        // 8-bit samples keep the low byte of v, so the constant pattern stores 0x5A.
        if (bits == 8)
            img.pixels[i] = uint8_t(v);
        else
        {
            const uint16_t s = uint16_t(v);
            std::memcpy(&img.pixels[2 * i], &s, 2);
        }
    }
    return img;
}

// Compresses img with tiffcp (libtiff's own LZW encoder) and returns the stored strips.
StoredStrips compressWithLibtiff(const TestImage& img, const std::string& options,
                                 const std::string& name)
{
    // Writes an uncompressed TIFF, recompresses it with tiffcp using options, and reads back
    // directory 0.
    const auto dir = scratchDir("lzw-" + name);
    EXPECT_TRUE(writeUncompressedTiff(dir / "raw.tif", img.width, img.height, img.samples, img.bits,
                                      img.pixels));
    const bool ran = (runCommand("tiffcp " + options + " '" + (dir / "raw.tif").string() + "' '" +
                                 (dir / "lzw.tif").string() + "'") == 0);
    EXPECT_TRUE(ran) << "tiffcp (libtiff-tools) must be installed";
    auto strips = readStoredStrips(dir / "lzw.tif", 0);
    EXPECT_TRUE(strips.has_value());
    // On failure an empty StoredStrips is returned, so the caller's ASSERT_FALSE(strips.empty())
    // stops the test.
    return strips.value_or(StoredStrips {});
}

// Decodes every strip the way the loaders do (LZW, byte order, predictor) and compares rows.
void expectStripsDecodeTo(const StoredStrips& stored, const TestImage& img, bool predictor)
{
    ASSERT_FALSE(stored.strips.empty());
    const size_t rowBytes = img.rowBytes();
    for (size_t s = 0; s < stored.strips.size(); ++s)
    {
        const auto& strip = stored.strips[s];
        ASSERT_GE(strip.size(), 2u);
        EXPECT_EQ(strip[0], 0x80) << "strip " << s << " does not begin with ClearCode";
        const size_t firstRow = s * stored.rowsPerStrip;
        // The last strip is shorter when the height is not a multiple of rowsPerStrip.
        const size_t rows = std::min<size_t>(stored.rowsPerStrip, img.height - firstRow);
        // The output is sized exactly to this strip's rows, so decoding must fill it without
        // spilling into the guard.
        GuardedOutput out(rows * rowBytes);
        ASSERT_EQ(decodeLzw(strip, out.span()), LzwStatus::ok) << "strip " << s;
        ASSERT_TRUE(out.guardIntact());
        // Swapping happens only for 16-bit data stored in the other byte order, and it comes
        // before the predictor, so the predictor is undone on host-order samples.
        if (img.bits == 16 && stored.bigEndian != (std::endian::native == std::endian::big))
            swapBytes16(out.span());
        if (predictor)
            for (size_t r = 0; r < rows; ++r)
                ASSERT_TRUE(undoHorizontalPredictor(out.span().subspan(r * rowBytes, rowBytes),
                                                    img.samples, img.bits));
        const auto expected =
            std::vector<uint8_t>(img.pixels.begin() + long(firstRow * rowBytes),
                                 img.pixels.begin() + long((firstRow + rows) * rowBytes));
        ASSERT_EQ(out.bytes(), expected) << "strip " << s;
    }
}
} // namespace

TEST(Lzw, LibtiffStripsDecodeToTheOriginalPixels)
{
    struct Case
    {
        const char* name;
        uint32_t width, height;
        int samples, bits;
        Pattern pattern;
        const char* options;
        bool predictor;
    };
    // -r sets rows per strip, lzw:2 adds the horizontal predictor, and -L/-B choose the file byte
    // order.
    const Case cases[] = {
        {"thousand_identical_bytes", 1000, 1, 1, 8, Pattern::constant, "-c lzw", false},
        {"gradient_rgb", 200, 50, 3, 8, Pattern::gradient, "-c lzw -r 16", false},
        // Incompressible data walks the code width through 10, 11 and 12 bits and forces
        // table resets.
        {"noise_gray_all_widths", 300, 100, 1, 8, Pattern::noise, "-c lzw -r 64", false},
        {"noise_rgb_one_strip", 257, 61, 3, 8, Pattern::noise, "-c lzw", false},
        {"predictor_rgb8_odd_rows", 97, 23, 3, 8, Pattern::gradient, "-c lzw:2 -r 7", true},
        {"predictor_gray16_little_endian", 64, 20, 1, 16, Pattern::gradient, "-L -c lzw:2", true},
        {"predictor_gray16_big_endian", 64, 20, 1, 16, Pattern::gradient, "-B -c lzw:2", true},
        {"predictor_rgb16_big_endian", 33, 9, 3, 16, Pattern::noise, "-B -c lzw:2 -r 4", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto img = makeImage(c.width, c.height, c.samples, c.bits, c.pattern);
        const auto stored = compressWithLibtiff(img, c.options, c.name);
        expectStripsDecodeTo(stored, img, c.predictor);
    }
}

// The next free code starts at 258 after ClearCode. Code index 0 adds nothing and each later code
// adds one, so after index k it is 258 + k, which reaches 511 at k = 253. The width therefore goes
// to 10 one code before 512 would be needed.
TEST(Lzw, CodeWidthGrowsOneCodeEarly)
{
    // After ClearCode the first code adds no entry and each later code adds one, so the next
    // free code reaches 511 after code index 253: from index 254 on codes are 10 bits wide.
    auto literals = [](int count, int firstWideIndex)
    {
        CodeWriter w;
        w.put(clearCode, 9);
        std::vector<uint8_t> expected;
        for (int k = 0; k < count; ++k)
        {
            const int value = (k * 7 + 3) % 256;
            // Only values below 256 are written, so each code is a literal and the expected output
            // is those bytes in order.
            w.put(value, k < firstWideIndex ? 9 : 10);
            expected.push_back(uint8_t(value));
        }
        // EndOfInformation is written at the width in force after the last literal.
        w.put(eoiCode, count > firstWideIndex ? 10 : 9);
        return std::pair {w.bytes(), expected};
    };

    const auto [early, expected] = literals(300, 254);
    GuardedOutput out(expected.size());
    ASSERT_EQ(decodeLzw(early, out.span()), LzwStatus::ok);
    EXPECT_EQ(out.bytes(), expected);

    const auto [late, sameBytes] = literals(300, 255);
    GuardedOutput lateOut(sameBytes.size());
    const auto lateStatus = decodeLzw(late, lateOut.span());
    // Widening at index 255 instead of 254 misaligns every later code, so the decode must either
    // fail or produce different bytes.
    EXPECT_TRUE(lateStatus != LzwStatus::ok || lateOut.bytes() != sameBytes)
        << "a stream that widens one code late must not decode as if it were valid";
}

TEST(Lzw, HandBuiltStreams)
{
    auto codes9 = [](std::initializer_list<int> list)
    {
        CodeWriter w;
        for (int c : list)
            w.put(c, 9);
        return w.bytes();
    };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> data;
        size_t outputSize;
        LzwStatus status;
        std::string expected; // output on success
    };
    // 258 is defined as the two codes before it ("AB"). In kwkwk, 258 equals the next free code
    // and decodes as the previous string plus its own first byte. A full output counts as success
    // even without EOI, and extra codes are ignored. 300 lies above the next free code 259, and
    // 258 straight after ClearCode has no previous string.
    const Case cases[] = {
        {"literals", codes9({clearCode, 'A', 'B', 'C', eoiCode}), 3, LzwStatus::ok, "ABC"},
        {"table_string", codes9({clearCode, 'A', 'B', 258, eoiCode}), 4, LzwStatus::ok, "ABAB"},
        {"kwkwk", codes9({clearCode, 'A', 258, eoiCode}), 3, LzwStatus::ok, "AAA"},
        {"clear_mid_stream", codes9({clearCode, 'A', clearCode, 'B', eoiCode}), 2, LzwStatus::ok,
         "AB"},
        {"no_eoi_but_full", codes9({clearCode, 'A', 'B'}), 2, LzwStatus::ok, "AB"},
        {"more_data_than_output", codes9({clearCode, 'A', 'B', 'C', 'D', eoiCode}), 2,
         LzwStatus::ok, "AB"},
        {"string_cut_at_output_end", codes9({clearCode, 'A', 'B', 258, eoiCode}), 3, LzwStatus::ok,
         "ABA"},
        {"empty", {}, 4, LzwStatus::noClearCode, ""},
        {"no_clear_first", codes9({'A', 'B', eoiCode}), 2, LzwStatus::noClearCode, ""},
        {"old_style_lsb_first", {0x00, 0x01, 0x18, 0x24}, 2, LzwStatus::oldStyle, ""},
        {"code_above_next_free", codes9({clearCode, 'A', 300, eoiCode}), 4, LzwStatus::badCode, ""},
        {"string_right_after_clear", codes9({clearCode, 258, eoiCode}), 4, LzwStatus::badCode, ""},
        {"eoi_before_output_full", codes9({clearCode, 'A', 'B', eoiCode}), 3, LzwStatus::tooShort,
         ""},
        {"data_ends_before_output_full", codes9({clearCode, 'A', 'B'}), 3, LzwStatus::tooShort, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GuardedOutput out(c.outputSize);
        EXPECT_EQ(decodeLzw(c.data, out.span()), c.status);
        // The bool wrapper must agree with the status: true exactly when it is ok.
        EXPECT_EQ(vx_lzw_decode(c.data, out.span()), c.status == LzwStatus::ok);
        // The guard is checked on failures too, since a failing decode may already have written
        // part of the span.
        EXPECT_TRUE(out.guardIntact());
        const auto bytes = out.bytes();
        if (c.status == LzwStatus::ok)
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected);
    }
}

TEST(Lzw, TruncatedAndCorruptStreamsNeverOverrun)
{
    const auto img = makeImage(120, 40, 3, 8, Pattern::noise);
    // 1000 rows per strip is more than the 40-row height, so the whole image lands in one strip,
    // as the next assertion requires.
    const auto stored = compressWithLibtiff(img, "-c lzw -r 1000", "corrupt");
    ASSERT_EQ(stored.strips.size(), 1u);
    const auto& valid = stored.strips[0];

    // Every prefix: fails, or succeeds with exactly the original bytes (only a prefix that
    // lacks nothing but EndOfInformation can).
    for (size_t n = 0; n < valid.size(); ++n)
    {
        GuardedOutput out(img.pixels.size());
        const auto status = decodeLzw(std::span(valid).first(n), out.span());
        ASSERT_TRUE(out.guardIntact()) << "prefix " << n;
        if (status == LzwStatus::ok)
            ASSERT_EQ(out.bytes(), img.pixels) << "prefix " << n;
    }

    std::mt19937 rng(77);
    // Each round flips 1 to 3 random bits and shrinks the output by up to 99 bytes; only overruns
    // are checked, because the status of damaged data is not fixed.
    for (int round = 0; round < 3000; ++round)
    {
        auto damaged = valid;
        const int flips = 1 + int(rng() % 3);
        for (int f = 0; f < flips; ++f)
            damaged[rng() % damaged.size()] ^= uint8_t(1u << (rng() % 8));
        GuardedOutput out(img.pixels.size() - rng() % 100);
        decodeLzw(damaged, out.span());
        ASSERT_TRUE(out.guardIntact()) << "round " << round;
    }
}

TEST(Lzw, RealSlideLabelMatchesLibtiff)
{
    CORVANE_REQUIRE_SLIDE(slide, "CMU-1-Small-Region.svs");
    // Directory 2 is the label: LZW strips of 7 rows with horizontal predictor.
    const auto stored = readStoredStrips(slide, 2);
    ASSERT_TRUE(stored.has_value());
    const auto dir = scratchDir("lzw-label");
    ASSERT_TRUE((runCommand("tiffcp -c none '" + slide.string() + ",2' '" +
                            (dir / "label.tif").string() + "'") == 0));
    const auto reference = readStoredStrips(dir / "label.tif", 0);
    ASSERT_TRUE(reference.has_value());
    std::vector<uint8_t> expected;
    for (const auto& strip : reference->strips)
        expected.insert(expected.end(), strip.begin(), strip.end());

    // Assumes 8-bit RGB, matching the undoHorizontalPredictor(…, 3, 8) call below.
    const size_t rowBytes = size_t(stored->width) * 3;
    std::vector<uint8_t> picture(rowBytes * stored->height);
    for (size_t s = 0; s < stored->strips.size(); ++s)
    {
        const size_t firstRow = s * stored->rowsPerStrip;
        // Stops extra strips from making height - firstRow wrap around below zero.
        ASSERT_LT(firstRow, stored->height);
        const size_t rows = std::min<size_t>(stored->rowsPerStrip, stored->height - firstRow);
        auto out = std::span(picture).subspan(firstRow * rowBytes, rows * rowBytes);
        // Each strip decodes straight into its own rows of the picture, and then the predictor is
        // undone row by row.
        ASSERT_TRUE(vx_lzw_decode(stored->strips[s], out)) << "strip " << s;
        for (size_t r = 0; r < rows; ++r)
            ASSERT_TRUE(undoHorizontalPredictor(out.subspan(r * rowBytes, rowBytes), 3, 8));
    }
    ASSERT_EQ(picture.size(), expected.size());
    EXPECT_TRUE(picture == expected);
}
