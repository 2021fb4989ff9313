#pragma once

#include "decode/vx_file_info.h"

struct jpeg_decompress_struct;
class vx_stream;

// Header summary of a JPEG picture. Colour types: 6 grayscale, 4 RGB, 3 YCbCr; pictures in
// other colour spaces (CMYK, YCCK) give an invalid summary, since nothing here decodes them.
// Output formats: grayscale {6}, RGB {4}, YCbCr {3, 4}.
class vx_JPEGFileInfo final : public vx_FileInfo
{
public:
    // Reads the header with a decompressor of its own, from position 0, and leaves the stream
    // at position 0. False (and an invalid summary) when the stream holds no readable header.
    bool read(vx_stream* stream);

    // Takes the summary from a decompressor whose header has been read.
    void setFromHeader(const jpeg_decompress_struct& header);
    void clear() { reset(); }
};
