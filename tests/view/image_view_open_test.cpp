// Opening real files of every kind the shared data folder holds: what opens shows its
// loader's pixels, a damaged tile is drawn as missing, and what cannot be shown fails cleanly.
#include "ImageView.h"
#include "loaders/slide_open.h"
#include "paths.h"
#include "view_test_support.h"

#include <gtest/gtest.h>

using namespace corvane::test;

namespace
{
// The outcome each shared file must show: opensAndMatches needs no failed tile and pixels equal to
// the loader's level-0 tiles, opensWithMissingTiles needs at least one failed tile, and refused
// needs openFile to return false with an error and no layer.
enum class Expect
{
    opensAndMatches,
    opensWithMissingTiles,
    refused,
    // An unknown codec may be refused when opening or when decoding; both are sound.
    refusedOrMissing
};
} // namespace

TEST(ImageViewOpen, SharedSlides)
{
    struct Row
    {
        const char* file;
        Expect expect;
    };
    const Row rows[] = {
        {"small.svs", Expect::opensAndMatches},
        {"boxes.tiff", Expect::opensAndMatches},
        {"unreadable.svs", Expect::opensWithMissingTiles},
        {"unopenable.tiff", Expect::refusedOrMissing},
        {"no-such-file.svs", Expect::refused},
    };
    // Without the shared data folder none of the rows can be checked, so the whole test is skipped
    // rather than failed.
    if (sharedDataDir().empty())
        GTEST_SKIP() << "real slides not available";
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.file);
        const std::string path = (sharedDataDir() / row.file).string();
        ImageView view;
        const bool opened = view.openFile(juce::String(path), 0, {100000, 100000});
        // A refusedOrMissing file that did open falls through to the tile checks below, where at
        // least one failed tile is then required.
        if (row.expect == Expect::refused || (row.expect == Expect::refusedOrMissing && !opened))
        {
            EXPECT_FALSE(opened);
            EXPECT_TRUE(view.getLastError().isNotEmpty());
            EXPECT_FALSE(view.getLayer());
            paintArea(view, {0, 0, 50, 50}); // a view without an image paints white
            continue;
        }
        ASSERT_TRUE(opened) << view.getLastError();
        view.startDecoding(true);
        const auto origin = view.imageOrigin();
        const ImageSize size = view.imageSize();
        const juce::Rectangle<int> area(origin.x, origin.y, size.width, size.height);
        ASSERT_TRUE(settle(view, area));
        bool anyFailed = false;
        for (const auto& [key, entry] : view.getTiles())
            anyFailed = anyFailed || entry.failed;
        // True for every row but opensAndMatches, so a file expected to have missing tiles passes
        // only if some tile failed, and a matching file only if none did.
        EXPECT_EQ(anyFailed, row.expect != Expect::opensAndMatches);
        if (row.expect != Expect::opensAndMatches)
            continue;
        // The loader's own level-0 tiles are the reference.
        const SlideOpenResult loader = openSlideFile(path);
        ASSERT_TRUE(loader.loader);
        vx_ptr<imageContainer> shown = vx_createImageContainer();
        ASSERT_TRUE(view.renderRegionToContainer({0, 0, size.width, size.height}, shown.get()));
        const Picture picture = pictureOfBgr(shown.get());
        // Tile (c, r) starts at c * tile.width, r * tile.height in the view's picture; the inner
        // loops use each container's own size, so a smaller tile at the right or bottom edge is
        // compared only over the pixels it has.
        const ImageSize tile = loader.loader->getTileSize(0);
        const ImageSize grid = loader.loader->getTileGrid(0, 0);
        for (int r = 0; r < grid.height; ++r)
            for (int c = 0; c < grid.width; ++c)
            {
                vx_ptr<imageContainer> pixels = vx_createImageContainer();
                ASSERT_TRUE(loader.loader->loadTile(c, r, 0, 0, pixels.get(), PF_RGB));
                // The loader is asked for PF_RGB, so each pixel is three bytes and rows are
                // lock.stride() bytes apart.
                const ContainerLock lock(pixels.get());
                for (int y = 0; y < pixels->getHeight(); ++y)
                    for (int x = 0; x < pixels->getWidth(); ++x)
                        for (int k = 0; k < 3; ++k)
                            ASSERT_EQ(picture.sample(c * tile.width + x, r * tile.height + y, k),
                                      lock.data()[y * lock.stride() + x * 3 + k])
                                << "tile " << c << ", " << r << " pixel " << x << ", " << y;
            }
    }
}
