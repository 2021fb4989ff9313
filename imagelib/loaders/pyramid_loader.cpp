/*
 * Adds pixel decoding on top of SVSRawTileLoader's raw tile reading. loadTile sends negative
 * levels to the associated pictures and the rest to decodeTile. decodeTile reads the raw tile and
 * shapes the caller's container to the full tile cropped to its visible part. It then decodes JPEG
 * or JPEG 2000 with one decoder created on first use and shared, gray JPEG with its own JPEG
 * loader, and copies uncompressed samples row by row. vx_openPyramidLoader builds and opens a
 * loader and reports why opening failed.
 */
#include "loaders/pyramid_loader.h"

#include "core/vx_global.h"
#include "core/vx_image_container.h"
#include "core/vx_memory_stream.h"
#include "core/vx_raw_tile.h"
#include "decode/vx_jpeg_loader.h"
#include "decode/vx_tiff_j2k_tile_decoder.h"
#include "decode/vx_tiff_jpeg_tile_decoder.h"
#include "tiff/vx_tiff_tags.h"

#include <cstring>

namespace
{
// Without a global object the platform JPEG 2000 decoder is used.
int32_t currentJ2KDecoderKind()
{
    vx_ptr<vx_global> global;
    vx_getGlobal(global);
    return global ? global->getJ2KDecoder() : VX_J2K_PLATFORM;
}

// Copies width x height pixels of `bytesPerPixel` from packed rows `sourceStride` apart into
// the container's visible area.
bool copyRows(const uint8_t* source, int64_t sourceStride, int32_t width, int32_t height,
              int32_t bytesPerPixel, imageContainer* container)
{
    // Destination rows follow the container's stride and source rows sourceStride; a 240-wide RGB
    // tile with 100 visible columns copies 300 of each 720 source bytes per row.
    const ContainerLock pin(container);
    if (!pin.data())
        return false;
    const auto rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(pin.data() + static_cast<ptrdiff_t>(y) * pin.stride(),
                    source + y * sourceStride, rowBytes);
    return true;
}

// Shapes the container as the tile: native format, full tile size, cropped to the real size.
// JPEG decoding writes or clears the whole buffer itself, so for it the buffer (a recycled one of
// the same shape keeps its memory) is not cleared here first: that clear cost about 4 % of a
// 240 x 240 tile's load.
bool shapeTileContainer(imageContainer* container, int32_t format, ImageSize tileSize,
                        ImageSize visible, bool clear)
{
    // Both paths allocate the full tile size, and only the clearing differs.
    const bool created =
        clear ? container->create(format, tileSize.width, tileSize.height, false)
              : container->createUncleared(format, tileSize.width, tileSize.height, false);
    // The buffer keeps the full tile size; cropping limits what the caller sees to the visible
    // part.
    return created && container->crop(visible.width, visible.height);
}

// A gray JPEG tile: the shared tile decoder delivers red-green-blue only, which cannot be
// converted back to gray.
bool decodeGrayJpeg(const vx_raw_tile& tile, ImageSize tileSize, ImageSize visible,
                    imageContainer* container)
{
    // The stream wraps the tile's bytes so the JPEG loader can read them as a file.
    vx_ptr<vx_stream> memory;
    if (vx_createMemoryStream(
            std::span<const uint8_t>(tile.getData(), static_cast<size_t>(tile.getSize())),
            memory) != VX_OK)
        return false;
    vx_ptr<vx_JPEGLoader> jpeg;
    if (!vx_createJPEGLoader(memory.get(), jpeg))
        return false;
    // Limits the decoded picture to the tile size.
    jpeg->setMaxPictureSize(tileSize);
    return jpeg->decodeTo(container, PF_GRAY) && container->crop(visible.width, visible.height);
}
} // namespace

// The JPEG 2000 decoder kind is taken once here, so later changes to the global setting do not
// reach this loader.
SVSTileLoader::SVSTileLoader(vx_ptr<vx_stream> stream)
    : SVSRawTileLoader(std::move(stream)), j2kDecoderKind(currentJ2KDecoderKind())
{
}

SVSTileLoader::~SVSTileLoader() = default;

bool SVSTileLoader::canDecode(int32_t image)
{
    // Only JPEG and Aperio JPEG 2000 have a tile decoder; other compressions are copied in
    // decodeTile.
    const int32_t compression = getCompression(image);
    return compression == VX_COMPRESSION_JPEG || compression == VX_COMPRESSION_APERIO_J2K;
}

bool SVSTileLoader::createTileDecoder(vx_ptr<vx_tileDecoder_base>& out, int32_t image)
{
    out = nullptr;
    if (!canDecode(image))
        return false;
    // The decoder receives every level's edge sizes and tile grid; a level that findLevel cannot
    // supply aborts with no decoder.
    TileGeometry geometry;
    const ImageSize tile = getTileSize(image);
    geometry.tileWidth = tile.width;
    geometry.tileHeight = tile.height;
    const auto levels = getLevelSizes(image);
    for (int32_t level = 0; level < static_cast<int32_t>(levels.size()); ++level)
    {
        const PyramidLevel* found = findLevel(level, image);
        if (!found)
            return false;
        geometry.edgeSizes.push_back(found->edge);
        geometry.grids.push_back(found->grid);
    }
    // Exceptions thrown while the decoder is built become a false return with out null.
    try
    {
        if (getCompression(image) == VX_COMPRESSION_APERIO_J2K)
            out = vx_make<vx_TIFFJ2KTileDecoder>(j2kDecoderKind, std::move(geometry));
        else
            out = vx_make<vx_TIFFJPEGTileDecoder>(std::move(geometry));
    }
    catch (const std::exception&)
    {
        out = nullptr;
    }
    return out != nullptr;
}

vx_tileDecoder_base* SVSTileLoader::sharedDecoder()
{
    // call_once builds the decoder for image 0 on the first call while concurrent callers wait; if
    // creation fails, decoder stays null and every later call returns null.
    std::call_once(decoderOnce, [this] { createTileDecoder(decoder, 0); });
    return decoder.get();
}

bool SVSTileLoader::loadTile(int32_t column, int32_t row, int32_t level, int32_t image,
                             imageContainer* container, int32_t format)
{
    if (!container)
        return false;
    try
    {
        // Negative levels select associated pictures rather than pyramid levels.
        if (level < 0)
            return decodeAssociatedImage(level, container, format);
        // decodeTile leaves the tile in its native format; conversion to the caller's format
        // follows only on success.
        return decodeTile(column, row, level, image, container) && container->convertTo(format);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool SVSTileLoader::decodeTile(int32_t column, int32_t row, int32_t level, int32_t image,
                               imageContainer* container)
{
    // Absent or out-of-range tiles are refused before anything is read.
    if (!hasTile(column, row, level, image))
        return false;
    const PyramidLevel& found = *findLevel(level, image);
    const PyramidImage& info = images[static_cast<size_t>(image)];
    const ImageSize tileSize = info.tileSize;
    const ImageSize visible = visibleTileSize(found, tileSize, column, row);
    // YCbCr tiles are decoded into red-green-blue, so the container takes PF_RGB.
    const int32_t native = found.pixelFormat == PF_YCBCR ? PF_RGB : found.pixelFormat;
    if (native == PF_NONE)
    {
        reportUndecodable("Tiles of this pixel layout cannot be decoded (photometric, samples or "
                          "bits per sample not supported)");
        return false;
    }

    vx_ptr<vx_raw_tile> tile;
    if (!readTile(column, row, level, image, tile))
        return false;
    // Only JPEG skips the clear; JPEG 2000 and uncompressed tiles get a cleared buffer.
    if (!shapeTileContainer(container, native, tileSize, visible,
                            info.compression != VX_COMPRESSION_JPEG))
        return false;

    switch (info.compression)
    {
    case VX_COMPRESSION_JPEG:
    case VX_COMPRESSION_APERIO_J2K:
    {
        bool decoded = false;
        // Gray JPEG avoids the shared decoder, which delivers only red-green-blue.
        if (native == PF_GRAY && info.compression == VX_COMPRESSION_JPEG)
            decoded = decodeGrayJpeg(*tile, tileSize, visible, container);
        else if (vx_tileDecoder_base* codec = sharedDecoder())
            decoded =
                codec->decode({column, row}, level, tile->getData(), tile->getSize(), container);
        // Failures are reported with the tile's column, row and level.
        if (!decoded)
            reportTileFailure(column, row, level,
                              info.compression == VX_COMPRESSION_JPEG
                                  ? "JPEG data not decodable"
                                  : "JPEG 2000 data not decodable");
        return decoded;
    }
    default:
    {
        // readTile delivered the samples in host order, tile width x tile height.
        const int64_t stride = int64_t {tileSize.width} * found.samples.bytesPerPixel();
        // An 8-bit RGB 256 x 256 tile needs at least 196,608 bytes, and the container's pixel size
        // must match the samples' so every row copy fits.
        if (tile->getSize() < stride * tileSize.height ||
            container->bytesPerPixel() != found.samples.bytesPerPixel())
            return false;
        return copyRows(tile->getData(), stride, visible.width, visible.height,
                        found.samples.bytesPerPixel(), container);
    }
    }
}

bool SVSTileLoader::decodeAssociatedImage(int32_t level, imageContainer* container, int32_t format)
{
    vx_ptr<vx_raw_tile> picture;
    bool read = false;
    // The thumbnail has its own reader; the label and macro are read as tile 0,0 of their negative
    // level.
    if (level == ASSOCIATED_THUMBNAIL)
        read = readThumbnail(picture);
    else if (level == ASSOCIATED_LABEL || level == ASSOCIATED_MACRO)
        read = readTile(0, 0, level, 0, picture);
    if (!read)
        return false;

    const ImageSize size = picture->getTileSize();
    // Uncompressed pictures are taken as packed 3-byte red-green-blue rows and must hold width x
    // height x 3 bytes.
    if (picture->getCompression() == VX_COMPRESSION_NONE)
    {
        const int64_t stride = int64_t {size.width} * 3;
        if (picture->getSize() < stride * size.height ||
            !container->create(PF_RGB, size.width, size.height, false) ||
            !copyRows(picture->getData(), stride, size.width, size.height, 3, container))
            return false;
    }
    else if (picture->getCompression() == VX_COMPRESSION_JPEG)
    {
        // No level geometry: the picture is decoded at its own size, uncropped.
        const auto jpeg = vx_make<vx_TIFFJPEGTileDecoder>(TileGeometry {});
        // A decoder made for this call, not the shared one.
        if (!jpeg->decode({0, 0}, level, picture->getData(), picture->getSize(), container))
            return false;
    }
    else
    {
        // Any other compression cannot be decoded.
        return false;
    }
    return container->convertTo(format);
}

vx_ptr<vx_tileloader_base> vx_openPyramidLoader(vx_ptr<vx_stream> stream, std::string* reason)
{
    if (!stream)
    {
        if (reason)
            *reason = "no file";
        return nullptr;
    }
    try
    {
        // Any exception thrown while constructing or opening is reported as "out of memory".
        auto loader = vx_make<SVSTileLoader>(std::move(stream));
        if (!loader->open())
        {
            // The loader's own account of why the file did not open.
            if (reason)
                *reason = loader->openFailure();
            return nullptr;
        }
        return loader;
    }
    catch (const std::exception&)
    {
        if (reason)
            *reason = "out of memory";
        return nullptr;
    }
}
