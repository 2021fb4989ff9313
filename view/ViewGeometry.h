#pragma once

#include "core/vx_image_container_format.h"
#include "core/vx_zoom_tile_base.h"

#include <juce_graphics/juce_graphics.h>

class vx_tile_layer;

// The tile grid of one level as the view sees it: tile size, size of the last column and row
// (0 means a full tile) and tile counts, all in level orientation.
struct LevelGeometry
{
    ImageSize tile;
    ImageSize edge;
    ImageSize grid;

    static LevelGeometry of(const vx_tile_layer* layer);
    bool valid() const;
    int lastWidth() const { return edge.width != 0 ? edge.width : tile.width; }
    int lastHeight() const { return edge.height != 0 ? edge.height : tile.height; }
};

// Half-open range of view-orientation tile columns and rows.
struct TileRange
{
    int startCol = 0;
    int startRow = 0;
    int endCol = 0;
    int endRow = 0;

    bool isEmpty() const { return startCol >= endCol || startRow >= endRow; }
    bool contains(int col, int row) const
    {
        return col >= startCol && col < endCol && row >= startRow && row < endRow;
    }
    friend bool operator==(const TileRange&, const TileRange&) = default;
};

// Conversions between level pixels and view pixels (level pixels scaled by zoom / 100 per
// term and turned by `rotation` quarter turns clockwise). Pure functions; every size is
// computed per tile, as the display images are built, so the grid and the pictures agree.
namespace ViewGeometry
{
// Size of the whole image in view pixels; (0, 0) for an invalid level.
ImageSize imageSize(const LevelGeometry& level, int zoomPercent, int rotation);
// Tile size and tile counts in view orientation (unscaled).
ImageSize tileSize(const LevelGeometry& level, int rotation);
ImageSize tileCounts(const LevelGeometry& level, int rotation);
// Size of the first view column and row (unscaled): the last level tile comes first when the
// rotation puts it there.
ImageSize firstTileSize(const LevelGeometry& level, int rotation);

// The view tile (col, row) is this tile of the level.
TilePosition levelTileOf(int col, int row, int rotation, ImageSize levelGrid, int level);
// Pixel (x, y) of a view tile is this pixel of the level tile of size (tw, th).
juce::Point<int> levelPixelOf(int x, int y, int rotation, int tileWidth, int tileHeight);

// Scaled grid steps: F, G (first column width, first row height) and T, U (the others).
struct Steps
{
    int first = 1, firstRow = 1, col = 1, row = 1;
};
Steps steps(const LevelGeometry& level, int zoomPercent, int rotation);

// Tiles touched by a rectangle given relative to the image origin, clamped to the grid.
TileRange visibleTileRange(const LevelGeometry& level, int zoomPercent, int rotation,
                           juce::Rectangle<int> area);
// Position of a view tile's top-left corner relative to the image origin.
juce::Point<int> tileOrigin(const LevelGeometry& level, int zoomPercent, int rotation, int col,
                            int row);
// Size of the display picture of a view tile (its pixels turned and scaled).
ImageSize displayTileSize(const LevelGeometry& level, int zoomPercent, int rotation, int col,
                          int row);
} // namespace ViewGeometry
