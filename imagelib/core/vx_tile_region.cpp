#include "core/vx_tile_region.h"

#include "core/vx_tile_layer.h"

#include <algorithm>
#include <cstdio>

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
    for (int64_t row = top / tile.height; row * tile.height < bottom; ++row)
    {
        for (int64_t column = left / tile.width; column * tile.width < right; ++column)
        {
            const TilePosition position {static_cast<int32_t>(column), static_cast<int32_t>(row),
                                         level};
            vx_ptr<vx_zoom_tile_base> loaded;
            vx_ptr<imageContainer> pixels;
            if (!layer->loadTileNow(position, loaded) || !loaded ||
                !loaded->getContainer(pixels, -1) || !pixels->isAllocated())
            {
                std::fprintf(stderr, "Tile %d,%d cannot be read\n", position.column, position.row);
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
            // The overlap of this tile with the rectangle, in tile coordinates.
            const int64_t tileX = column * tile.width;
            const int64_t tileY = row * tile.height;
            const int64_t x0 = std::max(left, tileX) - tileX;
            const int64_t y0 = std::max(top, tileY) - tileY;
            const int64_t x1 = std::min<int64_t>(right, tileX + pixels->getWidth()) - tileX;
            const int64_t y1 = std::min<int64_t>(bottom, tileY + pixels->getHeight()) - tileY;
            if (x1 <= x0 || y1 <= y0)
                continue;
            // A copy of the overlap first: the tile is shared, and cutting reads it without
            // pinning it.
            vx_ptr<imageContainer> part;
            if (!pixels->createCroppedContainer(static_cast<int32_t>(x0), static_cast<int32_t>(y0),
                                                static_cast<int32_t>(x1 - x0),
                                                static_cast<int32_t>(y1 - y0), part))
                return false;
            if (part->getType() != region->getType())
            {
                vx_ptr<imageContainer> converted = vx_createImageContainer();
                if (!converted || !converted->createConverted(region->getType(), part.get()))
                    return false;
                part = std::move(converted);
            }
            if (!region->copyRegionFrom(part.get(), 0, 0, static_cast<int32_t>(tileX + x0 - left),
                                        static_cast<int32_t>(tileY + y0 - top), part->getWidth(),
                                        part->getHeight()))
                return false;
        }
        layer->trimCache(false);
    }
    out = std::move(region);
    return true;
}
