#pragma once

#include <array>
#include <cstdint>

// The TIFF file header as vx_svs_stream_read::readHeader finds it (and the writer rewrites it).
struct TiffHeader
{
    std::array<uint8_t, 16> raw {}; // the first 16 bytes of the file
    bool bigTiff = false;
    uint64_t firstOffset = 0; // offset of the first directory; 0 means none
};
