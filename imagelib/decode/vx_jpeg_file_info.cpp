/*
 * Summarises a JPEG header: read parses it from the stream start with a short-lived decompressor,
 * and setFromHeader fills the summary from any decompressor whose header is read. Both reset
 * first, so any failure leaves an invalid summary.
 */
#include "decode/vx_jpeg_file_info.h"

#include "core/vx_image_container_format.h"
#include "core/vx_stream.h"
#include "decode/jpeg_decompressor.h"

bool vx_JPEGFileInfo::read(vx_stream* stream)
{
    reset();
    if (!stream || stream->seek(0, VX_SEEK_SET) != 0)
        return false;
    {
        JpegDecompressor decompressor;
        if (decompressor.readHeader(stream))
            setFromHeader(decompressor.header());
    }
    // The stream is rewound after success and failure alike, so callers find it at 0 either way.
    stream->seek(0, VX_SEEK_SET);
    return valid;
}

void vx_JPEGFileInfo::setFromHeader(const jpeg_decompress_struct& header)
{
    reset();
    switch (header.jpeg_color_space)
    {
    case JCS_GRAYSCALE:
        colourType = PF_GRAY;
        outputFormats[formatCount++] = PF_GRAY;
        break;
    case JCS_RGB:
        colourType = PF_RGB;
        outputFormats[formatCount++] = PF_RGB;
        break;
    case JCS_YCbCr:
        colourType = PF_YCBCR;
        outputFormats[formatCount++] = PF_YCBCR;
        outputFormats[formatCount++] = PF_RGB;
        break;
    // Other colour spaces return with the summary still reset, so valid stays false and no output
    // format is listed.
    default:
        return;
    }
    width = static_cast<int32_t>(header.image_width);
    height = static_cast<int32_t>(header.image_height);
    valid = true;
}
