#pragma once

#include "LevelHistograms.h"
#include "core/vx_image_container.h"
#include "core/vx_ptr.h"
#include "core/vx_tile_layer.h"

#include <deque>
#include <memory>
#include <vector>

// Where the histogram's tiles come from: one resolution level, asked without blocking.
class HistogramSource
{
public:
    virtual ~HistogramSource() = default;
    virtual ImageSize grid() const = 0;
    // The decoded tile's pixels if it is there now (never blocks).
    virtual bool takeTile(TilePosition position, vx_ptr<imageContainer>& out) = 0;
    virtual void requestTile(TilePosition position) = 0;
    // The tile can never arrive (its decode failed for good).
    virtual bool isFailed(TilePosition position) = 0;
};

// A level of the view's chain as a histogram source.
std::unique_ptr<HistogramSource> histogramSourceFor(const vx_ptr<vx_tile_layer>& level);

// The level the histogram is counted on: from `level` to the coarsest, then up to six steps
// finer while the level has at most 4,194,303 pixels and a finer one exists; a level without a
// decode thread gives way to a finer one that has one.
vx_ptr<vx_tile_layer> chooseHistogramLevel(const vx_ptr<vx_tile_layer>& level);

// Counts every tile of a level into LevelHistograms while the dialog stays usable: at most 16
// requests outstanding, each counted tile releasing the next; once all were asked for, one tile
// still missing is asked again per step. A tile reported failed is given up, so the count
// always ends with what did decode.
//
// Call step() on a timer until done(). One thread (the message thread).
class HistogramCollector
{
public:
    static constexpr int requestsAhead = 16;

    HistogramCollector(std::unique_ptr<HistogramSource> source, bool is16Bit);

    // One pass over the waiting tiles; true when a tile was counted.
    bool step();
    bool done() const { return pending.empty(); }
    // Share of the tiles requested so far, 0..1 (1 for a level without tiles).
    double progress() const;
    int failedTiles() const { return failed; }
    // Valid (finished) once done.
    const LevelHistograms& histograms() const { return counts; }

private:
    std::unique_ptr<HistogramSource> source;
    LevelHistograms counts;
    std::deque<TilePosition> toRequest;
    std::vector<TilePosition> pending;
    double totalTiles = 0.0;
    int failed = 0;
};
