// Building, starting and dismantling a chain of tile layers.

#include "core/vx_tile_layer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
// Both sides may differ by at most one pixel; the difference is taken in 64 bits so extreme int32
// sizes cannot overflow. Halving 2001 gives 1000, so a stored level of 1001 still matches.
bool withinOnePixel(ImageSize a, ImageSize b)
{
    return std::abs(int64_t {a.width} - b.width) <= 1 &&
           std::abs(int64_t {a.height} - b.height) <= 1;
}

// The chain stops growing at the first layer whose grid is 1x1.
bool isSingleTile(ImageSize grid)
{
    return grid.width == 1 && grid.height == 1;
}

// Chains are at most this long: every layer halves, so 32-bit sizes need fewer.
constexpr int32_t maxChainLength = 40;
} // namespace

// Reads the stored level sizes once, then builds the chain from this layer. Each layer within one
// pixel of a stored level gets a new decode thread for that stored level; the others get none. A
// null loader fails at once.
bool vx_tile_layer::buildChain(vx_tileloader_base* loader, int32_t imageIndex, int32_t kind)
{
    if (!loader)
        return false;
    const std::vector<ImageSize> stored = loader->getLevelSizes(imageIndex);
    // Shared by every thread created here. The lambda captures by reference, which holds because
    // buildWith calls it only before returning.
    const vx_ptr<vx_tileloader_base> owner(loader);
    return buildWith(imageIndex, kind,
                     [&](vx_tile_layer& layer) -> vx_ptr<vx_tile_thread>
                     {
                         for (size_t i = 0; i < stored.size(); ++i)
                         {
                             // The first stored level in index order wins; the layer is snapped to
                             // that exact size, which is why buildWith computes the grid again.
                             if (!withinOnePixel(stored[i], layer.levelSize))
                                 continue;
                             const auto storedLevel = static_cast<int32_t>(i);
                             layer.levelSize = stored[i];
                             return vx_make<vx_tile_thread>(
                                 owner, storedLevel, imageIndex,
                                 loader->getPixelFormat(storedLevel, imageIndex));
                         }
                         return {};
                     });
}

// Like buildChain, but layers reuse the given threads instead of creating new ones. The image
// index comes from the first non-null thread, falling back to this layer's own image.
bool vx_tile_layer::buildChainOnThreads(const std::vector<vx_ptr<vx_tile_thread>>& threads,
                                        int32_t kind)
{
    int32_t imageIndex = image;
    for (const auto& candidate : threads)
        if (candidate)
        {
            imageIndex = candidate->getImage();
            break;
        }
    return buildWith(imageIndex, kind,
                     [&](vx_tile_layer& layer) -> vx_ptr<vx_tile_thread>
                     {
                         for (const auto& candidate : threads)
                         {
                             // Threads without a loader cannot report a size and are skipped.
                             if (!candidate || !candidate->getLoader())
                                 continue;
                             const ImageSize size = candidate->getLoader()->getLevelSize(
                                 candidate->getStoredLevel(), candidate->getImage());
                             if (!withinOnePixel(size, layer.levelSize))
                                 continue;
                             layer.levelSize = size;
                             return candidate;
                         }
                         return {};
                     });
}

// Walks from this layer to coarser ones. Each layer gets the image and kind, a grid, the release
// of its old coarser chain and a thread from the matcher, then a half-size coarser layer is made,
// until a 1x1 grid. It returns false only when this first layer's grid fails or the chain passes
// 40 layers. A later grid failure ends the numbered chain at the previous layer.
bool vx_tile_layer::buildWith(int32_t imageIndex, int32_t kind, const ThreadMatcher& matchThread)
{
    std::vector<vx_ptr<vx_tile_layer>> chain;
    vx_ptr<vx_tile_layer> layer(this);
    while (layer)
    {
        if (chain.size() >= maxChainLength)
        {
            std::fputs("Tile layer chain too long\n", stderr);
            return false;
        }
        layer->image = imageIndex;
        layer->requestKind = kind;
        if (!layer->computeGrid())
        {
            if (chain.empty())
                return false;
            break;
        }
        // The old coarser chain is taken under the lock but shut down after it is released,
        // because shutdown takes each layer's lock. Clearing thread keeps a layer without a match
        // from keeping a stale one.
        vx_ptr<vx_tile_layer> oldCoarser;
        {
            const std::lock_guard guard(layer->lock);
            oldCoarser = std::move(layer->coarser);
            layer->thread = nullptr;
        }
        if (oldCoarser)
            oldCoarser->shutdown();
        // A stored level of (almost) this size gives the layer its exact size and a thread.
        if (vx_ptr<vx_tile_thread> decoder = matchThread(*layer))
        {
            // The matcher may have snapped levelSize to the stored size, so the grid is
            // recomputed.
            layer->computeGrid();
            const std::lock_guard guard(layer->lock);
            layer->thread = std::move(decoder);
        }
        chain.push_back(layer);
        if (isSingleTile(layer->grid))
            break;
        // A one-pixel-thin image keeps one pixel in that direction rather than ending the chain
        // before it fits one tile.
        vx_ptr<vx_tile_layer> next =
            vx_make<vx_tile_layer>(ImageSize {std::max(1, layer->levelSize.width / 2),
                                              std::max(1, layer->levelSize.height / 2)},
                                   layer->tileSize);
        // The reduction from the finest layer doubles per step: 1, 2, 4 and so on.
        next->scale = layer->scale * 2;
        {
            const std::lock_guard guard(layer->lock);
            // Each link is set under its own layer's lock, one lock at a time.
            layer->coarser = next;
        }
        {
            const std::lock_guard guard(next->lock);
            next->finer = layer;
        }
        layer = std::move(next);
    }
    // Levels count from the coarsest layer.
    const auto count = static_cast<int32_t>(chain.size());
    // With 5 layers, the finest gets level 4 and the coarsest level 0.
    for (int32_t i = 0; i < count; ++i)
        chain[static_cast<size_t>(i)]->level = count - 1 - i;
    for (int32_t i = 0; i + 1 < count; ++i)
    {
        vx_tile_layer& fine = *chain[static_cast<size_t>(i)];
        vx_tile_layer& coarse = *chain[static_cast<size_t>(i) + 1];
        // A small synthesised layer right above a small stored one would otherwise hold merges
        // nobody can trim away; keeping only the stored layer whole is enough for placeholders.
        if (fine.keepAll && fine.thread && coarse.keepAll && !coarse.thread &&
            !isSingleTile(coarse.grid))
            coarse.keepAll = false;
    }
    return true;
}

// Walks from this layer to coarser ones: runs each layer's shutdownLayer hook, marks it closed,
// and drops both its links and its merge thread under its lock. The decode thread is handled
// outside the lock. Layers finer than this one are not visited.
void vx_tile_layer::shutdown()
{
    vx_ptr<vx_tile_layer> layer(this);
    while (layer)
    {
        layer->shutdownLayer();
        layer->closed.store(true);
        vx_ptr<vx_tile_layer> next;
        vx_ptr<vx_tile_layer> previous;
        vx_ptr<vx_tile_thread> decoder;
        {
            const std::lock_guard guard(layer->lock);
            next = std::move(layer->coarser);
            previous = std::move(layer->finer);
            // Copied, not moved: the layer keeps its thread pointer after shutdown.
            decoder = layer->thread;
            layer->mergeThread = nullptr;
        }
        if (decoder)
        {
            // Threads belong to the main chain; a secondary chain only withdraws its own
            // requests and results so the main view keeps decoding.
            if (layer->requestKind == TILE_KIND_MAIN)
                decoder->stop();
            else
            {
                decoder->cancelRequests(layer->requestKind);
                decoder->trimResults(layer->requestKind, true);
            }
        }
        layer = std::move(next);
    }
}

// Each layer from here to coarser ones gets as merge thread the thread of the nearest layer at or
// before it in this walk that has one. With threads on this layer and the one two steps coarser,
// layers 0 and 1 use the first and layers 2 onward use the second. Turning it off clears them all.
void vx_tile_layer::setMergeOnThreads(bool on)
{
    vx_ptr<vx_tile_thread> nearest;
    for (vx_ptr<vx_tile_layer> layer(this); layer; layer = layer->getCoarser())
    {
        const std::lock_guard guard(layer->lock);
        if (layer->thread)
            nearest = layer->thread;
        layer->mergeThread = on ? nearest : nullptr;
    }
}

void vx_tile_layer::setCoarser(const vx_ptr<vx_tile_layer>& layer)
{
    vx_ptr<vx_tile_layer> old;
    {
        const std::lock_guard guard(lock);
        // The old chain is shut down outside the lock, and never when the same layer is linked
        // again.
        old = std::exchange(coarser, layer);
    }
    if (old && old != layer)
        old->shutdown();
    if (layer)
    {
        const std::lock_guard guard(layer->lock);
        layer->finer = vx_ptr<vx_tile_layer>(this);
    }
}

// Starts each thread from here to coarser ones, and a failure does not stop the rest. start comes
// first in the expression, so it runs even after an earlier failure; the result is true only if
// all started.
bool vx_tile_layer::startThreads()
{
    bool ok = true;
    for (vx_ptr<vx_tile_layer> layer(this); layer; layer = layer->getCoarser())
        if (const vx_ptr<vx_tile_thread> decoder = layer->getThread())
            ok = decoder->start() && ok;
    return ok;
}

// Walks to finer layers and tells just the first thread found.
void vx_tile_layer::startSecondaryThreads(bool two)
{
    for (vx_ptr<vx_tile_layer> layer(this); layer; layer = layer->getFiner())
        if (const vx_ptr<vx_tile_thread> decoder = layer->getThread())
        {
            decoder->startSecondaryThreads(two, true);
            return;
        }
}

void vx_tile_layer::stopSecondaryThreads()
{
    for (vx_ptr<vx_tile_layer> layer(this); layer; layer = layer->getFiner())
        if (const vx_ptr<vx_tile_thread> decoder = layer->getThread())
        {
            decoder->stopSecondaryThreads();
            return;
        }
}

// Appends to out without clearing it, finest first.
void vx_tile_layer::getThreads(std::vector<vx_ptr<vx_tile_thread>>& out) const
{
    for (vx_ptr<vx_tile_layer> layer(const_cast<vx_tile_layer*>(this)); layer;
         layer = layer->getCoarser())
        if (vx_ptr<vx_tile_thread> decoder = layer->getThread())
            out.push_back(std::move(decoder));
}

// The finest layer takes stored level 0's size and the loader's tile size. On failure, shutdown
// releases whatever was linked before null is returned.
vx_ptr<vx_tile_layer> vx_createTileChain(vx_tileloader_base* loader, int32_t image, int32_t kind)
{
    if (!loader)
        return {};
    const ImageSize size = loader->getLevelSize(0, image);
    const ImageSize tile = loader->getTileSize(image);
    vx_ptr<vx_tile_layer> finest = vx_make<vx_tile_layer>(size, tile);
    if (!finest->buildChain(loader, image, kind))
    {
        std::fputs("Cannot build tile layers\n", stderr);
        finest->shutdown();
        return {};
    }
    return finest;
}

// Same size and tile size as the main chain's finest layer, with the main chain's threads shared.
// Shutting down a chain of another kind then withdraws only its requests.
vx_ptr<vx_tile_layer> vx_createTileChainOnThreads(vx_tile_layer* mainFinest, int32_t kind)
{
    if (!mainFinest)
        return {};
    std::vector<vx_ptr<vx_tile_thread>> threads;
    mainFinest->getThreads(threads);
    vx_ptr<vx_tile_layer> finest =
        vx_make<vx_tile_layer>(mainFinest->getLevelSize(), mainFinest->getTileSize());
    if (!finest->buildChainOnThreads(threads, kind))
    {
        std::fputs("Cannot build tile layers\n", stderr);
        finest->shutdown();
        return {};
    }
    return finest;
}
