/*
 * Collects a histogram over every tile of one resolution level without blocking the message
 * thread. chooseHistogramLevel picks the level. histogramSourceFor wraps it in a LayerSource that
 * maps grid positions onto that level. HistogramCollector queues all positions and keeps a window
 * of requests in flight. It feeds each tile that arrives into LevelHistograms and finishes the
 * count once no position is left waiting.
 */
#include "HistogramCollector.h"

#include "core/vx_zoom_tile_base.h"

#include <algorithm>

namespace
{
constexpr int64_t finerAbovePixels = 4194303;
constexpr int maxFinerSteps = 6;

class LayerSource final : public HistogramSource
{
public:
    explicit LayerSource(vx_ptr<vx_tile_layer> layer) : layer(std::move(layer)) {}

    ImageSize grid() const override { return layer ? layer->getGrid() : ImageSize {}; }
    bool takeTile(TilePosition position, vx_ptr<imageContainer>& out) override
    {
        vx_ptr<vx_zoom_tile_base> tile;
        // The view's cache is left as it is (no removal of merged groups).
        return layer && layer->getTile(onLevel(position), tile, false) && tile &&
               tile->getContainer(out, -1) && out;
    }
    void requestTile(TilePosition position) override
    {
        if (layer)
            layer->requestTile(onLevel(position));
    }
    bool isFailed(TilePosition position) override
    {
        return !layer || layer->isTileFailed(onLevel(position));
    }

private:
    // Collector positions always carry level 0, so the layer's own level is written in before each
    // call reaches the layer.
    TilePosition onLevel(TilePosition position) const
    {
        position.level = layer->getLevel();
        return position;
    }

    vx_ptr<vx_tile_layer> layer;
};
} // namespace

std::unique_ptr<HistogramSource> histogramSourceFor(const vx_ptr<vx_tile_layer>& level)
{
    return std::make_unique<LayerSource>(level);
}

vx_ptr<vx_tile_layer> chooseHistogramLevel(const vx_ptr<vx_tile_layer>& level)
{
    vx_ptr<vx_tile_layer> chosen = level;
    if (!chosen)
        return chosen;
    // The walk stops below a coarser level that is a scale layer, so it ends on the coarsest level
    // that is not one.
    while (chosen->getCoarser() && !chosen->getCoarser()->isScaleLayer())
        chosen = chosen->getCoarser();
    for (int step = 0; step < maxFinerSteps; ++step)
    {
        const ImageSize size = chosen->getLevelSize();
        const vx_ptr<vx_tile_layer> finer = chosen->getFiner();
        // The product is taken in 64 bits so that large levels cannot overflow int. The loop ends
        // on the first level above the limit: with level sizes 1000x1000, 2000x2000 and 4000x4000,
        // it passes 1,000,000 and 4,000,000 and stops on 4000x4000, whose 16,000,000 pixels exceed
        // the limit.
        if (int64_t {size.width} * size.height > finerAbovePixels || !finer)
            break;
        chosen = finer;
    }
    // Only one step finer is tried; if that level has no thread either, the chosen level stays as
    // it is.
    if (!chosen->hasThread())
        if (const vx_ptr<vx_tile_layer> finer = chosen->getFiner(); finer && finer->hasThread())
            chosen = finer;
    return chosen;
}

HistogramCollector::HistogramCollector(std::unique_ptr<HistogramSource> from, bool is16Bit)
    : source(std::move(from)), counts(is16Bit)
{
    // A null source gives an empty grid, so no position is queued and the count is finished at
    // once below.
    const ImageSize grid = source ? source->grid() : ImageSize {};
    // Columns outer, rows inner.
    for (int col = 0; col < grid.width; ++col)
        for (int row = 0; row < grid.height; ++row)
        {
            toRequest.push_back({col, row, 0});
            pending.push_back({col, row, 0});
        }
    totalTiles = static_cast<double>(pending.size());
    // Only the first requestsAhead positions are asked for now; each tile later taken or failed in
    // step() releases one more from the queue.
    for (int i = 0; i < requestsAhead && !toRequest.empty(); ++i)
    {
        source->requestTile(toRequest.front());
        toRequest.pop_front();
    }
    if (pending.empty())
        counts.finish();
}

double HistogramCollector::progress() const
{
    if (totalTiles <= 0.0)
        return 1.0;
    // This counts tiles asked for, not tiles counted: with 100 tiles and 16 requested at
    // construction it reports 0.16.
    return (totalTiles - static_cast<double>(toRequest.size())) / totalTiles;
}

bool HistogramCollector::step()
{
    if (pending.empty())
        return false;
    bool counted = false;
    bool askedAgain = false;
    std::vector<TilePosition> still;
    still.reserve(pending.size());
    for (const TilePosition& at : pending)
    {
        vx_ptr<imageContainer> pixels;
        if (source->takeTile(at, pixels))
        {
            // Each tile taken frees a slot, so the number in flight stays at requestsAhead until
            // the queue runs dry.
            if (!toRequest.empty())
            {
                source->requestTile(toRequest.front());
                toRequest.pop_front();
            }
            counts.count(pixels.get());
            counted = true;
            continue;
        }
        if (source->isFailed(at))
        {
            // It will never come: it must not hold up the count, and it frees its place.
            ++failed;
            if (!toRequest.empty())
            {
                source->requestTile(toRequest.front());
                toRequest.pop_front();
            }
            continue;
        }
        // A re-request happens only after every position has been asked for, and only for the
        // first still-missing tile of this pass.
        if (toRequest.empty() && !askedAgain)
        {
            // The decode thread may have dropped it; ask once more.
            source->requestTile(at);
            askedAgain = true;
        }
        still.push_back(at);
    }
    // Tiles taken or failed drop out; the rest keep their order for the next pass.
    pending.swap(still);
    if (pending.empty())
        counts.finish();
    return counted;
}
