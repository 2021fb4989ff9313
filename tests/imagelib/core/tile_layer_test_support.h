#pragma once

// Pictures of layers and the reference reduction the layer tests compare synthesised levels
// with: each coarser tile is its 2 × 2 group of finer tiles, edge pixels repeated past the
// group, halved with the cubic B-spline (B = 1, C = 0) sampled at the centre of each 2 × 2 block.

#include "core/vx_image_container.h"
#include "core/vx_tile_layer.h"
#include "core/vx_tile_region.h"
#include "core/vx_tileloader_base.h"
#include "fixture_picture.h"

#include <algorithm>
#include <cmath>

namespace corvane::test
{
inline Picture toPicture(const imageContainer& container)
{
    const int channels = container.getChannels();
    Picture picture(container.getWidth(), container.getHeight(), channels, 8);
    container.copyDataTo(picture.data.data(), 0, picture.height, picture.width,
                         static_cast<int32_t>(picture.rowBytes()));
    return picture;
}

// A whole layer read through its chain.
inline Picture readLayer(vx_tile_layer* layer)
{
    const ImageSize size = layer->getLevelSize();
    vx_ptr<imageContainer> region;
    if (!vx_readLayerRegion(layer, 0, 0, size.width, size.height, region))
        return {};
    return toPicture(*region);
}

// A stored level read tile by tile straight from the loader.
inline Picture readStoredLevel(vx_tileloader_base* loader, int32_t level, int32_t format)
{
    const ImageSize size = loader->getLevelSize(level, 0);
    const ImageSize tile = loader->getTileSize(0);
    Picture picture;
    for (int32_t row = 0; row * tile.height < size.height; ++row)
        for (int32_t column = 0; column * tile.width < size.width; ++column)
        {
            vx_ptr<imageContainer> pixels = vx_createImageContainer();
            if (!loader->loadTile(column, row, level, 0, pixels.get(), format))
                return {};
            const Picture part = toPicture(*pixels);
            if (picture.empty())
                picture = Picture(size.width, size.height, part.channels, 8);
            for (int y = 0; y < part.height; ++y)
                std::copy_n(
                    part.data.begin() + static_cast<std::ptrdiff_t>(y * part.rowBytes()),
                    part.rowBytes(),
                    picture.data.begin() +
                        static_cast<std::ptrdiff_t>((row * tile.height + y) * picture.rowBytes() +
                                                    size_t(column) * tile.width * part.channels));
        }
    return picture;
}

// The merge of a whole finer level into a coarser level of `size`, quad by quad.
inline Picture quadReduction(const Picture& finer, ImageSize tile, ImageSize size)
{
    static constexpr double weights[4] = {1.0 / 48, 23.0 / 48, 23.0 / 48, 1.0 / 48};
    Picture out(size.width, size.height, finer.channels, 8);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
        {
            // The group of four finer tiles this pixel comes from, and its visible extent.
            const int gx0 = (x / tile.width) * 2 * tile.width;
            const int gy0 = (y / tile.height) * 2 * tile.height;
            const int gx1 = std::min(finer.width, gx0 + 2 * tile.width) - 1;
            const int gy1 = std::min(finer.height, gy0 + 2 * tile.height) - 1;
            const int sx = gx0 + 2 * (x - gx0 / 2) - 1;
            const int sy = gy0 + 2 * (y - gy0 / 2) - 1;
            for (int c = 0; c < finer.channels; ++c)
            {
                double sum = 0;
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i)
                        sum += weights[i] * weights[j] *
                               finer.sample(std::clamp(sx + i, gx0, gx1),
                                            std::clamp(sy + j, gy0, gy1), c);
                out.setSample(x, y, c,
                              static_cast<uint32_t>(std::clamp(std::lround(sum), 0L, 255L)));
            }
        }
    return out;
}
} // namespace corvane::test
