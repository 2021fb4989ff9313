/*
 * Presents three grayscale channel loaders as one colour loader. Geometry, compression and
 * metadata queries go to the red loader and fall back to empty or default values when it is null;
 * only the file size sums all three. loadTile reads the same tile from each channel into
 * containers private to the call and interleaves them into the caller's container.
 * vx_createMultiChannelLoader fixes the packed output format from the red loader's format, and
 * testChannelFile checks each chosen file against the red one before the loader is built.
 */
#include "loaders/multichannel_loader.h"

#include "core/pixels/channel_ops.h"
#include "core/vx_image_container.h"

#include <new>

namespace
{
// Only 8-bit and 16-bit gray pass; every other format, PF_NONE included, rules out merging.
bool isGrayFormat(int32_t format)
{
    return format == PF_GRAY || format == PF_GRAY16;
}

// Writes the text only when the caller asked for it, and always returns false so a check can end
// with `return refuse(...)`.
bool refuse(std::string* message, const char* text)
{
    if (message)
        *message = text;
    return false;
}
} // namespace

MultiChannelLoader::MultiChannelLoader(vx_ptr<vx_tileloader_base> redLoader,
                                       vx_ptr<vx_tileloader_base> greenLoader,
                                       vx_ptr<vx_tileloader_base> blueLoader, int32_t format)
    : red(std::move(redLoader)), green(std::move(greenLoader)), blue(std::move(blueLoader)),
      pixelFormat(format)
{
}

Resolution MultiChannelLoader::getResolution()
{
    // With no red loader the getters return default-constructed values instead of dereferencing
    // null; the same pattern runs through every delegating method below.
    return red ? red->getResolution() : Resolution {};
}

ImageSize MultiChannelLoader::getTileSize(int32_t image)
{
    return red ? red->getTileSize(image) : ImageSize {};
}

std::vector<ImageSize> MultiChannelLoader::getLevelSizes(int32_t image)
{
    return red ? red->getLevelSizes(image) : std::vector<ImageSize> {};
}

ImageSize MultiChannelLoader::getTileGrid(int32_t level, int32_t image)
{
    return red ? red->getTileGrid(level, image) : ImageSize {};
}

ImageSize MultiChannelLoader::getLevelSize(int32_t level, int32_t image)
{
    return red ? red->getLevelSize(level, image) : ImageSize {};
}

int32_t MultiChannelLoader::getPixelFormat(int32_t /*level*/, int32_t /*image*/)
{
    return pixelFormat;
}

int64_t MultiChannelLoader::getTileCount(int32_t image)
{
    return red ? red->getTileCount(image) : 0;
}

bool MultiChannelLoader::loadTile(int32_t column, int32_t row, int32_t level, int32_t image,
                                  imageContainer* container, int32_t format)
{
    // A tile needs all three planes, so one missing channel fails the whole tile.
    if (!container || !red || !green || !blue)
        return false;
    // The red loader's level-0 format is requested from every channel, so a green or blue tile
    // that comes back in another type is rejected in the loop below.
    const int32_t channelFormat = red->getPixelFormat(0, 0);
    if (!isGrayFormat(channelFormat))
        return false;
    vx_tileloader_base* const channels[3] = {red.get(), green.get(), blue.get()};
    vx_ptr<imageContainer> planes[3];
    for (int i = 0; i < 3; ++i)
    {
        // A new container per channel on every call keeps concurrent loadTile calls from sharing
        // buffers.
        planes[i] = vx_createImageContainer();
        if (!planes[i] ||
            !channels[i]->loadTile(column, row, level, image, planes[i].get(), channelFormat) ||
            planes[i]->getType() != channelFormat)
            return false;
    }
    // Channel files of different sizes would be interleaved past the end of the smaller tiles.
    const int32_t width = planes[0]->getWidth();
    const int32_t height = planes[0]->getHeight();
    for (const auto& plane : planes)
        if (plane->getWidth() != width || plane->getHeight() != height)
            return false;
    // The target takes the packed colour format chosen at construction, sized from the red plane,
    // which the loop above proved all three share.
    if (!container->create(pixelFormat, width, height, false))
        return false;
    {
        // The target and all three planes stay locked for the interleave and are released at the
        // end of the block, before convertTo touches the container.
        const ContainerLock target(container);
        const ContainerLock pinRed(planes[0].get());
        const ContainerLock pinGreen(planes[1].get());
        const ContainerLock pinBlue(planes[2].get());
        // 16-bit planes go to the 16-bit interleave, which matches the PF_RGB48 format the factory
        // picks for PF_GRAY16 channels.
        if (channelFormat == PF_GRAY16)
        {
            const vx::px::ConstImage16 sources[3] = {
                asConst(pinRed.image16()), asConst(pinGreen.image16()), asConst(pinBlue.image16())};
            vx::px::planarToPacked16(sources, target.image16());
        }
        else
        {
            const vx::px::ConstImage8 sources[3] = {
                asConst(pinRed.image8()), asConst(pinGreen.image8()), asConst(pinBlue.image8())};
            vx::px::planarToPacked8(sources, target.image8());
        }
    }
    // The packed tile is converted to the caller's format; a failed conversion fails the load.
    return container->convertTo(format);
}

bool MultiChannelLoader::createTileDecoder(vx_ptr<vx_tileDecoder_base>& out, int32_t image)
{
    // The decoder comes from the red loader, so it is that loader's decoder and not one that
    // produces merged colour tiles.
    return red ? red->createTileDecoder(out, image) : false;
}

int32_t MultiChannelLoader::getCompression(int32_t image)
{
    return red ? red->getCompression(image) : 0;
}

int32_t MultiChannelLoader::getSubsampling(int32_t image)
{
    return red ? red->getSubsampling(image) : SUBSAMPLING_UNKNOWN;
}

std::string MultiChannelLoader::getDescription()
{
    return red ? red->getDescription() : std::string {};
}

int64_t MultiChannelLoader::getFileSize()
{
    // Null channels add nothing; files of 10, 12 and 11 bytes give 33.
    int64_t total = 0;
    for (auto* channel : {red.get(), green.get(), blue.get()})
        if (channel)
            total += channel->getFileSize();
    return total;
}

double MultiChannelLoader::getMagnification(int32_t image)
{
    return red ? red->getMagnification(image) : 1.0;
}

bool MultiChannelLoader::hasTile(int32_t column, int32_t row, int32_t level, int32_t image)
{
    return red ? red->hasTile(column, row, level, image) : false;
}

vx_ptr<MultiChannelLoader> vx_createMultiChannelLoader(vx_tileloader_base* red,
                                                       vx_tileloader_base* green,
                                                       vx_tileloader_base* blue)
{
    if (!red || !green || !blue)
        return nullptr;
    // The red loader's format decides the output: PF_GRAY16 gives PF_RGB48, and PF_GRAY gives
    // PF_RGB.
    const int32_t channelFormat = red->getPixelFormat(0, 0);
    if (!isGrayFormat(channelFormat))
        return nullptr;
    // With nothrow new, a failed allocation yields null, which reaches the caller as a null
    // vx_ptr.
    auto* created = new (std::nothrow) MultiChannelLoader(
        vx_ptr<vx_tileloader_base>(red), vx_ptr<vx_tileloader_base>(green),
        vx_ptr<vx_tileloader_base>(blue), channelFormat == PF_GRAY16 ? PF_RGB48 : PF_RGB);
    return vx_ptr<MultiChannelLoader>(created);
}

bool testChannelFile(vx_tileloader_base* candidate, vx_tileloader_base* reference,
                     std::string* message)
{
    // A missing reference reads as PF_NONE, so it fails with the grayscale message before the
    // candidate is looked at.
    const int32_t format = reference ? reference->getPixelFormat(0, 0) : PF_NONE;
    if (!isGrayFormat(format))
        return refuse(message, "Only grayscale images are supported for this operation.");
    // With no candidate only the reference's format is checked; this is how the red file is
    // tested.
    if (!candidate)
        return true;
    if (candidate->getPixelFormat(0, 0) != format)
        return refuse(message, "File contains different image format from previous file.");
    // The checks run in this order (format, level-0 size, tile size), so the user sees the first
    // mismatch only.
    if (!(candidate->getLevelSize(0, 0) == reference->getLevelSize(0, 0)))
        return refuse(message, "File is not the same size as previous file.");
    if (!(candidate->getTileSize(0) == reference->getTileSize(0)))
        return refuse(message, "File does not have the same tile size as previous file.");
    return true;
}
