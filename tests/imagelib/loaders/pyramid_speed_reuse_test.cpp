// The shortcuts of the JPEG tile path: a tile thread's one container is reshaped without being
// cleared, decoded rows pass through a strip buffer (libjpeg-turbo writes aligned rows past the
// cache), and a tile's whole stream is handed to libjpeg in one block. None may change a pixel:
// every tile must equal plain libjpeg's decode of the same stored bytes, whatever the container
// held before.

#include "core/vx_file_stream.h"
#include "core/vx_memory_stream.h"
#include "decode/vx_jpeg_loader.h"
#include "fixture_slides.h"
#include "pyramid_test_support.h"
#include "test_files.h"

#include <functional>
#include <gtest/gtest.h>

using namespace corvane::test;
using namespace pyramid_test;

namespace
{
// 600 x 400 in 128-pixel tiles: 5 x 4, the last column 88 wide, the last row 16 high.
FixtureSlide jpegPyramid(const std::string& folder, PixelKind pixels = PixelKind::Rgb8)
{
    PyramidOptions o;
    o.compression = kCompressionJpeg;
    o.jpeg.quality = 90;
    o.downsamples = {1};
    o.pixels = pixels;
    return buildPyramid(scratchDir(folder), o);
}

// Stores `bytes` at the end of the file as tile `index` of level 0.
void replaceTile(FixtureSlide& slide, size_t index, const std::vector<uint8_t>& bytes)
{
    const uint64_t at = slide.file.bytes.size();
    slide.file.bytes.insert(slide.file.bytes.end(), bytes.begin(), bytes.end());
    setEntryValue(slide.file, 0, kTileOffsets, index, at);
    setEntryValue(slide.file, 0, kTileByteCounts, index, bytes.size());
}

Picture noise(int width, int height, uint32_t seed)
{
    Picture p(width, height, 3, 8);
    for (auto& sample : p.data)
    {
        seed = seed * 1103515245u + 12345u;
        sample = uint8_t(seed >> 23);
    }
    return p;
}

Picture decodeWithLoader(vx_stream* stream)
{
    vx_ptr<vx_JPEGLoader> loader;
    auto container = vx_createImageContainer();
    if (!vx_createJPEGLoader(stream, loader) || !loader->decodeTo(container.get(), PF_RGB))
        return {};
    return pictureOf(*container);
}
} // namespace

TEST(PyramidSpeed, AReusedContainerGetsEveryTileExactlyWhateverItHeld)
{
    const auto slide = jpegPyramid("pyramid-speed-reuse");
    const auto loader = openPyramid(slide.path);
    ASSERT_TRUE(loader);

    struct Case
    {
        const char* name;
        std::function<void(imageContainer&)> prepare;
    };
    const Case cases[] = {
        {"fresh", [](imageContainer&) {}},
        {"same shape, filled",
         [](imageContainer& c)
         {
             c.create(PF_RGB, 128, 128, false);
             c.fill(0xAB);
         }},
        {"same shape, cropped by an edge tile",
         [](imageContainer& c)
         {
             c.create(PF_RGB, 128, 128, false);
             c.fill(0x37);
             c.crop(10, 7);
         }},
        {"gray of the tile size",
         [](imageContainer& c)
         {
             c.create(PF_GRAY, 128, 128, false);
             c.fill(0xFF);
         }},
        {"larger red-green-blue",
         [](imageContainer& c)
         {
             c.create(PF_RGB, 300, 200, false);
             c.fill(0x11);
         }},
        {"packed rows of the tile size",
         [](imageContainer& c)
         {
             c.create(PF_RGB, 128, 128, true);
             c.fill(0x5A);
         }},
    };
    // Interior, right edge, interior, corner, bottom edge, interior: each tile follows one of
    // another shape.
    const std::pair<int, int> order[] = {{1, 1}, {4, 1}, {2, 1}, {4, 3}, {0, 3}, {0, 0}};
    for (const auto& c : cases)
    {
        auto container = vx_createImageContainer();
        c.prepare(*container);
        for (const auto& [column, row] : order)
        {
            ASSERT_TRUE(loader->loadTile(column, row, 0, 0, container.get(), PF_RGB))
                << c.name << " tile " << column << "," << row;
            const Picture expected = slide.referenceJpegTile(0, column, row);
            EXPECT_EQ(container->getType(), PF_RGB) << c.name;
            const auto d = comparePictures(pictureOf(*container), expected);
            EXPECT_TRUE(d.sameShape && d.maxAbs == 0)
                << c.name << " tile " << column << "," << row << ": " << d;
        }
    }
}

TEST(PyramidSpeed, ALockedContainerIsNeitherReshapedNorWritten)
{
    const auto slide = jpegPyramid("pyramid-speed-locked");
    const auto loader = openPyramid(slide.path);
    ASSERT_TRUE(loader);
    auto container = vx_createImageContainer();
    ASSERT_TRUE(loader->loadTile(1, 1, 0, 0, container.get(), PF_RGB));
    const Picture before = pictureOf(*container);
    {
        const ContainerLock pin(container.get());
        EXPECT_FALSE(loader->loadTile(2, 2, 0, 0, container.get(), PF_RGB));
    }
    const auto d = comparePictures(pictureOf(*container), before);
    EXPECT_TRUE(d.sameShape && d.maxAbs == 0) << d;
}

// Streams longer than one source block (256 KB) are refilled; the end of a cut stream still
// gets libjpeg's fake end marker. Both from memory and from a file.
TEST(PyramidSpeed, StreamsOfSeveralBlocksDecodeLikeLibjpeg)
{
    JpegOptions o;
    o.quality = 100;
    o.sampling = JpegSampling::S444;
    const auto whole = encodeJpeg(noise(1024, 640, 7), o);
    ASSERT_GT(whole.size(), size_t {3} << 18) << "the picture must span several blocks";
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + whole.size() * 3 / 5);
    const auto folder = scratchDir("pyramid-speed-blocks");

    for (const auto* bytes : {&whole, &cut})
    {
        const Picture expected = decodeJpeg(*bytes);
        ASSERT_FALSE(expected.empty());

        vx_ptr<vx_stream> memory;
        ASSERT_EQ(vx_createMemoryStream(std::span<const uint8_t>(*bytes), memory), VX_OK);
        const auto fromMemory = comparePictures(decodeWithLoader(memory.get()), expected);
        EXPECT_TRUE(fromMemory.sameShape && fromMemory.maxAbs == 0)
            << bytes->size() << " bytes from memory: " << fromMemory;

        const auto path = folder / "picture.jpg";
        writeFileBytes(path, *bytes);
        vx_ptr<vx_stream> file;
        ASSERT_EQ(vx_openFileStream(path.c_str(), file), VX_OK);
        const auto fromFile = comparePictures(decodeWithLoader(file.get()), expected);
        EXPECT_TRUE(fromFile.sameShape && fromFile.maxAbs == 0)
            << bytes->size() << " bytes from a file: " << fromFile;
    }
}

// A reused container is not cleared before decoding: a stored picture smaller than the tile must
// still come back as the picture in the top-left corner and zeros elsewhere, with nothing left of
// the tile decoded before it; one that cannot cover an edge tile's real size fails.
TEST(PyramidSpeed, APictureSmallerThanTheTileLeavesNothingOfThePreviousTile)
{
    struct Case
    {
        const char* name;
        PixelKind pixels;
        int column, row;   // 128 x 128 inside, 88 wide in column 4, 16 high in row 3
        int width, height; // of the stored picture
        bool loads;
        ImageSize visible; // when it loads
    };
    const Case cases[] = {
        {"interior, 100 x 100", PixelKind::Rgb8, 1, 1, 100, 100, true, {128, 128}},
        {"interior, full width, 127 high", PixelKind::Rgb8, 2, 1, 128, 127, true, {128, 128}},
        {"corner, 100 x 100 covers 88 x 16", PixelKind::Rgb8, 4, 3, 100, 100, true, {88, 16}},
        {"last column, 100 high cannot cover 128", PixelKind::Rgb8, 4, 1, 100, 100, false, {}},
        {"gray interior, 100 x 100", PixelKind::Gray8, 1, 1, 100, 100, true, {128, 128}},
    };
    for (const auto& c : cases)
    {
        auto slide = jpegPyramid("pyramid-speed-small", c.pixels);
        JpegOptions o;
        o.quality = 90;
        const auto stored = encodeJpeg(syntheticPicture(c.width, c.height, c.pixels, 3), o);
        replaceTile(slide, size_t(c.row) * 5 + size_t(c.column), stored);
        slide.save();
        const auto loader = openPyramid(slide.path);
        ASSERT_TRUE(loader) << c.name;
        const int format = c.pixels == PixelKind::Gray8 ? PF_GRAY : PF_RGB;
        auto container = vx_createImageContainer();
        ASSERT_TRUE(loader->loadTile(0, 0, 0, 0, container.get(), format)) << c.name;
        testing::internal::CaptureStderr();
        const bool loaded = loader->loadTile(c.column, c.row, 0, 0, container.get(), format);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(loaded, c.loads) << c.name;
        if (!loaded)
            continue;
        const Picture picture = decodeJpeg(stored);
        Picture expected(c.visible.width, c.visible.height, picture.channels, 8);
        for (int y = 0; y < std::min(c.visible.height, picture.height); ++y)
            for (int x = 0; x < std::min(c.visible.width, picture.width); ++x)
                for (int k = 0; k < picture.channels; ++k)
                    expected.setSample(x, y, k, picture.sample(x, y, k));
        const auto d = comparePictures(pictureOf(*container), expected);
        EXPECT_TRUE(d.sameShape && d.maxAbs == 0) << c.name << ": " << d;
    }
}
