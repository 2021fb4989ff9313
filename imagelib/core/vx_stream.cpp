/*
 * Default stream helpers built only on seek, tell, read and write.
 */
#include "core/vx_stream.h"

#include <algorithm>
#include <limits>

// Returns -1 also when going back to the saved position fails, so a length is never reported with
// the position moved.
int64_t vx_stream::size()
{
    const int64_t here = tell();
    if (here < 0 || seek(0, VX_SEEK_END) != 0)
        return -1;
    const int64_t end = tell();
    if (seek(here, VX_SEEK_SET) != 0)
        return -1;
    return end;
}

int32_t vx_stream::readAt(int64_t offset, std::span<uint8_t> dst)
{
    const int64_t here = tell();
    if (here < 0 || seek(offset, VX_SEEK_SET) != 0)
        return -1;
    const int32_t n = read(dst);
    return seek(here, VX_SEEK_SET) == 0 ? n : -1;
}

bool vx_writeAll(vx_stream& target, std::span<const uint8_t> src)
{
    while (!src.empty())
    {
        // Each write gets at most INT32_MAX bytes because it returns an int32_t count; a 3 GiB
        // span goes out in two calls.
        const size_t chunk = std::min<size_t>(src.size(), std::numeric_limits<int32_t>::max());
        const int32_t written = target.write(src.first(chunk));
        if (written <= 0 || static_cast<size_t>(written) != chunk)
            return false;
        src = src.subspan(chunk);
    }
    return true;
}
