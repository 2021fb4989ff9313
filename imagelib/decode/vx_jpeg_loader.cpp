/*
 * Decodes a whole JPEG stream into an image container. decodeTo rewinds the stream and reads the
 * header with one decompressor. It records the summary in info and vets format and size, then
 * starts decompression in the requested colour space. It checks libjpeg's output against the
 * header, prepares the container and reads rows into its locked buffer. Each helper answers one
 * yes-or-no step, and the first false ends the decode.
 */
#include "decode/vx_jpeg_loader.h"

#include "core/vx_image_container.h"
#include "core/vx_stream.h"
#include "decode/jpeg_decompressor.h"

#include <new>

namespace
{
bool outputSpaceOf(int32_t format, J_COLOR_SPACE& space)
{
    switch (format)
    {
    case PF_YCBCR:
        space = JCS_YCbCr;
        return true;
    case PF_GRAY:
        space = JCS_GRAYSCALE;
        return true;
    case PF_RGB:
        space = JCS_RGB;
        return true;
    default:
        // A container of another format would receive rows of the wrong layout.
        return false;
    }
}

// The int64_t product cannot overflow: a header claiming 20000 x 20000 gives 4 x 10^8 pixels,
// above maxPixels (2^28), and is refused whatever maxSize says. A zero maxSize dimension skips
// that direction.
bool sizeAccepted(const vx_JPEGFileInfo& info, ImageSize maxSize)
{
    if (info.getWidth() <= 0 || info.getHeight() <= 0)
        return false;
    if (int64_t {info.getWidth()} * info.getHeight() > vx_JPEGLoader::maxPixels)
        return false;
    if (maxSize.width > 0 && info.getWidth() > maxSize.width)
        return false;
    return !(maxSize.height > 0 && info.getHeight() > maxSize.height);
}

// Reuses the container when it can hold the picture in this format; clears only when the
// picture leaves part of the allocation uncovered (a fresh buffer is cleared by create).
bool prepareContainer(imageContainer& container, int32_t format, int32_t width, int32_t height)
{
    const bool reusable = container.isAllocated() && container.getType() == format &&
                          container.getWidth() >= width && container.getHeight() >= height;
    if (!reusable)
        return container.create(format, width, height, false);
    const ImageSize full = container.getFullSize();
    // Example: a 512 x 512 container reused for a 500 x 512 picture keeps its full width of 512,
    // so it is cleared to zero the 12 columns the rows never reach.
    if (full.width != width || full.height != height)
        container.clear();
    return true;
}
} // namespace

bool vx_JPEGLoader::readInfo(vx_JPEGFileInfo& out)
{
    return out.read(stream.get());
}

bool vx_JPEGLoader::decodeTo(imageContainer* container, int32_t format)
{
    // Cleared first, so getInfo shows an invalid summary whenever decodeTo stops before the header
    // is summarised.
    info.clear();
    J_COLOR_SPACE outputSpace = JCS_UNKNOWN;
    if (!container || !stream || !outputSpaceOf(format, outputSpace))
        return false;
    if (stream->seek(0, VX_SEEK_SET) != 0)
        return false;

    JpegDecompressor decompressor;
    if (!decompressor.readHeader(stream.get()))
        return false;
    info.setFromHeader(decompressor.header());
    if (!info.isValid() || !sizeAccepted(info, maxSize))
        return false;
    const int32_t width = info.getWidth();
    const int32_t height = info.getHeight();

    if (!decompressor.start(outputSpace))
        return false;
    const jpeg_decompress_struct& output = decompressor.output();
    // Rows are written in the container's layout, so the output size and component count, which
    // libjpeg fixes only at start, must match the header and the format's channel count.
    if (static_cast<int64_t>(output.output_width) != width ||
        static_cast<int64_t>(output.output_height) != height ||
        output.output_components != formatChannels(format))
        return false;

    if (!prepareContainer(*container, format, width, height))
        return false;
    ContainerLock lock(container);
    if (!lock.data())
        return false;
    // finish runs only after every row was read.
    return decompressor.readRows(lock.data(), lock.stride()) && decompressor.finish();
}

bool vx_createJPEGLoader(vx_stream* stream, vx_ptr<vx_JPEGLoader>& out)
{
    if (!stream)
        return false;
    auto* loader = new (std::nothrow) vx_JPEGLoader(vx_ptr<vx_stream>(stream));
    if (!loader)
        return false;
    out = vx_ptr<vx_JPEGLoader>(loader);
    return true;
}
