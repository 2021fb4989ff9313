// libFuzzer target: a whole TIFF file from memory through the directory reader and chain walk,
// the pyramid loader (first and last tile of level 0, first tile of the last level, stored and
// self-contained bytes, the associated pictures) and the flat strip loader (first and last
// virtual tile, and the smallest level).
//
// Size caps keep the time on our code: inputs above 1 MiB are skipped, and tiles or pictures
// claiming more pixels than the caps below are not decoded (their geometry is still read).

#include "core/vx_image_container.h"
#include "core/vx_memory_stream.h"
#include "core/vx_raw_tile.h"
#include "loaders/flat_tiff_loader.h"
#include "loaders/pyramid_loader.h"
#include "tiff/tiff_directory_chain.h"
#include "tiff/vx_svs_stream_read.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
constexpr size_t maxInput = size_t {1} << 20;
constexpr int64_t maxTilePixels = int64_t {512} * 512;
constexpr int64_t maxPicturePixels = int64_t {1} << 20;

vx_ptr<vx_stream> streamOver(const uint8_t* data, size_t size)
{
    vx_ptr<vx_stream> stream;
    if (vx_createMemoryStream(std::span<const uint8_t>(data, size), stream) != VX_OK)
        return nullptr;
    return stream;
}

// Largest untiled picture of the chain, in pixels: associated pictures are decoded only below
// the cap.
int64_t walkChain(const uint8_t* data, size_t size)
{
    const vx_ptr<vx_stream> stream = streamOver(data, size);
    if (!stream)
        return 0;
    const auto reader = vx_make<vx_svs_stream_read>(stream);
    TiffHeader header;
    if (!reader->readHeader(header))
        return 0;
    std::vector<vx_svs_ifdDir_read> directories;
    readDirectoryChain(*reader, header, directories);
    int64_t largest = 0;
    for (auto& dir : directories)
    {
        dir.derivePixelFormat(*reader);
        if (!dir.isTiled())
            largest = std::max(largest, int64_t {dir.getImageWidth()} * dir.getImageLength());
    }
    return largest;
}

int32_t requestedFormat(vx_tileloader_base& loader, int32_t level)
{
    const int32_t format = loader.getPixelFormat(level, 0);
    return format == PF_YCBCR || format == PF_NONE ? PF_RGB : format;
}

// Checks what every successful loadTile promises: the tile's real size, in the asked format.
void loadChecked(vx_tileloader_base& loader, int32_t column, int32_t row, int32_t level)
{
    const auto container = vx_createImageContainer();
    const int32_t format = requestedFormat(loader, level);
    if (!loader.loadTile(column, row, level, 0, container.get(), format))
        return;
    const ImageSize tile = loader.getTileSize(0);
    const ImageSize grid = loader.getTileGrid(level, 0);
    const ImageSize size = loader.getLevelSize(level, 0);
    const int32_t width = column == grid.width - 1 ? size.width - column * tile.width : tile.width;
    const int32_t height = row == grid.height - 1 ? size.height - row * tile.height : tile.height;
    if (container->getType() != format || container->getWidth() != width ||
        container->getHeight() != height)
        std::abort();
}

void exercisePyramid(const uint8_t* data, size_t size, int64_t largestPicture)
{
    const auto loader = vx_openPyramidLoader(streamOver(data, size));
    if (!loader)
        return;
    loader->getTileCount(0);
    const std::vector<ImageSize> levels = loader->getLevelSizes(0);
    const ImageSize tile = loader->getTileSize(0);
    if (int64_t {tile.width} * tile.height <= maxTilePixels && !levels.empty())
    {
        const ImageSize grid = loader->getTileGrid(0, 0);
        loadChecked(*loader, 0, 0, 0);
        loadChecked(*loader, grid.width - 1, grid.height - 1, 0);
        loadChecked(*loader, 0, 0, static_cast<int32_t>(levels.size()) - 1);
        vx_ptr<vx_raw_tile> raw;
        loader->readRawTile(0, 0, 0, 0, raw);
        loader->readTile(grid.width - 1, 0, 0, 0, raw);
        loader->getJPEGTables(0, 0, raw);
    }
    if (largestPicture <= maxPicturePixels)
        for (int32_t level : {ASSOCIATED_THUMBNAIL, ASSOCIATED_LABEL, ASSOCIATED_MACRO})
            if (loader->hasTile(0, 0, level, 0))
            {
                const auto container = vx_createImageContainer();
                loader->loadTile(0, 0, level, 0, container.get(), PF_RGB);
            }
}

void exerciseFlat(const uint8_t* data, size_t size)
{
    const auto loader = vx_openFlatTiffLoader(streamOver(data, size));
    if (!loader)
        return;
    const std::vector<ImageSize> levels = loader->getLevelSizes(0);
    if (levels.empty())
        return;
    const ImageSize grid = loader->getTileGrid(0, 0);
    loadChecked(*loader, 0, 0, 0);
    loadChecked(*loader, grid.width - 1, grid.height - 1, 0);
    loadChecked(*loader, 0, 0, static_cast<int32_t>(levels.size()) - 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > maxInput)
        return 0;
    const int64_t largestPicture = walkChain(data, size);
    exercisePyramid(data, size, largestPicture);
    exerciseFlat(data, size);
    return 0;
}
