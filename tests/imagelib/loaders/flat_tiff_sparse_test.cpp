// Large flat TIFFs written as a header and strip tables over a sparse file: the level plan of
// big images, and the memory one coarse tile costs.

#include "core/vx_file_stream.h"
#include "core/vx_image_container.h"
#include "loaders/flat_tiff_loader.h"
#include "paths.h"
#include "write/vx_svs_saver.h"

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvane::test;

namespace
{
void put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

// A little-endian classic TIFF of 8-bit gray (1 sample) or RGB (3 samples) in strips of
// rowsPerStrip rows, pixel data all zero and never written (a hole in the file).
std::filesystem::path writeSparseFlatTiff(const std::filesystem::path& folder, int width,
                                          int height, int samples, int rowsPerStrip)
{
    const uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    const uint64_t rowBytes = uint64_t(width) * samples;
    const uint32_t entries = 10;
    const size_t ifd = 8;
    const size_t bits = ifd + 2 + entries * 12 + 4;
    const size_t offsets = bits + 8;
    const size_t counts = offsets + 4 * strips;
    const uint64_t data = (counts + 4 * strips + 4095) / 4096 * 4096;
    std::vector<uint8_t> head(counts + 4 * strips, 0);
    std::memcpy(head.data(), "II*\0", 4);
    put32(head, 4, ifd);
    put16(head, ifd, entries);
    size_t at = ifd + 2;
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value)
    {
        put16(head, at, tag);
        put16(head, at + 2, type);
        put32(head, at + 4, count);
        if (type == 3 && count == 1)
            put16(head, at + 8, value);
        else
            put32(head, at + 8, value);
        at += 12;
    };
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, samples, samples == 1 ? 8 : uint32_t(bits));
    entry(259, 3, 1, 1);
    entry(262, 3, 1, samples == 1 ? 1 : 2);
    entry(273, 4, strips, uint32_t(offsets));
    entry(277, 3, 1, samples);
    entry(278, 4, 1, rowsPerStrip);
    entry(279, 4, strips, uint32_t(counts));
    entry(284, 3, 1, 1);
    for (int i = 0; i < 3; ++i)
        put16(head, bits + 2 * i, 8);
    for (uint32_t s = 0; s < strips; ++s)
    {
        const uint64_t rows = std::min<uint64_t>(rowsPerStrip, height - uint64_t(s) * rowsPerStrip);
        put32(head, offsets + 4 * s, uint32_t(data + uint64_t(s) * rowsPerStrip * rowBytes));
        put32(head, counts + 4 * s, uint32_t(rows * rowBytes));
    }
    const auto path = folder / ("sparse_" + std::to_string(width) + "x" + std::to_string(height) +
                                "_" + std::to_string(samples) + ".tif");
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, head.data(), head.size()), ssize_t(head.size()));
    EXPECT_EQ(::ftruncate(fd, off_t(data + uint64_t(height) * rowBytes)), 0);
    ::close(fd);
    return path;
}

vx_ptr<TIFFVirtualTileLoader> openFlat(const std::filesystem::path& path)
{
    vx_ptr<vx_stream> stream;
    if (vx_openFileStream(path.c_str(), stream) != VX_OK)
        return nullptr;
    return vx_openFlatTiffLoader(stream);
}

struct LevelPlanCase
{
    const char* name;
    int width, height, samples;
    std::vector<std::pair<ImageSize, ImageSize>> levels; // size, grid
    int64_t tileCount;
};

class FlatLevelPlan : public ::testing::TestWithParam<LevelPlanCase>
{
};

TEST_P(FlatLevelPlan, LevelsStopOnceFourColumnsOrRowsRemain)
{
    const auto& c = GetParam();
    const auto path = writeSparseFlatTiff(scratchDir(c.name), c.width, c.height, c.samples, 16);
    const auto loader = openFlat(path);
    ASSERT_TRUE(loader);
    std::vector<ImageSize> sizes;
    for (const auto& level : c.levels)
        sizes.push_back(level.first);
    EXPECT_EQ(loader->getLevelSizes(0), sizes);
    for (size_t i = 0; i < c.levels.size(); ++i)
    {
        EXPECT_EQ(loader->getLevelSize(int(i), 0), c.levels[i].first) << "level " << i;
        EXPECT_EQ(loader->getTileGrid(int(i), 0), c.levels[i].second) << "level " << i;
    }
    EXPECT_EQ(loader->getTileGrid(int(c.levels.size()), 0), (ImageSize {}));
    EXPECT_EQ(loader->getTileCount(0), c.tileCount);
    EXPECT_EQ(loader->getPixelFormat(0, 0), c.samples == 1 ? PF_GRAY : PF_RGB);
}

const LevelPlanCase levelPlanCases[] = {
    {"gray_1000x700", 1000, 700, 1, {{{1000, 700}, {4, 3}}}, 12},
    {"rgb_5000x4000", 5000, 4000, 3, {{{5000, 4000}, {20, 16}}, {{1250, 1000}, {5, 4}}}, 340},
    {"gray_20000",
     20000,
     20000,
     1,
     {{{20000, 20000}, {79, 79}},
      {{5000, 5000}, {20, 20}},
      {{1250, 1250}, {5, 5}},
      {{312, 312}, {2, 2}}},
     6241 + 400 + 25 + 4},
    {"tall_1025x100000",
     1025,
     100000,
     1,
     {{{1025, 100000}, {5, 391}}, {{256, 25000}, {1, 98}}},
     5 * 391 + 98},
    {"gray_1024_square", 1024, 1024, 1, {{{1024, 1024}, {4, 4}}}, 16},
};

INSTANTIATE_TEST_SUITE_P(Sizes, FlatLevelPlan, ::testing::ValuesIn(levelPlanCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs `work` in a child process and returns how far the child's peak resident size rose above
// what it inherited, in KiB; -1 when the work failed. A fresh process keeps the measure free of
// whatever earlier tests in this process touched.
long peakGrowthKiB(const std::function<bool()>& work)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0)
    {
        rusage before {};
        getrusage(RUSAGE_SELF, &before);
        const bool ok = work();
        rusage after {};
        getrusage(RUSAGE_SELF, &after);
        const long growth = ok ? after.ru_maxrss - before.ru_maxrss : -1;
        (void) !::write(channel[1], &growth, sizeof growth);
        _exit(0);
    }
    ::close(channel[1]);
    long growth = -1;
    if (child < 0 || ::read(channel[0], &growth, sizeof growth) != ssize_t(sizeof growth))
        growth = -1;
    ::close(channel[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return growth;
}

// A 20000 × 20000 image: a tile of its coarsest level (scale 64) stands for a 16384 × 16384
// block, 256 MiB of gray pixels if held at once.
TEST(FlatTiffMemory, OpeningAndACoarseTileStaySmall)
{
    const auto path = writeSparseFlatTiff(scratchDir("memory"), 20000, 20000, 1, 16);
    const long openGrowth = peakGrowthKiB([&] { return bool(openFlat(path)); });
    ASSERT_GE(openGrowth, 0);
    EXPECT_LT(openGrowth, 8 * 1024) << "KiB to open";

    const long tileGrowth = peakGrowthKiB(
        [&]
        {
            const auto loader = openFlat(path);
            if (!loader || loader->getLevelSizes(0).size() != 4)
                return false;
            const auto container = vx_createImageContainer();
            for (const auto [column, row] : {std::pair {0, 0}, std::pair {1, 1}})
                if (!loader->loadTile(column, row, 3, 0, container.get(), PF_GRAY))
                    return false;
            // The last tile: 56 level pixels of black (the hole), then white past the image.
            const ContainerLock pin(container.get());
            return container->getWidth() == 56 && pin.data()[0] == 0 && pin.data()[55] == 0;
        });
    ASSERT_GE(tileGrowth, 0) << "the coarse tiles did not load";
    EXPECT_LT(tileGrowth, 64 * 1024) << "KiB for two coarse tiles";
}

TEST(FlatTiffMemory, ColourCoarseTilePastTheImageIsWhite)
{
    const auto path = writeSparseFlatTiff(scratchDir("memory_rgb"), 5000, 4000, 3, 7);
    const auto loader = openFlat(path);
    ASSERT_TRUE(loader);
    const auto container = vx_createImageContainer();
    ASSERT_TRUE(loader->loadTile(4, 3, 1, 0, container.get(), PF_RGB));
    // Source columns 4096..4999 hold black; the block runs on to 5119 in white.
    ASSERT_EQ(container->getWidth(), 1250 - 1024);
    ASSERT_EQ(container->getHeight(), 1000 - 768);
    container->uncrop();
    const ContainerLock pin(container.get());
    EXPECT_EQ(pin.data()[0], 0);
    EXPECT_EQ(pin.data()[3 * 200], 0);
    EXPECT_EQ(pin.data()[3 * 240], 255);
    EXPECT_EQ(pin.data()[255 * pin.stride()], 255); // rows past 4000 are white
}
} // namespace

namespace
{
// An 8000 x 8000 gray LZW file in 32-row strips as the export writes it: 64 MB decoded, more
// than the loader keeps of decoded strips. Rows hold their row number, so every row differs.
std::filesystem::path writeLzwFlatTiff(const std::filesystem::path& folder)
{
    const auto path = folder / "lzw.tif";
    vx_ptr<vx_stream> file;
    if (vx_createFileStream(path.c_str(), file) != VX_OK)
        return {};
    auto saver = vx_createSvsSaver(file);
    if (!saver->setCompression(5) || !saver->beginStripImage(8000, 8000, PF_GRAY, 32))
        return {};
    std::vector<uint8_t> rows(8000 * 32);
    for (int32_t strip = 0; strip < saver->stripCount(); ++strip)
    {
        std::vector<const uint8_t*> pointers;
        for (int32_t i = 0; i < 32; ++i)
        {
            std::memset(rows.data() + 8000 * i, (strip * 32 + i) & 0xFF, 8000);
            pointers.push_back(rows.data() + 8000 * i);
        }
        std::vector<uint8_t> encoded;
        if (!vx_svs_saver::encodeStrip(pointers, 8000, PF_GRAY, 5, encoded) ||
            !saver->writeEncodedStrip(strip, encoded))
            return {};
    }
    return saver->finish() ? path : std::filesystem::path();
}
} // namespace

// A coarse tile decodes every strip beneath it; only the loader's strip cache stays.
TEST(FlatTiffMemory, LzwStripsStayWithinTheCache)
{
    const auto path = writeLzwFlatTiff(scratchDir("memory_lzw"));
    ASSERT_FALSE(path.empty());
    const long growth = peakGrowthKiB(
        [&]
        {
            const auto loader = openFlat(path);
            if (!loader || loader->getLevelSizes(0).size() != 3)
                return false;
            const auto container = vx_createImageContainer();
            // Scale 16: the tile stands for the 4096 x 4096 block at (4096, 4096).
            if (!loader->loadTile(1, 1, 2, 0, container.get(), PF_GRAY) ||
                !loader->loadTile(0, 0, 0, 0, container.get(), PF_GRAY))
                return false;
            const ContainerLock pin(container.get());
            return pin.data()[0] == 0 && pin.data()[pin.stride() * 255] == 255;
        });
    ASSERT_GE(growth, 0) << "the tiles did not load";
    EXPECT_LT(growth, 64 * 1024) << "KiB for a coarse LZW tile";
}
