// Uncompressed, LZW and Deflate blocks as tiles and strips store them: decompression, byte
// order of 16-bit samples and the horizontal predictor, against the fixture encoder (which
// applies them the way libtiff writes them).

#include "fixture_codecs.h"
#include "fixture_picture.h"
#include "loaders/pyramid_sample_block.h"
#include "tiff/deflate_decode.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace corvane::test;

TEST(PyramidSampleBlock, DecodesEveryLayoutToHostOrderSamples)
{
    // The loops cover four pixel kinds, three compressions, both predictor values and both byte
    // orders. The 8-bit kinds run the byte-order cases too, where the output must be the same.
    for (PixelKind kind : {PixelKind::Rgb8, PixelKind::Gray8, PixelKind::Gray16, PixelKind::Rgb16})
        for (uint16_t compression : {kCompressionNone, kCompressionLzw, kCompressionDeflate})
            for (int predictor : {1, 2})
                for (bool bigEndian : {false, true})
                {
                    // The decoder ignores the predictor for uncompressed data, as the next test
                    // checks, so this pairing is left out.
                    if (compression == kCompressionNone && predictor == 2)
                        continue;
                    const std::string name = nameOf(kind) + " compression " +
                                             std::to_string(compression) + " predictor " +
                                             std::to_string(predictor) +
                                             (bigEndian ? " big-endian" : "");
                    const Picture picture = syntheticPicture(37, 11, kind, 7);
                    const auto stored = encodeTiffBlock(picture, compression, predictor, bigEndian);
                    SampleBlockLayout layout;
                    layout.compression = compression;
                    layout.samplesPerPixel = picture.channels;
                    layout.bitsPerSample = picture.bitsPerSample;
                    layout.predictor = predictor;
                    layout.bigEndian = bigEndian;
                    std::vector<uint8_t> out(picture.data.size());
                    // The row byte count is passed because the horizontal predictor restarts on
                    // every row. Success means the output holds the picture's samples in host
                    // order, with the predictor undone and 16-bit samples swapped as needed.
                    EXPECT_EQ(decodeSampleBlock(stored, layout, int64_t(picture.rowBytes()), out),
                              SampleBlockStatus::ok)
                        << name;
                    EXPECT_EQ(out, picture.data) << name;
                }
}

TEST(PyramidSampleBlock, RefusesWhatItCannotDecode)
{
    const Picture picture = syntheticPicture(16, 4, PixelKind::Rgb8, 1);
    SampleBlockLayout layout;
    layout.samplesPerPixel = 3;
    layout.bitsPerSample = 8;
    const int64_t row = int64_t(picture.rowBytes());
    std::vector<uint8_t> out(picture.data.size());
    struct Case
    {
        const char* name;
        int32_t compression;
        int32_t predictor;
        std::vector<uint8_t> stored;
        SampleBlockStatus status;
    };
    auto lzw = encodeTiffBlock(picture, kCompressionLzw, 1, false);
    auto deflate = encodeTiffBlock(picture, kCompressionDeflate, 1, false);
    // Truncated LZW and Deflate data and an empty block count as corrupt, while an uncompressed
    // block one byte short counts as short data. 32946, the older Deflate code, decodes like 8.
    // Predictor 3 and JPEG are refused outright rather than attempted.
    const Case cases[] = {
        {"uncompressed, one byte short", 1, 1,
         std::vector<uint8_t>(picture.data.begin(), picture.data.end() - 1),
         SampleBlockStatus::shortData},
        {"uncompressed with a predictor is left alone", 1, 2, picture.data, SampleBlockStatus::ok},
        {"LZW cut in half", 5, 1, std::vector<uint8_t>(lzw.begin(), lzw.begin() + lzw.size() / 2),
         SampleBlockStatus::corruptData},
        {"Deflate cut in half", 8, 1,
         std::vector<uint8_t>(deflate.begin(), deflate.begin() + deflate.size() / 2),
         SampleBlockStatus::corruptData},
        {"Deflate under the old code", 32946, 1, deflate, SampleBlockStatus::ok},
        {"floating-point predictor", 8, 3, deflate, SampleBlockStatus::unsupportedPredictor},
        {"JPEG", 7, 1, deflate, SampleBlockStatus::unsupportedCompression},
        {"empty", 5, 1, {}, SampleBlockStatus::corruptData},
    };
    for (const auto& c : cases)
    {
        layout.compression = c.compression;
        layout.predictor = c.predictor;
        EXPECT_EQ(decodeSampleBlock(c.stored, layout, row, out), c.status) << c.name;
    }
}

TEST(PyramidSampleBlock, DeflateStopsAtTheOutputAndFailsShortStreams)
{
    std::vector<uint8_t> data(100000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t((i * 7) ^ (i >> 5));
    // compressBound gives zlib's worst-case output size, and the buffer is cut to the real length
    // once compress2 succeeds.
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> packed(size);
    ASSERT_EQ(compress2(packed.data(), &size, data.data(), uLong(data.size()), 9), Z_OK);
    packed.resize(size);

    std::vector<uint8_t> out(data.size());
    EXPECT_TRUE(vx_deflate_decode(packed, out));
    EXPECT_EQ(out, data);

    std::vector<uint8_t> part(1000, 0xEE);
    // Filling part with 0xEE lets the prefix comparison prove that every requested byte was
    // written.
    EXPECT_TRUE(vx_deflate_decode(packed, part)) << "more data than asked for is fine";
    EXPECT_TRUE(std::equal(part.begin(), part.end(), data.begin()));

    std::vector<uint8_t> more(data.size() + 1);
    // An output one byte larger than the stream can fill must fail rather than leave its last byte
    // unwritten.
    EXPECT_FALSE(vx_deflate_decode(packed, more)) << "the stream ends before the output is full";

    // Dropping the last ten bytes removes zlib's four-byte Adler-32 trailer along with compressed
    // data.
    std::vector<uint8_t> cut(packed.begin(), packed.end() - 10);
    EXPECT_FALSE(vx_deflate_decode(cut, out));

    std::vector<uint8_t> garbage(packed);
    // Flipping every bit of the first byte breaks the zlib header, so decoding must fail there.
    garbage[0] ^= 0xFF;
    EXPECT_FALSE(vx_deflate_decode(garbage, out));
    EXPECT_FALSE(vx_deflate_decode({}, out));
}
