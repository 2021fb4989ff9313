/*
 * Turns an export request into a plan: clamps the crop to the level, derives the turned output
 * size, and lists bands of source tiles ordered by their first output row. Each band's output rows
 * come from mapping its crop-relative extent through outputRectOf. exportRowsPerStrip chooses a
 * strip height from the tile height alone.
 */
#include "write/export_geometry.h"

#include <algorithm>

namespace
{
// [start, end) of tile `index` along one axis, cut to [low, high).
std::pair<int32_t, int32_t> span(int32_t index, int32_t tile, int32_t low, int32_t high)
{
    // 64-bit arithmetic keeps index * tile from overflowing before clipping: tile 2 of 256 pixels
    // clipped to [300, 700) gives [512, 700).
    const int64_t start = std::max<int64_t>(int64_t {index} * tile, low);
    const int64_t end = std::min<int64_t>(int64_t {index + 1} * tile, high);
    return {static_cast<int32_t>(start), static_cast<int32_t>(end)};
}
} // namespace

bool planExportGeometry(ImageSize levelSize, ImageSize tileSize, ExportRect crop,
                        int32_t quarterTurns, ExportGeometry& out, std::string& reason)
{
    if (levelSize.width <= 0 || levelSize.height <= 0 || tileSize.width <= 0 ||
        tileSize.height <= 0)
    {
        reason = "the level has no usable size";
        return false;
    }
    // Width or height 0 means the whole level; negative sizes are refused below.
    if (crop.width == 0 || crop.height == 0)
        crop = {0, 0, levelSize.width, levelSize.height};
    // Edges clamp to the level in 64 bits: x = -100 with width 500 on a 1000-wide level gives [0,
    // 400).
    const int64_t left = std::max<int64_t>(crop.x, 0);
    const int64_t top = std::max<int64_t>(crop.y, 0);
    const int64_t right = std::min<int64_t>(int64_t {crop.x} + crop.width, levelSize.width);
    const int64_t bottom = std::min<int64_t>(int64_t {crop.y} + crop.height, levelSize.height);
    if (crop.width < 0 || crop.height < 0 || left >= right || top >= bottom)
    {
        reason = "the region " + std::to_string(crop.x) + "," + std::to_string(crop.y) + " " +
                 std::to_string(crop.width) + "x" + std::to_string(crop.height) +
                 " lies outside the level (" + std::to_string(levelSize.width) + "x" +
                 std::to_string(levelSize.height) + ")";
        return false;
    }
    ExportGeometry made;
    made.crop = {static_cast<int32_t>(left), static_cast<int32_t>(top),
                 static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
    // The mask reduces any turn count, negative ones included, to 0..3: -1 gives 3, 5 gives 1.
    made.quarterTurns = quarterTurns & 3;
    made.tileSize = tileSize;
    const bool odd = (made.quarterTurns & 1) != 0;
    made.outputWidth = odd ? made.crop.height : made.crop.width;
    made.outputHeight = odd ? made.crop.width : made.crop.height;

    const ExportRect& c = made.crop;
    // c.x + c.width - 1 is the crop's last pixel: x 300, width 400 in 256-pixel tiles covers
    // columns 1 to 2.
    const int32_t firstColumn = c.x / tileSize.width;
    const int32_t lastColumn = (c.x + c.width - 1) / tileSize.width;
    const int32_t firstRow = c.y / tileSize.height;
    const int32_t lastRow = (c.y + c.height - 1) / tileSize.height;
    // Odd turns make a band of each tile column, even turns of each tile row.
    const int32_t first = odd ? firstColumn : firstRow;
    const int32_t last = odd ? lastColumn : lastRow;
    for (int32_t i = first; i <= last; ++i)
    {
        ExportBand band;
        band.firstColumn = odd ? i : firstColumn;
        band.lastColumn = odd ? i : lastColumn;
        band.firstRow = odd ? firstRow : i;
        band.lastRow = odd ? lastRow : i;
        // The band's extent along its axis is clipped to the crop, then made crop-relative so
        // outputRectOf can turn it.
        const auto [start, end] = odd ? span(i, tileSize.width, c.x, c.x + c.width)
                                      : span(i, tileSize.height, c.y, c.y + c.height);
        const ExportRect part = odd ? ExportRect {start - c.x, 0, end - start, c.height}
                                    : ExportRect {0, start - c.y, c.width, end - start};
        // After the turn each band spans the whole output width, so only its rows are kept.
        const ExportRect placed = outputRectOf(made, part);
        band.outputRow = placed.y;
        band.rows = placed.height;
        made.tileCount += band.tileCount();
        made.bands.push_back(band);
    }
    // For turns 2 and 3 the last source band lands on top of the output, hence the sort.
    std::sort(made.bands.begin(), made.bands.end(),
              [](const ExportBand& a, const ExportBand& b) { return a.outputRow < b.outputRow; });
    out = std::move(made);
    return true;
}

ExportRect outputRectOf(const ExportGeometry& g, ExportRect p)
{
    const int32_t w = g.crop.width;
    const int32_t h = g.crop.height;
    switch (g.quarterTurns)
    {
    case 1: // output (x, y) shows crop (y, h - 1 - x)
        return {h - p.y - p.height, p.x, p.height, p.width};
    case 2:
        // A half turn mirrors both axes: a part at the crop's top left lands at the output's
        // bottom right.
        return {w - p.x - p.width, h - p.y - p.height, p.width, p.height};
    case 3: // output (x, y) shows crop (w - 1 - y, x)
        return {p.y, w - p.x - p.width, p.height, p.width};
    default:
        return p;
    }
}

int32_t exportRowsPerStrip(int32_t tileHeight)
{
    // Halving stops at the first odd value or at 32 or below; a tile height of 0 or 1 ends at 1
    // through max.
    int32_t rows = tileHeight / 2;
    while (rows > 32 && rows % 2 == 0)
        rows /= 2;
    return std::max(rows, 1);
}
