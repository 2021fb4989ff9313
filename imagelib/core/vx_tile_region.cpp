#include "core/vx_tile_region.h"

#include "core/vx_tile_layer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
// Tiles of one batch of rows in flight at once; bounds the memory a batch holds.
constexpr int64_t maxBatchTiles = 64;

// Loads a block of tiles, row-major, on several threads. False (with a message) when one
// cannot be read.
bool loadTiles(vx_tile_layer& layer, int32_t level, int64_t firstColumn, int64_t firstRow,
               int64_t columns, int64_t rows, std::vector<vx_ptr<vx_zoom_tile_base>>& out)
{
    const auto count = static_cast<size_t>(columns * rows);
    out.assign(count, nullptr);
    std::atomic<size_t> next {0};
    std::atomic<bool> failed {false};
    auto work = [&]
    {
        for (size_t i = next++; i < count && !failed.load(); i = next++)
        {
            const TilePosition position {
                static_cast<int32_t>(firstColumn + static_cast<int64_t>(i) % columns),
                static_cast<int32_t>(firstRow + static_cast<int64_t>(i) / columns), level};
            if (!layer.loadTileNow(position, out[i]) || !out[i])
            {
                if (!failed.exchange(true))
                    std::fprintf(stderr, "Tile %d,%d cannot be read\n", position.column,
                                 position.row);
                return;
            }
        }
    };
    // More threads than processors: most of a server's answer time is waiting.
    const size_t wanted = std::clamp<size_t>(std::thread::hardware_concurrency(), 4, 16);
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < std::min(wanted, count); ++i)
    {
        try
        {
            helpers.emplace_back(work);
        }
        catch (const std::system_error&)
        {
            break; // the calling thread does the rest
        }
    }
    work();
    for (auto& helper : helpers)
        helper.join();
    return !failed.load();
}

// Copies the part of a tile whose top-left pixel is at (tileX, tileY) of the level that lies
// in [left, right) x [top, bottom) into the region, whose origin is (left, top).
bool copyOverlap(imageContainer& region, imageContainer& pixels, int64_t tileX, int64_t tileY,
                 int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    const int64_t x0 = std::max(left, tileX) - tileX;
    const int64_t y0 = std::max(top, tileY) - tileY;
    const int64_t x1 = std::min<int64_t>(right, tileX + pixels.getWidth()) - tileX;
    const int64_t y1 = std::min<int64_t>(bottom, tileY + pixels.getHeight()) - tileY;
    if (x1 <= x0 || y1 <= y0)
        return true;
    // Straight from the tile, which the copy pins while it reads.
    if (pixels.getType() == region.getType())
        return region.copyRegionFrom(&pixels, static_cast<int32_t>(x0), static_cast<int32_t>(y0),
                                     static_cast<int32_t>(tileX + x0 - left),
                                     static_cast<int32_t>(tileY + y0 - top),
                                     static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0));
    // Another format: a copy of the overlap first (the tile is shared, and cutting reads it
    // without pinning it), converted.
    vx_ptr<imageContainer> part;
    if (!pixels.createCroppedContainer(static_cast<int32_t>(x0), static_cast<int32_t>(y0),
                                       static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0),
                                       part))
        return false;
    vx_ptr<imageContainer> converted = vx_createImageContainer();
    if (!converted || !converted->createConverted(region.getType(), part.get()))
        return false;
    part = std::move(converted);
    return region.copyRegionFrom(part.get(), 0, 0, static_cast<int32_t>(tileX + x0 - left),
                                 static_cast<int32_t>(tileY + y0 - top), part->getWidth(),
                                 part->getHeight());
}
} // namespace

vx_ptr<vx_tile_layer> vx_chainLayerAt(vx_tile_layer* finest, int32_t steps)
{
    if (!finest || steps < 0)
        return {};
    vx_ptr<vx_tile_layer> layer(finest);
    for (int32_t i = 0; i < steps && layer; ++i)
        layer = layer->getCoarser();
    if (layer && layer->isScaleLayer())
        return {};
    return layer;
}

bool vx_readLayerRegion(vx_tile_layer* layer, int32_t x, int32_t y, int32_t width, int32_t height,
                        vx_ptr<imageContainer>& out)
{
    if (!layer)
        return false;
    const ImageSize size = layer->getLevelSize();
    const ImageSize tile = layer->getTileSize();
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t {x} + std::max(width, 0), size.width);
    const int64_t bottom = std::min<int64_t>(int64_t {y} + std::max(height, 0), size.height);
    if (left >= right || top >= bottom || tile.width <= 0 || tile.height <= 0)
    {
        std::fputs("Region outside the image\n", stderr);
        return false;
    }
    vx_ptr<imageContainer> region;
    const int32_t level = layer->getLevel();
    const int64_t firstColumn = left / tile.width;
    const int64_t columns = (right - 1) / tile.width - firstColumn + 1;
    const int64_t lastRow = (bottom - 1) / tile.height;
    // Rows are loaded a few at a time, their tiles in parallel: a slide on a server answers
    // many requests at once, and the decodes share the processors.
    const int64_t rowsPerBatch = std::max<int64_t>(1, maxBatchTiles / columns);
    for (int64_t batchRow = top / tile.height; batchRow <= lastRow; batchRow += rowsPerBatch)
    {
        const int64_t rows = std::min(rowsPerBatch, lastRow - batchRow + 1);
        std::vector<vx_ptr<vx_zoom_tile_base>> loaded;
        if (!loadTiles(*layer, level, firstColumn, batchRow, columns, rows, loaded))
            return false;
        for (int64_t r = 0; r < rows; ++r)
        {
            for (int64_t c = 0; c < columns; ++c)
            {
                const int64_t row = batchRow + r;
                const int64_t column = firstColumn + c;
                vx_ptr<imageContainer> pixels;
                if (!loaded[static_cast<size_t>(r * columns + c)]->getContainer(pixels, -1) ||
                    !pixels->isAllocated())
                {
                    std::fprintf(stderr, "Tile %d,%d cannot be read\n", static_cast<int>(column),
                                 static_cast<int>(row));
                    return false;
                }
                if (!region)
                {
                    region = vx_createImageContainer();
                    if (!region ||
                        !region->create(pixels->getType(), static_cast<int32_t>(right - left),
                                        static_cast<int32_t>(bottom - top), true))
                        return false;
                    region->fill(255);
                }
                if (!copyOverlap(*region, *pixels, column * tile.width, row * tile.height, left,
                                 top, right, bottom))
                    return false;
            }
        }
        loaded.clear();
        layer->trimCache(false);
    }
    out = std::move(region);
    return true;
}
