/*
 * Implements the raw tile: owned, zero-filled bytes with a separate logical size and capacity, a
 * process-wide count of live tiles, and deep copies. Because allocate discards the old bytes
 * first, setSize works only within what the latest allocate made.
 */
#include "core/vx_raw_tile.h"

#include <cstdio>
#include <cstring>
#include <new>

std::atomic<int32_t> vx_raw_tile::live {0};

// Counted here rather than in the factory so tiles made any other way are counted too.
vx_raw_tile::vx_raw_tile()
{
    live.fetch_add(1, std::memory_order_relaxed);
}

vx_raw_tile::~vx_raw_tile()
{
    live.fetch_sub(1, std::memory_order_relaxed);
}

bool vx_raw_tile::allocate(int32_t byteCount, ImageSize newTileSize)
{
    // Cleared before the checks, so a refused or failed allocation leaves an empty tile with size
    // and capacity 0 and the old tile size.
    bytes.reset();
    size = 0;
    capacity = 0;
    if (byteCount < 0 || byteCount > maxBytes)
    {
        std::fputs("Raw tile size out of range\n", stderr);
        return false;
    }
    if (byteCount > 0)
    {
        bytes.reset(new (std::nothrow) uint8_t[static_cast<std::size_t>(byteCount)]());
        if (!bytes)
            return false;
    }
    size = capacity = byteCount;
    tileSize = newTileSize;
    return true;
}

bool vx_raw_tile::setSize(int32_t byteCount)
{
    if (byteCount < 0 || byteCount > capacity)
    {
        std::fputs("Raw tile size out of range\n", stderr);
        return false;
    }
    size = byteCount;
    return true;
}

bool vx_raw_tile::clone(vx_ptr<vx_raw_tile>& out) const
{
    vx_ptr<vx_raw_tile> copy = vx_createRawTile();
    // out is assigned only on success; on failure it keeps its previous value.
    if (!copy || !copy->allocate(size, tileSize))
        return false;
    if (size > 0)
        std::memcpy(copy->bytes.get(), bytes.get(), static_cast<std::size_t>(size));
    copy->compression = compression;
    out = std::move(copy);
    return true;
}

vx_ptr<vx_raw_tile> vx_createRawTile()
{
    return vx_ptr<vx_raw_tile>(new (std::nothrow) vx_raw_tile());
}
