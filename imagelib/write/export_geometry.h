#pragma once

#include "core/vx_image_container_format.h"

#include <cstdint>
#include <string>
#include <vector>

// Where the pixels of an export come from and go to: a rectangle of one level, turned by
// quarter turns clockwise, produced band by band. A band is what one row of source tiles gives
// after the turn (a row of tiles, or a column of them for odd turns), so every tile is read once
// and a band is as high as a turned tile.
//
// Plain values; safe from any thread.

struct ExportRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct ExportBand
{
    int32_t outputRow = 0; // first output row
    int32_t rows = 0;
    // The source tiles of the band, inclusive ranges of the level's tile grid.
    int32_t firstColumn = 0;
    int32_t lastColumn = 0;
    int32_t firstRow = 0;
    int32_t lastRow = 0;

    int64_t tileCount() const
    {
        return int64_t {lastColumn - firstColumn + 1} * (lastRow - firstRow + 1);
    }
};

struct ExportGeometry
{
    ExportRect crop;          // in the level's pixels, inside the level
    int32_t quarterTurns = 0; // clockwise, 0..3
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    ImageSize tileSize;
    std::vector<ExportBand> bands; // top to bottom of the output, covering every row once
    int64_t tileCount = 0;
};

// Plans the export of `crop` (width or height 0: the whole level) of a level of `levelSize`
// in tiles of `tileSize`. False with a one-line reason when the rectangle misses the level or
// the sizes are unusable.
bool planExportGeometry(ImageSize levelSize, ImageSize tileSize, ExportRect crop,
                        int32_t quarterTurns, ExportGeometry& out, std::string& reason);

// Where a part of the crop (crop-relative coordinates) lands in the output after the turn.
ExportRect outputRectOf(const ExportGeometry& geometry, ExportRect cropPart);

// Strip height of an exported TIFF for a level's tile height: half of it, halved again while it
// is even and above 32 (512 gives 32, 240 gives 30, 200 gives 25); at least 1.
int32_t exportRowsPerStrip(int32_t tileHeight);
