/*
 * Decodes one JPEG tile held in memory. The bytes are wrapped in a memory stream, and a JPEG
 * loader decodes them as red-green-blue. When the level geometry is known, the loader is capped at
 * the tile size and the result is cropped to the tile's visible size.
 */
#include "decode/vx_tiff_jpeg_tile_decoder.h"

#include "core/vx_image_container.h"
#include "core/vx_memory_stream.h"
#include "decode/vx_jpeg_loader.h"

#include <cstdio>
#include <span>

bool vx_TIFFJPEGTileDecoder::decode(TilePosition position, int32_t level, const uint8_t* bytes,
                                    int32_t length, imageContainer* container)
{
    if (!container)
        return false;
    vx_ptr<vx_stream> stream;
    if (!bytes || length < 0 ||
        vx_createMemoryStream(std::span<const uint8_t>(bytes, static_cast<size_t>(length)),
                              stream) != VX_OK)
    {
        std::fputs("Unable to open JPEG memory stream\n", stderr);
        return false;
    }
    vx_ptr<vx_JPEGLoader> loader;
    if (!vx_createJPEGLoader(stream.get(), loader))
    {
        std::fputs("Unable to create JPEG tile decoder\n", stderr);
        return false;
    }

    ImageSize visible;
    const bool known = geometry.visibleSize(position, level, visible);
    if (known)
        loader->setMaxPictureSize({geometry.tileWidth, geometry.tileHeight});
    if (!loader->decodeTo(container, PF_RGB))
        return false;
    // Interior tiles, and pictures of levels outside the geometry, keep their decoded size.
    if (!known || (visible.width == geometry.tileWidth && visible.height == geometry.tileHeight))
        return true;
    // A picture smaller than the tile's real size leaves nothing to crop to.
    const ImageSize full = container->getFullSize();
    if (visible.width > full.width || visible.height > full.height)
        return false;
    return container->crop(visible.width, visible.height);
}
