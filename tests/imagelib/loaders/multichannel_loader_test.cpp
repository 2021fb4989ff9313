// Three grayscale channel files merged into one colour loader: pixels against the channel
// pictures, the channel-file tests and their messages, and refused or failing channels.

#include "core/vx_file_stream.h"
#include "core/vx_image_container.h"
#include "fixture_slides.h"
#include "loaders/flat_tiff_loader.h"
#include "loaders/multichannel_loader.h"
#include "paths.h"

#include <gtest/gtest.h>
#include <optional>

using namespace corvane::test;

namespace
{
// An uncompressed gray strip TIFF of exactly these pixels.
std::filesystem::path writeGrayTiff(const std::filesystem::path& folder, const std::string& name,
                                    const Picture& picture)
{
    // The directory describes an untiled strip image: the picture's width, height and bit depth,
    // no compression, photometric 1, one sample per pixel and 16 rows per strip. Each block pushed
    // below becomes one strip, in order.
    TiffDirectory dir;
    dir.tiled = false;
    dir.add(TiffEntry::longs(kImageWidth, {uint64_t(picture.width)}))
        .add(TiffEntry::longs(kImageLength, {uint64_t(picture.height)}))
        .add(TiffEntry::shorts(kBitsPerSample, {uint64_t(picture.bitsPerSample)}))
        .add(TiffEntry::shorts(kCompression, {1}))
        .add(TiffEntry::shorts(kPhotometric, {1}))
        .add(TiffEntry::shorts(kSamplesPerPixel, {1}))
        .add(TiffEntry::longs(kRowsPerStrip, {16}));
    // Each strip holds 16 rows, and the last strip takes whatever remains. For example, 1100 rows
    // give 68 full strips (1088 rows) and one final strip of 12 rows.
    for (int y = 0; y < picture.height; y += 16)
        dir.blocks.push_back(picture.crop(0, y, picture.width, std::min(16, picture.height - y))
                                 .fileOrderBytes(false));
    const auto path = folder / name;
    writeTiff({dir}, {}).save(path);
    return path;
}

// Returns null when the file cannot be opened as a stream. Callers assert on the result, so either
// this failure or a refused loader stops the test.
vx_ptr<vx_tileloader_base> openFlat(const std::filesystem::path& path)
{
    vx_ptr<vx_stream> stream;
    if (vx_openFileStream(path.c_str(), stream) != VX_OK)
        return nullptr;
    return vx_openFlatTiffLoader(stream);
}

// Reads one sample from the interleaved rows of the container, at element x * channels + channel
// of row y. It takes the 16-bit view when the container holds 16 bits per channel and the 8-bit
// view otherwise. For example, in an RGB tile, x 17 and channel 2 give element 53.
uint32_t containerSample(imageContainer& container, int x, int y, int channel)
{
    const ContainerLock pin(&container);
    const int channels = container.getChannels();
    if (container.getBitsPerChannel() == 16)
        return pin.image16().row(y)[x * channels + channel];
    return pin.image8().row(y)[x * channels + channel];
}

// `kind` is the pixel kind of each channel picture; `merged` is the format the merged loader must
// report and deliver.
struct MergeCase
{
    const char* name;
    PixelKind kind;
    int32_t merged;
};

class MultiChannelMerge : public ::testing::TestWithParam<MergeCase>
{
};

TEST_P(MultiChannelMerge, TilesInterleaveTheRedGreenAndBlueFiles)
{
    const MergeCase& c = GetParam();
    const auto folder = scratchDir(std::string("merge_") + c.name);
    // 1300 x 1100 has a reduced level; each channel has its own picture.
    Picture pictures[3];
    vx_ptr<vx_tileloader_base> channels[3];
    // Sums the three file sizes, because the merged loader must report that sum as its file size.
    int64_t sizes = 0;
    for (int i = 0; i < 3; ++i)
    {
        // The seeds 11, 18 and 25 give each channel its own pixels, so a swapped or repeated
        // channel shows up as a mismatch.
        pictures[i] = syntheticPicture(1300, 1100, c.kind, 11 + 7 * i);
        const auto path =
            writeGrayTiff(folder, "channel" + std::to_string(i) + ".tif", pictures[i]);
        channels[i] = openFlat(path);
        ASSERT_TRUE(channels[i]);
        sizes += int64_t(std::filesystem::file_size(path));
    }
    const auto merged =
        vx_createMultiChannelLoader(channels[0].get(), channels[1].get(), channels[2].get());
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->getPixelFormat(0, 0), c.merged);
    EXPECT_EQ(merged->getPixelFormat(1, 0), c.merged);
    EXPECT_EQ(merged->getFileSize(), sizes);
    // The geometry is checked against the first channel's loader; all three files have the same
    // size, so any channel would give the same answer.
    EXPECT_EQ(merged->getLevelSizes(0), channels[0]->getLevelSizes(0));
    EXPECT_EQ(merged->getTileGrid(1, 0), channels[0]->getTileGrid(1, 0));
    EXPECT_EQ(merged->getTileCount(0), channels[0]->getTileCount(0));
    EXPECT_EQ(merged->getImageCount(), 1);
    EXPECT_EQ(merged->getFormatKind(), 0);

    // Level 0 against the pictures themselves, the edge tile included.
    const auto tile = vx_createImageContainer();
    ASSERT_TRUE(merged->loadTile(5, 4, 0, 0, tile.get(), c.merged));
    ASSERT_EQ(tile->getType(), c.merged);
    // Column 5, row 4 of a 256-pixel grid starts at (1280, 1024), so this edge tile is only 20 ×
    // 76 pixels.
    ASSERT_EQ(tile->getWidth(), 1300 - 1280);
    ASSERT_EQ(tile->getHeight(), 1100 - 1024);
    // Checks every 5th row and every 3rd column of the tile, and all three channels at each point.
    for (int y = 0; y < tile->getHeight(); y += 5)
        for (int x = 0; x < tile->getWidth(); x += 3)
            for (int channel = 0; channel < 3; ++channel)
                ASSERT_EQ(containerSample(*tile, x, y, channel),
                          pictures[channel].sample(1280 + x, 1024 + y, 0))
                    << "channel " << channel << " at " << x << "," << y;

    // A reduced level against what each channel loader makes of it.
    ASSERT_TRUE(merged->loadTile(1, 1, 1, 0, tile.get(), c.merged));
    // At the reduced level, the expected pixels come from each channel loader's own tile at the
    // same position. Channel c of the merged tile must equal that single-channel plane.
    for (int channel = 0; channel < 3; ++channel)
    {
        const auto plane = vx_createImageContainer();
        ASSERT_TRUE(channels[channel]->loadTile(1, 1, 1, 0, plane.get(),
                                                channels[channel]->getPixelFormat(0, 0)));
        ASSERT_EQ(plane->getWidth(), tile->getWidth());
        for (int y = 0; y < plane->getHeight(); y += 7)
            for (int x = 0; x < plane->getWidth(); x += 7)
                ASSERT_EQ(containerSample(*tile, x, y, channel), containerSample(*plane, x, y, 0));
    }
}

// 8-bit gray channels must merge into PF_RGB, and 16-bit gray channels into PF_RGB48.
INSTANTIATE_TEST_SUITE_P(Depths, MultiChannelMerge,
                         ::testing::Values(MergeCase {"gray8", PixelKind::Gray8, PF_RGB},
                                           MergeCase {"gray16", PixelKind::Gray16, PF_RGB48}),
                         [](const auto& info) { return std::string(info.param.name); });

// A loader that reports what it is told and hands out flat tiles of one value.
class FakeChannel : public vx_tileloader_base
{
public:
    int32_t format = PF_GRAY;
    ImageSize size {1000, 700};
    ImageSize tile {256, 256};
    // Kept apart from `tile` so a test can make loadTile produce a size other than the one the
    // loader reports.
    ImageSize delivered {256, 256}; // what loadTile makes
    uint8_t value = 0;
    bool fails = false;
    // With the default of 100, three fakes sum to the 300 checked in the creation test.
    int64_t fileSize = 100;

    int32_t getPixelFormat(int32_t, int32_t) override { return format; }
    // Only level 0 exists; any other level reports an empty size.
    ImageSize getLevelSize(int32_t level, int32_t) override
    {
        return level == 0 ? size : ImageSize {};
    }
    ImageSize getTileSize(int32_t) override { return tile; }
    ImageSize getTileGrid(int32_t level, int32_t) override
    {
        // The grid is a fixed 4 × 3 at level 0, whatever `size` says.
        return level == 0 ? ImageSize {4, 3} : ImageSize {};
    }
    int64_t getFileSize() override { return fileSize; }
    bool loadTile(int32_t, int32_t, int32_t, int32_t, imageContainer* container,
                  int32_t requested) override
    {
        // Fails when `fails` is set or the container cannot be created. Otherwise it makes a
        // `delivered`-sized tile in the fake's own format, fills it with `value`, and converts it
        // to the requested format.
        if (fails || !container->create(format, delivered.width, delivered.height, false))
            return false;
        container->fill(value);
        return container->convertTo(requested);
    }
};

vx_ptr<FakeChannel> fake(int32_t format = PF_GRAY, ImageSize size = {1000, 700},
                         ImageSize tile = {256, 256})
{
    auto channel = vx_make<FakeChannel>();
    channel->format = format;
    channel->size = size;
    channel->tile = tile;
    return channel;
}

// `reference` is the file already accepted; `candidate` is the file under test.
struct ChannelTestCase
{
    const char* name;
    vx_ptr<FakeChannel> candidate; // null: the red file itself
    vx_ptr<FakeChannel> reference;
    const char* message; // empty when the file passes
};

TEST(MultiChannelLoader, ChannelFileTestsGiveTheirMessages)
{
    // With a null candidate, the reference is tested as the red file, which must be gray. With a
    // candidate, its format, size and tile size are compared with the reference, and each mismatch
    // has its own message.
    const ChannelTestCase cases[] = {
        {"red_gray8", nullptr, fake(), ""},
        {"red_gray16", nullptr, fake(PF_GRAY16), ""},
        {"red_colour", nullptr, fake(PF_RGB),
         "Only grayscale images are supported for this operation."},
        {"green_beside_colour_red", fake(), fake(PF_RGB),
         "Only grayscale images are supported for this operation."},
        {"green_matching", fake(), fake(), ""},
        {"green_16_bit_beside_8", fake(PF_GRAY16), fake(),
         "File contains different image format from previous file."},
        {"green_other_size", fake(PF_GRAY, {1000, 701}), fake(),
         "File is not the same size as previous file."},
        {"blue_other_tile_size", fake(PF_GRAY, {1000, 700}, {240, 240}), fake(),
         "File does not have the same tile size as previous file."},
    };
    for (const auto& c : cases)
    {
        // The message is preset so the test can show that a passing file leaves it unchanged.
        std::string message = "untouched";
        const bool passed = testChannelFile(c.candidate.get(), c.reference.get(), &message);
        // A case passes exactly when it expects no message.
        EXPECT_EQ(passed, *c.message == 0) << c.name;
        if (*c.message)
            EXPECT_EQ(message, c.message) << c.name;
        else
            EXPECT_EQ(message, "untouched") << c.name;
    }
    // Two null loaders fail, even when no message pointer is given.
    EXPECT_FALSE(testChannelFile(nullptr, nullptr));
}

TEST(MultiChannelLoader, CreationNeedsThreeChannelsAndAGrayRed)
{
    const auto gray = fake();
    // A missing green or blue channel refuses creation, as does a missing red one.
    EXPECT_FALSE(vx_createMultiChannelLoader(gray.get(), nullptr, gray.get()));
    EXPECT_FALSE(vx_createMultiChannelLoader(nullptr, gray.get(), gray.get()));
    const auto colour = fake(PF_RGB);
    // A colour red channel is refused.
    EXPECT_FALSE(vx_createMultiChannelLoader(colour.get(), gray.get(), gray.get()));
    const auto merged = vx_createMultiChannelLoader(gray.get(), gray.get(), gray.get());
    ASSERT_TRUE(merged);
    // The merge holds its channels.
    EXPECT_EQ(gray->useCount(), 4);
    // The same fake is used three times, so the size is 3 × 100.
    EXPECT_EQ(merged->getFileSize(), 300);
}

TEST(MultiChannelLoader, RedBecomesRedAndConversionsFollowTheRequest)
{
    const auto red = fake(), green = fake(), blue = fake();
    red->value = 250;
    green->value = 10;
    blue->value = 128;
    const auto merged = vx_createMultiChannelLoader(red.get(), green.get(), blue.get());
    ASSERT_TRUE(merged);
    const auto tile = vx_createImageContainer();
    ASSERT_TRUE(merged->loadTile(0, 0, 0, 0, tile.get(), PF_RGB));
    EXPECT_EQ(containerSample(*tile, 17, 9, 0), 250u);
    EXPECT_EQ(containerSample(*tile, 17, 9, 1), 10u);
    EXPECT_EQ(containerSample(*tile, 17, 9, 2), 128u);
    // Converting to BGR swaps the outer channels, so channel 0 now holds blue's 128.
    ASSERT_TRUE(merged->loadTile(0, 0, 0, 0, tile.get(), PF_BGR));
    EXPECT_EQ(tile->getType(), PF_BGR);
    EXPECT_EQ(containerSample(*tile, 17, 9, 0), 128u);
    // A format the colour tile cannot become is a failure, not a tile in the wrong format.
    EXPECT_FALSE(merged->loadTile(0, 0, 0, 0, tile.get(), PF_MULTI8));
}

TEST(MultiChannelLoader, AChannelThatFailsOrDiffersInSizeFailsTheTile)
{
    const auto red = fake(), green = fake(), blue = fake();
    const auto merged = vx_createMultiChannelLoader(red.get(), green.get(), blue.get());
    ASSERT_TRUE(merged);
    const auto tile = vx_createImageContainer();
    ASSERT_TRUE(merged->loadTile(0, 0, 0, 0, tile.get(), PF_RGB));
    // A failure in any one channel fails the whole merged tile.
    green->fails = true;
    EXPECT_FALSE(merged->loadTile(0, 0, 0, 0, tile.get(), PF_RGB));
    green->fails = false;
    // Blue now delivers a 100-wide tile beside 256-wide red and green tiles, so the sizes disagree
    // and the merge fails.
    blue->delivered = {100, 256};
    EXPECT_FALSE(merged->loadTile(0, 0, 0, 0, tile.get(), PF_RGB));
}

TEST(MultiChannelLoader, WithoutARedChannelOnlyDefaultsRemain)
{
    // Built directly with no channels, so every query below falls back to the loader's defaults.
    MultiChannelLoader* loader = new MultiChannelLoader(nullptr, nullptr, nullptr, PF_RGB);
    const vx_ptr<MultiChannelLoader> held(loader);
    EXPECT_EQ(held->getSubsampling(0), 5);
    EXPECT_EQ(held->getMagnification(0), 1.0);
    EXPECT_EQ(held->getTileCount(0), 0);
    EXPECT_EQ(held->getCompression(0), 0);
    EXPECT_TRUE(held->getLevelSizes(0).empty());
    EXPECT_EQ(held->getTileSize(0), ImageSize {});
    EXPECT_FALSE(held->hasTile(0, 0, 0, 0));
    EXPECT_EQ(held->getFileSize(), 0);
    const auto tile = vx_createImageContainer();
    EXPECT_FALSE(held->loadTile(0, 0, 0, 0, tile.get(), PF_RGB));
}
} // namespace
