#pragma once

#include "core/vx_image_container_format.h"
#include "core/vx_tileloader_base.h"

#include <cstdint>
#include <string>
#include <vector>

class vx_svs_ifdDir_read;
class vx_svs_stream_read;

// Where the rows of a strip TIFF lie, checked against the file when it is read: every strip the
// image needs exists and lies inside the file; an uncompressed strip holds all its rows. LZW
// strips are decoded whole, so their decoded size is capped. A plain value, fixed once built;
// safe to read from any thread.
struct FlatStripLayout
{
    // Largest decoded LZW strip read (a few strips are held at once).
    static constexpr int64_t maxLzwStripBytes = int64_t {64} << 20;

    int32_t width = 0;
    int32_t height = 0;
    int32_t pixelFormat = PF_NONE;
    int32_t bytesPerPixel = 0;
    int64_t rowBytes = 0;
    int64_t rowsPerStrip = 0; // at most the image height
    // 16-bit samples stored in the other byte order than the host's.
    bool swapSamples = false;
    int32_t compression = 1;            // 1 none, 5 LZW
    int32_t predictor = 1;              // 1 none, 2 horizontal differencing (LZW only)
    std::vector<uint64_t> stripOffsets; // exactly the strips the image needs
    std::vector<uint64_t> stripBytes;   // their stored sizes

    uint64_t rowOffset(int64_t row) const
    {
        return stripOffsets[static_cast<size_t>(row / rowsPerStrip)] +
               static_cast<uint64_t>((row % rowsPerStrip) * rowBytes);
    }
    // Rows from `row` to the end of its strip.
    int64_t rowsLeftInStrip(int64_t row) const { return rowsPerStrip - row % rowsPerStrip; }
};

// The metadata an opened flat TIFF reports besides its rows.
struct FlatTiffInfo
{
    std::string description;
    Resolution resolution;
    double magnification = 0.0;
};

// Reads the strip layout and metadata of a directory already read by `reader`. False with a
// one-line reason (no line feed) when the image is not an untiled, chunky strip image of 8-bit
// or 16-bit gray or RGB samples, uncompressed or LZW (with or without the horizontal
// predictor), or when its strips do not fit the file.
bool readFlatStripLayout(vx_svs_stream_read& reader, vx_svs_ifdDir_read& directory,
                         int64_t fileSize, FlatStripLayout& layout, FlatTiffInfo& info,
                         std::string& reason);

// One level of the virtual pyramid: its size, its grid of 256 × 256 tiles, and how many source
// pixels one level pixel stands for in each direction.
struct FlatLevel
{
    ImageSize size;
    ImageSize grid;
    int32_t scale = 1;
};

inline constexpr int32_t flatTileSize = 256;

// Level 0 at full size, then every fourth reduction (scale 4, 16, 64, ...) until a level has at
// most 4 columns or at most 4 rows of tiles.
std::vector<FlatLevel> planFlatLevels(int32_t width, int32_t height);

// The name of another scanner maker's layout that no loader here reads (a pyramid format kind
// that isRefusedFormatKind accepts), e.g. "Leica SCN"; null for the others.
const char* refusedLayoutName(int32_t kind);
