#include "decode/vx_tiff_jpeg_tile_decoder.h"
#include "jpeg_test_codec.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

using jpegtest::Mode;

namespace
{
// Level 0: 1000 x 600 in 256-pixel tiles (4 x 3, edge tiles 232 wide, 88 high);
// level 1: 500 x 300 (2 x 2, edges 244 x 44).
TileGeometry slideGeometry()
{
    return TileGeometry {256, 256, {{232, 88}, {244, 44}}, {{4, 3}, {2, 2}}};
}

bool decodeBytes(vx_tileDecoder_base& decoder, TilePosition position, int32_t level,
                 const std::vector<uint8_t>& bytes, imageContainer* container)
{
    return decoder.decode(position, level, bytes.data(), static_cast<int32_t>(bytes.size()),
                          container);
}
} // namespace

TEST(JPEGTileDecoder, CropsEdgeTilesByTheLevelGrid)
{
    struct Case
    {
        const char* name;
        TileGeometry geometry;
        TilePosition position;
        int32_t level;
        ImageSize picture;
        ImageSize visible;
    };
    const Case cases[] = {
        {"inner tile", slideGeometry(), {1, 1}, 0, {256, 256}, {256, 256}},
        {"last column", slideGeometry(), {3, 0}, 0, {256, 256}, {232, 256}},
        {"last row", slideGeometry(), {2, 2}, 0, {256, 256}, {256, 88}},
        {"last column and row", slideGeometry(), {3, 2}, 0, {256, 256}, {232, 88}},
        {"corner of level 1", slideGeometry(), {1, 1}, 1, {256, 256}, {244, 44}},
        {"picture smaller than an inner tile", slideGeometry(), {0, 0}, 0, {200, 100}, {200, 100}},
        {"picture smaller than an edge tile", slideGeometry(), {3, 2}, 0, {240, 100}, {232, 88}},
        {"associated picture, larger than a tile",
         slideGeometry(),
         {0, 0},
         -1,
         {300, 90},
         {300, 90}},
        {"level beyond the lists", slideGeometry(), {0, 0}, 2, {300, 90}, {300, 90}},
        {"tile size unknown",
         TileGeometry {0, 0, {{232, 88}}, {{4, 3}}},
         {3, 2},
         0,
         {256, 256},
         {256, 256}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto bytes = jpegtest::encode({c.picture.width, c.picture.height, Mode::YCbCr420});
        const auto expected = jpegtest::reference(bytes, JCS_RGB);
        ASSERT_TRUE(expected.ok);
        auto decoder = vx_make<vx_TIFFJPEGTileDecoder>(c.geometry);

        // A fresh container, and one prepared as the pyramid loader does (tile size, cropped).
        for (const bool prepared : {false, true})
        {
            SCOPED_TRACE(prepared ? "prepared container" : "fresh container");
            auto container = vx_createImageContainer();
            ImageSize visible = c.visible;
            ImageSize loaderCrop;
            if (prepared)
            {
                if (!c.geometry.visibleSize(c.position, c.level, loaderCrop))
                    continue;
                ASSERT_TRUE(container->create(PF_RGB, 256, 256, false));
                ASSERT_TRUE(container->crop(loaderCrop.width, loaderCrop.height));
                // An inner tile's container is not cropped: a smaller picture fills its
                // top-left part, the rest is cleared.
                visible = {std::max(visible.width, loaderCrop.width),
                           std::max(visible.height, loaderCrop.height)};
            }
            ASSERT_TRUE(decodeBytes(*decoder, c.position, c.level, bytes, container.get()));
            EXPECT_EQ(container->getType(), PF_RGB);
            ASSERT_EQ(container->getWidth(), visible.width);
            ASSERT_EQ(container->getHeight(), visible.height);
            const auto pixels = jpegtest::packed(*container);
            const int w = std::min(visible.width, c.picture.width);
            const int h = std::min(visible.height, c.picture.height);
            EXPECT_EQ(jpegtest::topLeft(pixels, visible.width, 3, w, h),
                      jpegtest::topLeft(expected.pixels, c.picture.width, 3, w, h));
            size_t nonZeroOutside = 0;
            for (int y = 0; y < visible.height; ++y)
                for (int x = 0; x < visible.width * 3; ++x)
                    if (x >= w * 3 || y >= h)
                        nonZeroOutside += pixels[static_cast<size_t>(y) * visible.width * 3 + x];
            EXPECT_EQ(nonZeroOutside, 0u);
        }
    }
}

TEST(JPEGTileDecoder, FailsCleanlyOnBadTiles)
{
    const auto good = jpegtest::encode({256, 256, Mode::YCbCr420});
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool nullBytes;
        int32_t lengthDelta; // added to the byte count
        bool nullContainer;
        const char* message;
        bool allocates = false;
    };
    const Case cases[] = {
        {"no bytes", {}, true, 0, false, "Unable to open JPEG memory stream\n"},
        {"negative length", good, false, -static_cast<int32_t>(good.size()) - 1, false,
         "Unable to open JPEG memory stream\n"},
        {"zero bytes", good, false, -static_cast<int32_t>(good.size()), false, ""},
        {"no container", good, false, 0, true, ""},
        {"picture larger than the tile", jpegtest::encode({257, 256, Mode::YCbCr420}), false, 0,
         false, ""},
        {"header claims 65000 x 65000", jpegtest::withClaimedSize(good, 65000, 65000), false, 0,
         false, ""},
        {"not a JPEG", std::vector<uint8_t>(500, 0x42), false, 0, false, ""},
        {"picture smaller than the edge tile's real size",
         jpegtest::encode({100, 100, Mode::YCbCr420}), false, 0, false, "", true},
    };
    auto decoder = vx_make<vx_TIFFJPEGTileDecoder>(slideGeometry());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto container = vx_createImageContainer();
        testing::internal::CaptureStderr();
        const bool ok = decoder->decode({3, 2}, 0, c.nullBytes ? nullptr : c.bytes.data(),
                                        static_cast<int32_t>(c.bytes.size()) + c.lengthDelta,
                                        c.nullContainer ? nullptr : container.get());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_FALSE(ok);
        if (!c.allocates)
            EXPECT_FALSE(container->isAllocated()) << "nothing allocated for a refused picture";
    }
}

TEST(JPEGTileDecoder, TruncatedTileDecodesWithTheLibraryWarning)
{
    const auto whole = jpegtest::encode({256, 256, Mode::YCbCr420});
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + whole.size() / 2);
    const auto expected = jpegtest::reference(cut, JCS_RGB);
    auto decoder = vx_make<vx_TIFFJPEGTileDecoder>(slideGeometry());
    auto container = vx_createImageContainer();
    testing::internal::CaptureStderr();
    const bool ok = decodeBytes(*decoder, {3, 0}, 0, cut, container.get());
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok);
    EXPECT_NE(messages.find("Premature end of JPEG file"), std::string::npos) << messages;
    EXPECT_EQ(jpegtest::packed(*container), jpegtest::topLeft(expected.pixels, 256, 3, 232, 256));
}

// One decoder object, several threads, different tiles: nothing may be shared between calls.
TEST(JPEGTileDecoder, OneDecoderServesSeveralThreads)
{
    constexpr int kinds = 4;
    std::vector<uint8_t> tiles[kinds];
    std::vector<uint8_t> expected[kinds];
    for (int k = 0; k < kinds; ++k)
    {
        tiles[k] = jpegtest::encode({256, 256, k % 2 ? Mode::RgbIds : Mode::YCbCr420, k % 3, k == 3,
                                     85, static_cast<uint32_t>(k + 10)});
        expected[k] = jpegtest::reference(tiles[k], JCS_RGB).pixels;
    }
    auto decoder = vx_make<vx_TIFFJPEGTileDecoder>(slideGeometry());
    std::atomic<int> mismatches {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                auto container = vx_createImageContainer();
                for (int i = 0; i < 12; ++i)
                {
                    const int k = (t + i) % kinds;
                    if (!decodeBytes(*decoder, {0, 0}, 0, tiles[k], container.get()) ||
                        jpegtest::packed(*container) != expected[k])
                        ++mismatches;
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
