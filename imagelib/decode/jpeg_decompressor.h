#pragma once

#include "decode/vx_jpeg_error.h"

#include <cstddef>
#include <cstdint>

class vx_stream;

// One libjpeg decompressor on a vx_stream, destroyed with this object. Call order: readHeader,
// then optionally start, readRows, finish. Any false leaves the decompressor unusable: drop the
// object. Not copyable; one thread at a time; the stream must outlive this object.
class JpegDecompressor
{
public:
    // Progressive pictures with more scans than this are refused: every scan passes over the
    // whole picture, so a hostile file of tiny scans would otherwise run for minutes.
    static constexpr int maxScans = 500;

    JpegDecompressor();
    ~JpegDecompressor();
    JpegDecompressor(const JpegDecompressor&) = delete;
    JpegDecompressor& operator=(const JpegDecompressor&) = delete;

    // Reads the header from the stream's current position; tables are required.
    bool readHeader(vx_stream* stream);
    // Valid after readHeader succeeded.
    const jpeg_decompress_struct& header() const { return info; }

    // Starts decompression with libjpeg's default DCT method and upsampling.
    bool start(J_COLOR_SPACE outputSpace);
    const jpeg_decompress_struct& output() const { return info; }

    // Reads every remaining scanline into rows first, first + stride, ...; the caller has room
    // for output height rows of output width × output components bytes. Colour-converted rows
    // pass through a small strip buffer of misaligned rows (see the .cpp: libjpeg-turbo writes
    // aligned rows past the cache).
    bool readRows(uint8_t* first, std::ptrdiff_t stride);
    bool finish();

private:
    bool readRowsDirect(uint8_t* first, std::ptrdiff_t stride);
    jpeg_decompress_struct info {};
    JpegErrorManager errors {};
    jpeg_progress_mgr progress {};
    bool created = false;
};
