#include "decode/jpeg_decompressor.h"

#include "decode/vx_jpeg_source.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <jerror.h>
#include <memory>
#include <new>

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

// libjpeg-turbo's SIMD colour converters store rows that begin on a 32-byte boundary with
// non-temporal stores, which bypass the cache. Container rows are always aligned, so a tile
// decoded into them went out to memory and was read back by the next step; that cost more than
// the entropy decoding (a 240 x 240 tile took 2.3 times as long as into misaligned rows).
// Rows that are colour-converted are therefore decoded into a small strip of misaligned rows and
// copied, which stays in the cache.
constexpr size_t simdAlignment = 32;
// A strip above this holds fewer rows (very wide pictures).
constexpr size_t maxStripBytes = size_t {1} << 20;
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
    // Without colour conversion libjpeg copies rows in plain C: they can go straight in.
    if (info.out_color_space == info.jpeg_color_space)
        return readRowsDirect(first, stride);

    const size_t rowBytes = size_t {info.output_width} * size_t(info.output_components);
    const size_t stripStride = (rowBytes + simdAlignment - 1) / simdAlignment * simdAlignment;
    const size_t stripRows =
        std::clamp<size_t>(maxStripBytes / std::max<size_t>(stripStride, 1), 1, rowBatch);
    const std::unique_ptr<uint8_t[]> buffer(
        new (std::nothrow) uint8_t[stripRows * stripStride + 2 * simdAlignment]);
    if (!buffer)
        return false;
    // Every strip row starts 8 bytes past a 32-byte boundary: misaligned for the 16- and the
    // 32-byte converters alike.
    const auto base = reinterpret_cast<std::uintptr_t>(buffer.get());
    uint8_t* strip = buffer.get() + (simdAlignment - base % simdAlignment) % simdAlignment + 8;

    bool delivered = true;
    const bool ok =
        jpegGuarded(errors,
                    [&]
                    {
                        JSAMPROW rows[rowBatch];
                        for (size_t i = 0; i < stripRows; ++i)
                            rows[i] = strip + i * stripStride;
                        while (info.output_scanline < info.output_height)
                        {
                            const JDIMENSION next = info.output_scanline;
                            const auto count = static_cast<JDIMENSION>(std::min<size_t>(
                                stripRows, size_t {info.output_height - info.output_scanline}));
                            const JDIMENSION read = jpeg_read_scanlines(&info, rows, count);
                            if (read == 0)
                            {
                                delivered = false;
                                return;
                            }
                            for (JDIMENSION i = 0; i < read; ++i)
                                std::memcpy(first + static_cast<std::ptrdiff_t>(next + i) * stride,
                                            rows[i], rowBytes);
                        }
                    });
    return ok && delivered;
}

bool JpegDecompressor::readRowsDirect(uint8_t* first, std::ptrdiff_t stride)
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
