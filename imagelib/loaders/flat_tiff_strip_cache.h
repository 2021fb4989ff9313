#pragma once

#include "loaders/flat_tiff_layout.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

// The decoded LZW strips of a flat TIFF, the most recent kept up to a byte budget: the tiles of
// one tile row share their strips, and a strip is decoded whole.
//
// strip() may be called from several threads: the cache has its own lock, the stored bytes are
// read through the caller's function (which takes the loader's lock) and decoding runs outside
// every lock. Two threads asking for the same missing strip may both decode it. Strips handed
// out are immutable and stay valid while held.
class FlatStripCache
{
public:
    using Strip = std::shared_ptr<const std::vector<uint8_t>>;
    // Reads `bytes` stored bytes at `offset` into dst; false on a short read.
    using ReadStored = std::function<bool(uint64_t offset, uint8_t* dst, size_t bytes)>;

    FlatStripCache(const FlatStripLayout& layout, size_t budgetBytes);

    // Strip `index` decoded: rows of layout.rowBytes in host byte order, the predictor undone.
    // Null when it cannot be read or does not decode to its rows.
    Strip strip(int64_t index, const ReadStored& read);

private:
    Strip decode(int64_t index, const ReadStored& read) const;

    const FlatStripLayout& layout;
    const size_t budget;
    std::mutex lock;
    // Guarded by lock: most recent first.
    std::list<std::pair<int64_t, Strip>> kept;
    size_t keptBytes = 0;
};
