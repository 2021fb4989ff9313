// Slides opened by URL: the loaders see the same file as from disk (every tile of every level
// decodes to the same pixels), and tile threads fetch in parallel instead of queueing behind the
// loader's lock for each round trip.

#include "../loaders/pyramid_test_support.h"
#include "core/vx_image_container.h"
#include "fixture_slides.h"
#include "loaders/slide_open.h"
#include "net/http_settings.h"
#include "net_test_support.h"
#include "paths.h"
#include "test_servers.h"

#include <gtest/gtest.h>
#include <thread>

using corvane::test::TestServer;

namespace
{
// Every level's tiles, and the associated pictures, decode alike from both loaders.
void expectSameSlide(vx_tileloader_base& local, vx_tileloader_base& remote)
{
    ASSERT_EQ(local.getImageCount(), remote.getImageCount());
    const auto sizes = local.getLevelSizes(0);
    ASSERT_EQ(sizes, remote.getLevelSizes(0));
    EXPECT_EQ(local.getDescription(), remote.getDescription());
    EXPECT_EQ(local.getFileSize(), remote.getFileSize());
    for (int level = 0; level < static_cast<int>(sizes.size()); ++level)
    {
        const ImageSize grid = local.getTileGrid(level, 0);
        const int format =
            local.getPixelFormat(level, 0) == PF_YCBCR ? PF_RGB : local.getPixelFormat(level, 0);
        for (int row = 0; row < grid.height; ++row)
            for (int column = 0; column < grid.width; ++column)
            {
                const auto expected = pyramid_test::loadPicture(local, column, row, level, format);
                const auto actual = pyramid_test::loadPicture(remote, column, row, level, format);
                ASSERT_TRUE(expected && actual)
                    << "tile " << column << "," << row << " level " << level;
                ASSERT_EQ(actual->data, expected->data)
                    << "tile " << column << "," << row << " level " << level;
            }
    }
    for (int associated : {ASSOCIATED_THUMBNAIL, ASSOCIATED_LABEL, ASSOCIATED_MACRO})
    {
        const auto expected = pyramid_test::loadPicture(local, 0, 0, associated, PF_RGB);
        const auto actual = pyramid_test::loadPicture(remote, 0, 0, associated, PF_RGB);
        ASSERT_EQ(expected.has_value(), actual.has_value()) << "associated " << associated;
        if (expected)
            EXPECT_EQ(actual->data, expected->data) << "associated " << associated;
    }
}
} // namespace

TEST(RemoteSlide, EveryTileThroughAUrlEqualsTheLocalFile)
{
    const auto folder = corvane::test::scratchDir("remote_slides");
    corvane::test::SvsOptions svs;
    svs.width = 1500;
    svs.height = 1100;
    svs.tileSize = 240;
    corvane::test::PyramidOptions lzw;
    lzw.name = "lzw.tif";
    lzw.compression = corvane::test::kCompressionLzw;
    lzw.predictor = 2;
    corvane::test::FlatOptions flat;
    const std::vector<std::string> names = {
        corvane::test::buildSvs(folder, svs).path.filename(),
        corvane::test::buildPyramid(folder, lzw).path.filename(),
        corvane::test::buildFlatTiff(folder, flat).path.filename()};
    std::string why;
    const auto server = TestServer::start("nginx", folder, {}, why);
    if (!server)
        GTEST_SKIP() << why;
    // Small blocks, so that tiles straddle them and the cache turns over.
    HttpSettings settings;
    settings.blockSize = 16 * 1024;
    settings.cacheBytes = 8 * settings.blockSize;
    const ScopedHttpSettings scoped(settings);
    for (const auto& name : names)
    {
        SCOPED_TRACE(name);
        const SlideOpenResult local = openSlideFile((folder / name).string());
        const SlideOpenResult remote = openSlideFile(server->url(name));
        ASSERT_TRUE(local.loader) << local.reason;
        ASSERT_TRUE(remote.loader) << remote.reason;
        EXPECT_EQ(remote.loaderName, local.loaderName);
        expectSameSlide(*local.loader, *remote.loader);
    }
}

TEST(RemoteSlide, TheRealScanThroughAUrlEqualsTheLocalFile)
{
    CORVANE_REQUIRE_SLIDE(path, "CMU-1-Small-Region.svs");
    std::string why;
    const auto server = TestServer::start("nginx", path.parent_path(), {}, why);
    if (!server)
        GTEST_SKIP() << why;
    const SlideOpenResult local = openSlideFile(path.string());
    const SlideOpenResult remote = openSlideFile(server->url(path.filename()));
    ASSERT_TRUE(remote.loader) << remote.reason;
    expectSameSlide(*local.loader, *remote.loader);
}

TEST(RemoteSlide, TileThreadsFetchInParallel)
{
    const auto folder = corvane::test::scratchDir("remote_parallel");
    corvane::test::SvsOptions svs;
    svs.width = 2048;
    svs.height = 2048;
    svs.downsamples = {1};
    const auto slide = corvane::test::buildSvs(folder, svs);
    std::string why;
    const auto server = TestServer::start("faults", folder, {}, why);
    ASSERT_TRUE(server) << why;
    // Blocks smaller than a tile: every tile is a request of its own, each held up 150 ms.
    HttpSettings settings;
    settings.blockSize = 4096;
    const ScopedHttpSettings scoped(settings);
    const SlideOpenResult remote = openSlideFile(server->url(slide.path.filename(), "delay:150"));
    ASSERT_TRUE(remote.loader) << remote.reason;
    server->resetStats();

    std::vector<std::thread> threads;
    std::atomic<int> failures {0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int column = 0; column < 8; ++column)
                    if (!pyramid_test::loadPicture(*remote.loader, column, t * 2, 0, PF_RGB))
                        ++failures;
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GE(server->stat("max_in_flight"), 3);
}

TEST(RemoteSlide, OpeningNamesTheServersReason)
{
    const auto folder = corvane::test::scratchDir("remote_reasons");
    std::string why;
    const auto server = TestServer::start("faults", folder, {}, why);
    ASSERT_TRUE(server) << why;
    const SlideOpenResult missing = openSlideFile(server->url("absent.svs", "plain"));
    EXPECT_FALSE(missing.loader);
    EXPECT_EQ(missing.reason, "the server answered 404 Not Found");
}
