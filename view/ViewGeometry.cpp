/*
 * Computes where the tiles of one pyramid level sit in the view after zoom scaling and
 * quarter-turn rotation: image size, tile counts, each tile's origin and picture size, and the
 * tiles a rectangle touches. LevelGeometry::of reads a layer, and every function takes that struct
 * plus zoom and rotation, so nothing is stored between calls. Each tile term is scaled on its own
 * and truncated, so the sum of the tile sizes equals imageSize. An odd turn swaps the axes, and a
 * turn can move the short last level column or row to the front. steps and axisRange therefore
 * treat the first cell (F) apart from the others (T).
 */
#include "ViewGeometry.h"

#include "core/vx_tile_layer.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace
{
// Negative values become 0 and sums past int range become INT_MAX, so every size handed out is a
// non-negative int.
int clampToInt(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, 0, std::numeric_limits<int>::max()));
}

// Truncates toward zero, e.g. a 255-pixel tile at 66 % gives 16830 / 100 = 168.
int64_t scaled(int64_t v, int zoomPercent)
{
    return v * zoomPercent / 100;
}

bool odd(int rotation)
{
    return (rotation & 1) != 0;
}

ImageSize swappedIf(bool swap, ImageSize s)
{
    return swap ? ImageSize {s.height, s.width} : s;
}

// startCol / endCol of one axis, as the grid places the first cell (width f) before the
// others (width t).
void axisRange(int64_t x, int64_t w, int64_t f, int64_t t, int count, int& start, int& end)
{
    // Cell c > 0 covers [F + (c-1)T, F + cT). With F = 50, T = 100, x = 120 the start is
    // (120-50)/100 + 1 = 1.
    start = x <= f ? 0 : static_cast<int>(std::min<int64_t>(count, (x - f) / t + 1));
    // The index after the cell holding pixel x + w - 1, capped at count. With w = 200 this is
    // (200+100+120-50-1)/100 + 1 = 4, so cells 1 to 3 are touched.
    end = x + w <= f ? 1 : static_cast<int>(std::min<int64_t>(count, (w + t + x - f - 1) / t + 1));
    end = std::min(end, count);
}
} // namespace

LevelGeometry LevelGeometry::of(const vx_tile_layer* layer)
{
    if (!layer)
        return {};
    return {layer->getTileSize(), layer->getEdgeSize(), layer->getGrid()};
}

bool LevelGeometry::valid() const
{
    // edge is not checked, since 0 there means a full tile.
    return tile.width > 0 && tile.height > 0 && grid.width > 0 && grid.height > 0;
}

namespace ViewGeometry
{
ImageSize imageSize(const LevelGeometry& level, int zoomPercent, int rotation)
{
    if (!level.valid())
        return {};
    // Scaling per term differs from scaling the total: tile 256, last 100, 3 columns at 66 % gives
    // 66 + 168 × 2 = 402, not 403.
    const int64_t w = scaled(level.lastWidth(), zoomPercent) +
                      scaled(level.tile.width, zoomPercent) * (level.grid.width - 1);
    const int64_t h = scaled(level.lastHeight(), zoomPercent) +
                      scaled(level.tile.height, zoomPercent) * (level.grid.height - 1);
    return swappedIf(odd(rotation), {clampToInt(w), clampToInt(h)});
}

ImageSize tileSize(const LevelGeometry& level, int rotation)
{
    return swappedIf(odd(rotation), level.tile);
}

ImageSize tileCounts(const LevelGeometry& level, int rotation)
{
    return swappedIf(odd(rotation), level.grid);
}

ImageSize firstTileSize(const LevelGeometry& level, int rotation)
{
    const int tw = level.tile.width, th = level.tile.height;
    const int lw = level.lastWidth(), lh = level.lastHeight();
    // rotation & 3 folds any turn count into 0..3. In case 1 the first view column is the level's
    // last row turned, so its width is lh; the first view row is a full level column, so its
    // height is tw.
    switch (rotation & 3)
    {
    case 1:
        return {lh, tw};
    case 2:
        return {lw, lh};
    case 3:
        return {th, lw};
    default:
        return {tw, th};
    }
}

TilePosition levelTileOf(int col, int row, int rotation, ImageSize grid, int level)
{
    const int nc = grid.width, nr = grid.height;
    // grid is the level's tile grid, not the view's. In case 1 with 4 × 3 level tiles, view (0, 0)
    // is level tile (0, 2).
    switch (rotation & 3)
    {
    case 1:
        return {row, nr - 1 - col, level};
    case 2:
        return {nc - 1 - col, nr - 1 - row, level};
    case 3:
        return {nc - 1 - row, col, level};
    default:
        return {col, row, level};
    }
}

// tw and th are level tile dimensions, so the mirrored coordinate stays inside the level tile.
juce::Point<int> levelPixelOf(int x, int y, int rotation, int tw, int th)
{
    switch (rotation & 3)
    {
    case 1:
        return {y, th - 1 - x};
    case 2:
        return {tw - 1 - x, th - 1 - y};
    case 3:
        return {tw - 1 - y, x};
    default:
        return {x, y};
    }
}

Steps steps(const LevelGeometry& level, int zoomPercent, int rotation)
{
    const ImageSize first = firstTileSize(level, rotation);
    const ImageSize tile = tileSize(level, rotation);
    // A one-pixel tile at 66 % scales to 0; the grid still needs a step.
    const auto step = [zoomPercent](int v)
    { return std::max(1, clampToInt(scaled(v, zoomPercent))); };
    return {step(first.width), step(first.height), step(tile.width), step(tile.height)};
}

TileRange visibleTileRange(const LevelGeometry& level, int zoomPercent, int rotation,
                           juce::Rectangle<int> area)
{
    if (!level.valid())
        return {};
    // Image size is in view orientation. The steps below use the same rotation, so both axes
    // match.
    const ImageSize image = imageSize(level, zoomPercent, rotation);
    const ImageSize counts = tileCounts(level, rotation);
    const Steps s = steps(level, zoomPercent, rotation);
    // Clamp the left edge to the image and keep the right edge where it was.
    int64_t x = area.getX(), y = area.getY();
    int64_t w = area.getWidth(), h = area.getHeight();
    // Shrinking w by the negative offset keeps the right edge fixed; x = -30, w = 100 becomes x =
    // 0, w = 70.
    if (x < 0)
    {
        w += x;
        x = 0;
    }
    if (y < 0)
    {
        h += y;
        y = 0;
    }
    // axisRange caps the end at count, so the range never leaves the grid.
    w = std::min<int64_t>(w, image.width);
    h = std::min<int64_t>(h, image.height);
    // An empty rectangle, or one wholly right of or below the image, yields the default range, all
    // zeros, which isEmpty reports.
    if (w <= 0 || h <= 0 || x >= image.width || y >= image.height)
        return {};
    TileRange range;
    axisRange(x, w, s.first, s.col, counts.width, range.startCol, range.endCol);
    axisRange(y, h, s.firstRow, s.row, counts.height, range.startRow, range.endRow);
    return range;
}

juce::Point<int> tileOrigin(const LevelGeometry& level, int zoomPercent, int rotation, int col,
                            int row)
{
    const Steps s = steps(level, zoomPercent, rotation);
    // Column 0 starts at 0 and column c at F + (c-1)T; with F = 66 and T = 168, column 2 starts at
    // 234.
    const int64_t x = col == 0 ? 0 : s.first + int64_t {col - 1} * s.col;
    const int64_t y = row == 0 ? 0 : s.firstRow + int64_t {row - 1} * s.row;
    return {clampToInt(x), clampToInt(y)};
}

ImageSize displayTileSize(const LevelGeometry& level, int zoomPercent, int rotation, int col,
                          int row)
{
    // The view tile is mapped back to the level only to learn whether it is a last column or row.
    // The level index passed here is not used further.
    const TilePosition t = levelTileOf(col, row, rotation, level.grid, 0);
    const int w = t.column == level.grid.width - 1 ? level.lastWidth() : level.tile.width;
    const int h = t.row == level.grid.height - 1 ? level.lastHeight() : level.tile.height;
    // Turned first and then scaled per axis, as in imageSize, so a tile's picture fills exactly
    // the cell the grid gives it.
    const ImageSize turned = swappedIf(odd(rotation), {w, h});
    return {clampToInt(scaled(turned.width, zoomPercent)),
            clampToInt(scaled(turned.height, zoomPercent))};
}
} // namespace ViewGeometry
