#pragma once

#include "core/vx_image_container.h"
#include "core/vx_ptr.h"
#include "core/vx_zoom_tile_base.h"

#include <juce_graphics/juce_graphics.h>
#include <tuple>

// Key of a view's tile map: the layer's level id, then row and column in view orientation.
struct TileKey
{
    int level = 0;
    int row = 0;
    int col = 0;

    friend bool operator<(const TileKey& a, const TileKey& b)
    {
        return std::tie(a.level, a.row, a.col) < std::tie(b.level, b.row, b.col);
    }
    friend bool operator==(const TileKey&, const TileKey&) = default;
};

// One cell of a view's tile map: the decoded (or provisional) tile, and the picture paint draws
// together with the parameters it was built for. Message thread only.
struct TileEntry
{
    vx_ptr<vx_zoom_tile_base> tile;
    vx_ptr<imageContainer> container; // the view's scratch container, shared
    juce::Image image;                // null until built
    int col = 0;
    int row = 0;
    int level = 0;
    int order = -1; // serpentine number for the tile label; -1 outside paint and tick
    bool visible = false;
    bool provisional = false;
    bool smooth = true;
    int mode = 3;
    bool channelAsGray = false;
    int zoom = 100;
    // The picture was read from the bordered copy, so a border change must rebuild it.
    bool usedBorder = false;
    // The tile can never arrive (its decode failed for good): drawn as missing, never retried.
    bool failed = false;
    // The picture was built for earlier parameters (filters, display mode, a neighbour's
    // border): it stays on screen until its replacement is built.
    bool stale = false;
    // The real tile gives no picture at this zoom (a sliver that scales to nothing).
    bool blank = false;
    // When the tile was last asked of the level (milliseconds), or never (negative).
    double requestedAtMs = -1.0;

    bool hasImage() const { return image.isValid(); }
    bool hasRealTile() const { return tile && !provisional; }
    // Waiting for its real tile.
    bool isWaiting() const { return !failed && !hasRealTile(); }
    // Shows what it will show for good: the real tile's current picture, or the failed mark.
    bool isSettled() const { return failed || (hasRealTile() && !stale && (hasImage() || blank)); }
    void dropImage()
    {
        image = {};
        usedBorder = false;
        stale = false;
        blank = false;
    }
};
