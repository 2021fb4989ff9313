/*
 * Checks the TIFF J2K tile decoder against codestreams made at test time with j2ktest. Decoded
 * pixels are compared with references computed in double precision, from OpenJPEG's planes or from
 * the lossless source picture. Other tests check that edge tiles are cropped by the TileGeometry,
 * and that bad arguments, other decoder kinds and hostile main headers are refused. Damaged
 * codestreams are fed through to confirm that, whenever decoding succeeds, the container is the
 * full tile size. Every decode writes into a new imageContainer.
 */
#include "core/vx_global.h"
#include "core/vx_image_container.h"
#include "decode/vx_tiff_j2k_tile_decoder.h"
#include "j2k_test_codec.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

using j2ktest::Picture;

namespace
{
using Factors = std::vector<std::pair<int, int>>;
// Each pair is a component's horizontal and vertical factor: three full planes, chroma halved
// horizontally, or one plane.
const Factors rgb = {{1, 1}, {1, 1}, {1, 1}};
const Factors ycbcr422 = {{1, 1}, {2, 1}, {2, 1}};
const Factors gray = {{1, 1}};

int32_t sampleAt(const Picture& p, int component, int x, int y)
{
    const auto& c = p.components[static_cast<size_t>(component)];
    // Row-major index using the component plane's own width.
    return c.samples[static_cast<size_t>(y) * j2ktest::planeWidth(p, c) + x];
}

// The expected visible pixels, from OpenJPEG's own planes: clamped samples, or for 4:2:2 the
// smoothing chroma upsampling (3/4 nearer, 1/4 next, ends replicated) and the JFIF equations,
// all in double precision.
std::vector<double> expectedSamples(const Picture& p, ImageSize area, bool is422)
{
    const int channels = static_cast<int>(p.components.size());
    const double top = p.precision == 16 ? 65535.0 : 255.0;
    std::vector<double> out;
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
        {
            if (!is422)
            {
                // Samples are interleaved one value per component per pixel, in component order.
                for (int c = 0; c < channels; ++c)
                    out.push_back(std::clamp<double>(sampleAt(p, c, x, y), 0.0, top));
                continue;
            }
            const int chromaWidth = j2ktest::planeWidth(p, p.components[1]);
            const int i = x / 2;
            // Chroma column i lies under x. An even x mixes in the column to its left, an odd x
            // the one to its right, and the clamp repeats the ends. So x = 4 uses columns 2 and 1,
            // x = 5 uses 2 and 3, and x = 0 uses 0 twice.
            const int next = std::clamp(x % 2 ? i + 1 : i - 1, 0, chromaWidth - 1);
            const auto up = [&](int c)
            { return 0.75 * sampleAt(p, c, i, y) + 0.25 * sampleAt(p, c, next, y) - 128.0; };
            const double luma = sampleAt(p, 0, x, y), cb = up(1), cr = up(2);
            // Values are pushed as red, green, blue, with chroma centred by the 128 subtracted in
            // up.
            out.push_back(std::clamp(luma + 1.402 * cr, 0.0, 255.0));
            out.push_back(std::clamp(luma - 0.344136 * cb - 0.714136 * cr, 0.0, 255.0));
            out.push_back(std::clamp(luma + 1.772 * cb, 0.0, 255.0));
        }
    return out;
}

std::vector<int> containerSamples(imageContainer& container)
{
    std::vector<int> out;
    ContainerLock lock(&container);
    // Reads width x channels samples per row through the stride, skipping row padding, as 16-bit
    // values when the container has 16 bits per channel and as bytes otherwise.
    const int samplesPerRow = container.getWidth() * container.getChannels();
    for (int y = 0; y < container.getHeight(); ++y)
    {
        const uint8_t* row = lock.data() + static_cast<std::ptrdiff_t>(y) * lock.stride();
        for (int s = 0; s < samplesPerRow; ++s)
            out.push_back(container.getBitsPerChannel() == 16
                              ? reinterpret_cast<const uint16_t*>(row)[s]
                              : row[s]);
    }
    return out;
}

// Largest difference from the reference; -1 when the counts differ.
double worstDifference(const std::vector<int>& actual, const std::vector<double>& expected)
{
    if (actual.size() != expected.size())
        return -1;
    double worst = 0;
    for (size_t i = 0; i < actual.size(); ++i)
        worst = std::max(worst, std::abs(actual[i] - std::round(expected[i])));
    return worst;
}

bool decodeBytes(vx_tileDecoder_base& decoder, TilePosition position, int32_t level,
                 const std::vector<uint8_t>& bytes, imageContainer* container)
{
    return decoder.decode(position, level, bytes.data(), static_cast<int32_t>(bytes.size()),
                          container);
}

// 128-pixel tiles; level 0 is 300 x 228: 3 x 2 tiles, the last column 44 wide, the bottom row
// 100 high.
TileGeometry slideGeometry()
{
    return TileGeometry {128, 128, {{44, 100}}, {{3, 2}}};
}
} // namespace

TEST(J2KTileDecoder, ConvertsComponentsToTheSystemsFormats)
{
    struct Case
    {
        const char* name;
        Picture picture;
        float ratio;
        int32_t format;
        bool is422;
        double tolerance;
    };
    // The lossy cases keep a tolerance of 0 because the reference is OpenJPEG's decoding of the
    // same codestream, not the source picture; 4:2:2 allows 1 for rounding in the colour
    // conversion.
    const Case cases[] = {
        {"RGB 8-bit", j2ktest::makePicture(128, 128, 8, rgb), 0, PF_RGB, false, 0},
        {"RGB 8-bit, lossy", j2ktest::makePicture(128, 128, 8, rgb), 12, PF_RGB, false, 0},
        {"YCbCr 4:2:2", j2ktest::makePicture(128, 128, 8, ycbcr422), 0, PF_RGB, true, 1},
        {"YCbCr 4:2:2, lossy", j2ktest::makePicture(128, 128, 8, ycbcr422), 10, PF_RGB, true, 1},
        {"gray 16-bit", j2ktest::makePicture(128, 128, 16, gray), 0, PF_GRAY16, false, 0},
        {"gray 8-bit", j2ktest::makePicture(128, 128, 8, gray), 0, PF_GRAY, false, 0},
        {"RGB 16-bit", j2ktest::makePicture(128, 128, 16, rgb), 0, PF_RGB48, false, 0},
    };
    // One decoder serves every case.
    auto decoder = vx_make<vx_TIFFJ2KTileDecoder>(VX_J2K_PLATFORM, slideGeometry());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto bytes = j2ktest::encode(c.picture, c.ratio);
        ASSERT_FALSE(bytes.empty());
        const Picture planes = j2ktest::decode(bytes);
        ASSERT_EQ(planes.components.size(), c.picture.components.size());
        auto container = vx_createImageContainer();
        // Position (0, 0) at level 0 is a full 128 x 128 tile in the slide geometry.
        ASSERT_TRUE(decodeBytes(*decoder, {0, 0}, 0, bytes, container.get()));
        EXPECT_EQ(container->getType(), c.format);
        ASSERT_EQ(container->getWidth(), 128);
        ASSERT_EQ(container->getHeight(), 128);
        const double worst = worstDifference(containerSamples(*container),
                                             expectedSamples(planes, {128, 128}, c.is422));
        EXPECT_GE(worst, 0);
        EXPECT_LE(worst, c.tolerance);
    }
}

// Edge tiles are cropped by the level grid whatever the format; the pixels are the top-left
// part of the whole tile (for 4:2:2 the last visible column still uses its real neighbour).
TEST(J2KTileDecoder, CropsEdgeTiles)
{
    struct Case
    {
        const char* name;
        TileGeometry geometry;
        TilePosition position;
        int32_t level;
        Factors factors;
        int precision;
        ImageSize visible;
        const char* message = "";
    };
    // Unknown tile size, a level missing from the lists, or an edge larger than the tile all leave
    // the full 128 x 128; the last case prints the crop message and still decodes.
    const Case cases[] = {
        {"inner tile", slideGeometry(), {1, 0}, 0, rgb, 8, {128, 128}},
        {"bottom row leaves 100", slideGeometry(), {0, 1}, 0, rgb, 8, {128, 100}},
        {"last column", slideGeometry(), {2, 0}, 0, ycbcr422, 8, {44, 128}},
        {"corner, 16-bit gray", slideGeometry(), {2, 1}, 0, gray, 16, {44, 100}},
        {"corner, 4:2:2, odd width",
         TileGeometry {128, 128, {{45, 3}}, {{2, 2}}},
         {1, 1},
         0,
         ycbcr422,
         8,
         {45, 3}},
        {"tile size unknown", TileGeometry {}, {2, 1}, 0, gray, 16, {128, 128}},
        {"level not in the lists", slideGeometry(), {2, 1}, 3, rgb, 8, {128, 128}},
        {"edge wider than the tile: crop fails, decoding goes on",
         TileGeometry {128, 128, {{200, 100}}, {{3, 2}}},
         {2, 0},
         0,
         rgb,
         8,
         {128, 128},
         "Crop failed in tiff tile decoder\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // encode defaults to lossless, so the source picture itself is the reference for the
        // visible top-left area.
        const Picture picture = j2ktest::makePicture(128, 128, c.precision, c.factors);
        const auto bytes = j2ktest::encode(picture);
        auto decoder = vx_make<vx_TIFFJ2KTileDecoder>(VX_J2K_PLATFORM, c.geometry);
        auto container = vx_createImageContainer();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(decodeBytes(*decoder, c.position, c.level, bytes, container.get()));
        const std::string messages = testing::internal::GetCapturedStderr();
        // Cases without a message require standard error to stay empty.
        if (*c.message)
            EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        else
            EXPECT_EQ(messages, "");
        ASSERT_EQ(container->getWidth(), c.visible.width);
        ASSERT_EQ(container->getHeight(), c.visible.height);
        const double worst =
            worstDifference(containerSamples(*container),
                            expectedSamples(picture, c.visible, c.factors == ycbcr422));
        EXPECT_GE(worst, 0);
        EXPECT_LE(worst, c.factors == ycbcr422 ? 1 : 0);
    }
}

TEST(J2KTileDecoder, RefusesMissingDataOtherDecoderKindsAndMismatchedPictures)
{
    const auto good = j2ktest::encode(j2ktest::makePicture(128, 128, 8, rgb));
    struct Case
    {
        const char* name;
        int32_t kind;
        std::vector<uint8_t> bytes;
        bool nullBytes;
        // The length is passed separately from the bytes so that zero, negative and null inputs
        // can be given.
        int32_t length; // -1: the byte count
        const char* message;
    };
    // Only null data and non-positive lengths print a message; zero and negative lengths print the
    // same one. The decoder kinds other than VX_J2K_PLATFORM fail silently. So do picture sizes
    // that differ from the tile, component counts of 2 or 4, 4:2:0 chroma, 16-bit 4:2:2 and bytes
    // that are not a codestream.
    const Case cases[] = {
        {"no bytes", VX_J2K_PLATFORM, {}, true, 10, "Bad tile data to J2K decoder\n"},
        {"zero length", VX_J2K_PLATFORM, good, false, 0, "Data length 0 to J2K decoder\n"},
        {"negative length", VX_J2K_PLATFORM, good, false, -5, "Data length 0 to J2K decoder\n"},
        {"decoder kind 1", VX_J2K_JASPER, good, false, -1, ""},
        {"decoder kind 2", VX_J2K_OPENJPEG, good, false, -1, ""},
        {"picture smaller than the tile", VX_J2K_PLATFORM,
         j2ktest::encode(j2ktest::makePicture(64, 128, 8, rgb)), false, -1, ""},
        {"picture larger than the tile", VX_J2K_PLATFORM,
         j2ktest::encode(j2ktest::makePicture(160, 128, 8, rgb)), false, -1, ""},
        {"four components", VX_J2K_PLATFORM,
         j2ktest::encode(j2ktest::makePicture(128, 128, 8, {{1, 1}, {1, 1}, {1, 1}, {1, 1}})),
         false, -1, ""},
        {"two components", VX_J2K_PLATFORM,
         j2ktest::encode(j2ktest::makePicture(128, 128, 8, {{1, 1}, {1, 1}})), false, -1, ""},
        {"4:2:0 chroma", VX_J2K_PLATFORM,
         j2ktest::encode(j2ktest::makePicture(128, 128, 8, {{1, 1}, {2, 2}, {2, 2}})), false, -1,
         ""},
        {"16-bit 4:2:2", VX_J2K_PLATFORM,
         j2ktest::encode(j2ktest::makePicture(128, 128, 16, ycbcr422)), false, -1, ""},
        {"a JPEG, not a codestream",
         VX_J2K_PLATFORM,
         {0xFF, 0xD8, 0xFF, 0xE0, 0, 16},
         false,
         -1,
         ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case with bytes to send has some, so data() is never null for them.
        ASSERT_TRUE(c.nullBytes || !c.bytes.empty());
        auto decoder = vx_make<vx_TIFFJ2KTileDecoder>(c.kind, slideGeometry());
        auto container = vx_createImageContainer();
        testing::internal::CaptureStderr();
        const bool ok = decoder->decode(
            {0, 0}, 0, c.nullBytes ? nullptr : c.bytes.data(),
            c.length == -1 ? static_cast<int32_t>(c.bytes.size()) : c.length, container.get());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_FALSE(ok);
    }
}

// The main header sizes the codec's own structures: a few hostile bytes must be refused
// before the codec builds them (a grid of 15625 empty codestream tiles decodes, slowly, into
// gigabytes).
TEST(J2KTileDecoder, RefusesHostileMainHeaders)
{
    const auto good = j2ktest::encode(j2ktest::makePicture(128, 128, 8, rgb));
    // Copies the good codestream and writes size into the 4-byte fields at offsets 8 and 12,
    // codestreamTile into those at 24 and 28, and components into the 2 bytes at 40, most
    // significant byte first.
    const auto withSiz = [&](uint32_t size, uint32_t codestreamTile, uint16_t components)
    {
        auto bytes = good;
        const auto put = [&](size_t at, uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
        };
        put(8, size);
        put(12, size);
        put(24, codestreamTile);
        put(28, codestreamTile);
        bytes[40] = static_cast<uint8_t>(components >> 8);
        bytes[41] = static_cast<uint8_t>(components);
        return bytes;
    };
    struct Case
    {
        const char* name;
        TileGeometry geometry;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"8000 x 8000 in 64-pixel codestream tiles, tile size unknown", TileGeometry {},
         withSiz(8000, 64, 3)},
        {"65000 x 65000, tile size unknown", TileGeometry {}, withSiz(65000, 65000, 3)},
        {"65000 x 65000 in a 128-pixel tile", slideGeometry(), withSiz(65000, 255, 3)},
        {"one-pixel codestream tiles", slideGeometry(), withSiz(128, 1, 3)},
        {"16384 components", slideGeometry(), withSiz(128, 128, 16384)},
        {"zero components", slideGeometry(), withSiz(128, 128, 0)},
        {"no SIZ after SOC", slideGeometry(), std::vector<uint8_t>(good.begin() + 2, good.end())},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto decoder = vx_make<vx_TIFFJ2KTileDecoder>(VX_J2K_PLATFORM, c.geometry);
        auto container = vx_createImageContainer();
        EXPECT_FALSE(decodeBytes(*decoder, {0, 0}, 0, c.bytes, container.get()));
    }
}

TEST(J2KTileDecoder, TakesTheDecoderKindFromTheSettings)
{
    // The factory without an explicit kind is expected to choose VX_J2K_PLATFORM.
    auto decoder = vx_createTIFFJ2KTileDecoder(slideGeometry());
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->getDecoderKind(), VX_J2K_PLATFORM);
    const auto bytes = j2ktest::encode(j2ktest::makePicture(128, 128, 8, rgb));
    auto container = vx_createImageContainer();
    EXPECT_TRUE(decodeBytes(*decoder, {0, 0}, 0, bytes, container.get()));
}

// Damaged codestreams fail or decode to the tile's size; they never crash, hang or overrun
// (run under the sanitizers).
TEST(J2KTileDecoder, SurvivesDamagedCodestreams)
{
    // A lossless RGB, a lossy 4:2:2 and a lossless 16-bit gray codestream are damaged in turn.
    const std::vector<uint8_t> sources[] = {
        j2ktest::encode(j2ktest::makePicture(128, 128, 8, rgb)),
        j2ktest::encode(j2ktest::makePicture(128, 128, 8, ycbcr422), 10),
        j2ktest::encode(j2ktest::makePicture(128, 128, 16, gray)),
    };
    auto decoder = vx_make<vx_TIFFJ2KTileDecoder>(VX_J2K_PLATFORM, slideGeometry());
    int decoded = 0, failed = 0;
    for (const auto& source : sources)
    {
        std::vector<std::vector<uint8_t>> damaged;
        // Truncations to 1, 2 and 40 bytes, to a third, and to all but the last byte.
        for (size_t keep :
             {size_t {1}, size_t {2}, size_t {40}, source.size() / 3, source.size() - 1})
            damaged.emplace_back(source.begin(),
                                 source.begin() + static_cast<std::ptrdiff_t>(keep));
        uint32_t state = 12345;
        for (int i = 0; i < 60; ++i)
        {
            auto copy = source;
            // Each of 60 copies gets 1 to 4 single-bit flips; state >> 29 picks the bit, 0 to 7,
            // within the chosen byte.
            for (int flips = 0; flips < 1 + i % 4; ++flips)
            {
                state = state * 1664525u + 1013904223u;
                // Headers are where the sizes live: damage them more often.
                const size_t at =
                    (i % 2 ? state % std::min<size_t>(copy.size(), 200) : state % copy.size());
                copy[at] ^= static_cast<uint8_t>(1u << (state >> 29));
            }
            damaged.push_back(std::move(copy));
        }
        for (const auto& bytes : damaged)
        {
            auto container = vx_createImageContainer();
            // A decode that succeeds must still give the full 128 x 128 tile.
            if (decodeBytes(*decoder, {0, 0}, 0, bytes, container.get()))
            {
                ++decoded;
                EXPECT_EQ(container->getWidth(), 128);
                EXPECT_EQ(container->getHeight(), 128);
            }
            else
            {
                ++failed;
            }
        }
    }
    // At least one damaged input must be refused; the number that decoded is not checked.
    EXPECT_GT(failed, 0);
}
