#include "decode/jpeg_decompressor.h"

#include "decode/vx_jpeg_source.h"

#include <algorithm>
#include <jerror.h>

namespace
{
void limitScans(j_common_ptr cinfo)
{
    const auto* decompressor = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompressor->input_scan_number > JpegDecompressor::maxScans)
        ERREXIT1(cinfo, JERR_BAD_SCAN_SCRIPT, decompressor->input_scan_number);
}

// Row pointers handed to libjpeg per call: it returns fewer when a row group ends, but never
// has to come back for each single line.
constexpr int rowBatch = 32;
} // namespace

JpegDecompressor::JpegDecompressor()
{
    initJpegErrorManager(errors);
    info.err = &errors.pub;
    progress.progress_monitor = limitScans;
}

JpegDecompressor::~JpegDecompressor()
{
    if (created)
        jpeg_destroy_decompress(&info);
}

bool JpegDecompressor::readHeader(vx_stream* stream)
{
    if (!stream || created)
        return false;
    created = true; // destroying a half-created object is safe: jpeg_destroy checks its pool
    int result = 0;
    const bool ok = jpegGuarded(errors,
                                [&]
                                {
                                    jpeg_create_decompress(&info);
                                    setJpegStreamSource(&info, stream);
                                    result = jpeg_read_header(&info, TRUE);
                                });
    if (!ok || result != JPEG_HEADER_OK)
        return false;
    if (info.progressive_mode)
        info.progress = &progress;
    return true;
}

bool JpegDecompressor::start(J_COLOR_SPACE outputSpace)
{
    info.out_color_space = outputSpace;
    boolean started = FALSE;
    const bool ok = jpegGuarded(errors, [&] { started = jpeg_start_decompress(&info); });
    return ok && started;
}

bool JpegDecompressor::readRows(uint8_t* first, std::ptrdiff_t stride)
{
    bool delivered = true;
    const bool ok = jpegGuarded(
        errors,
        [&]
        {
            JSAMPROW rows[rowBatch];
            while (info.output_scanline < info.output_height)
            {
                const JDIMENSION next = info.output_scanline;
                const int count = static_cast<int>(
                    std::min<JDIMENSION>(rowBatch, info.output_height - info.output_scanline));
                for (int i = 0; i < count; ++i)
                    rows[i] = first + static_cast<std::ptrdiff_t>(next + i) * stride;
                if (jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(count)) == 0)
                {
                    delivered = false;
                    return;
                }
            }
        });
    return ok && delivered;
}

bool JpegDecompressor::finish()
{
    boolean finished = FALSE;
    const bool ok = jpegGuarded(errors, [&] { finished = jpeg_finish_decompress(&info); });
    return ok && finished;
}
