/*
 * Keeps recently decoded LZW strips in a list ordered from newest to oldest, within a byte budget,
 * and shares them between threads under `lock`. A hit moves the strip to the front. A miss is
 * decoded outside the lock, added at the front, and the oldest strips are dropped until the budget
 * holds. Decoding reads a bounded number of stored bytes, expands them, swaps the samples to host
 * order and undoes the predictor row by row.
 */
#include "loaders/flat_tiff_strip_cache.h"

#include "core/vx_image_container_format.h"
#include "tiff/lzw_decode.h"
#include "tiff/predictor.h"

#include <algorithm>
#include <new>

FlatStripCache::FlatStripCache(const FlatStripLayout& l, size_t budgetBytes)
    : layout(l), budget(budgetBytes)
{
}

FlatStripCache::Strip FlatStripCache::strip(int64_t index, const ReadStored& read)
{
    // An index outside the layout's strips gives null.
    if (index < 0 || index >= static_cast<int64_t>(layout.stripOffsets.size()))
        return nullptr;
    {
        const std::lock_guard guard(lock);
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->first == index)
            {
                // Moved to the front, so eviction drops the least recently used strip first.
                kept.splice(kept.begin(), kept, it);
                return kept.front().second;
            }
    }
    // Decoded without the lock, so other threads can read strips in the meantime.
    Strip decoded = decode(index, read);
    if (!decoded)
        return nullptr;
    const std::lock_guard guard(lock);
    kept.emplace_front(index, decoded);
    keptBytes += decoded->size();
    // Always keep the newest, whatever its size.
    while (keptBytes > budget && kept.size() > 1)
    {
        keptBytes -= kept.back().second->size();
        kept.pop_back();
    }
    return decoded;
}

FlatStripCache::Strip FlatStripCache::decode(int64_t index, const ReadStored& read) const
{
    const auto at = static_cast<size_t>(index);
    // The last strip may be short. Example: height 1000 with 64 rows per strip gives index 15 1000
    // − 960 = 40 rows.
    const int64_t rows = std::min(layout.rowsPerStrip, layout.height - index * layout.rowsPerStrip);
    const auto rowBytes = static_cast<size_t>(layout.rowBytes);
    std::vector<uint8_t> stored;
    auto pixels = std::make_shared<std::vector<uint8_t>>();
    // LZW codes are at most 12 bits for at least one byte: bytes past this bound cannot be
    // needed, whatever the file claims.
    const uint64_t useful = uint64_t {rowBytes} * static_cast<uint64_t>(rows) * 2 + 4096;
    try
    {
        stored.resize(static_cast<size_t>(std::min(layout.stripBytes[at], useful)));
        pixels->resize(rowBytes * static_cast<size_t>(rows));
    }
    catch (const std::bad_alloc&)
    {
        // An allocation that fails gives null, which fails the tile.
        return nullptr;
    }
    if (!read(layout.stripOffsets[at], stored.data(), stored.size()) ||
        !vx_lzw_decode(stored, *pixels))
        return nullptr;
    // Differences are of sample values: bytes go to host order first.
    if (layout.swapSamples)
        swapBytes16(*pixels);
    // The predictor is undone one row at a time.
    if (layout.predictor == 2)
    {
        const int channels = formatChannels(layout.pixelFormat);
        const int bits = formatBitsPerChannel(layout.pixelFormat);
        for (int64_t row = 0; row < rows; ++row)
            if (!undoHorizontalPredictor(
                    std::span<uint8_t>(pixels->data() + static_cast<size_t>(row) * rowBytes,
                                       rowBytes),
                    channels, bits))
                return nullptr;
    }
    return pixels;
}
