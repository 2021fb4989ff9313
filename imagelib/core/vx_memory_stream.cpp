/*
 * A read-only cursor over borrowed bytes. read copies from the current position and advances it.
 * seek moves the position, with every result clamped into 0 to length. close drops the pointer, so
 * later reads return 0. copyTo and the factory work on the whole content, whatever the position.
 */
#include "core/vx_memory_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

int32_t vx_memoryStream::read(std::span<uint8_t> dst)
{
    if (dst.empty() || !data || position >= length)
        return 0;
    // Each read returns at most INT32_MAX bytes, so the count fits the return type; 0 means
    // nothing was left or there is no buffer.
    const size_t n = std::min<size_t>(
        {dst.size(), length - position, static_cast<size_t>(std::numeric_limits<int32_t>::max())});
    std::memcpy(dst.data(), data + position, n);
    position += static_cast<uint32_t>(n);
    return static_cast<int32_t>(n);
}

// Always returns 0, also for an unknown origin, which leaves the position alone. Example with
// length 100 and position 40: SEEK_CUR -50 gives 0, SEEK_END -30 gives 70, SEEK_SET 500 gives 100.
int vx_memoryStream::seek(int64_t offset, int origin)
{
    const int64_t size = length;
    switch (origin)
    {
    case VX_SEEK_SET:
        position = static_cast<uint32_t>(offset > 0 ? std::min(offset, size) : 0);
        break;
    case VX_SEEK_CUR:
        if (offset > 0)
            position = static_cast<uint32_t>(offset >= size - position ? size : position + offset);
        else if (offset < 0)
            position = static_cast<uint32_t>(
                offset <= -static_cast<int64_t>(position) ? 0 : position + offset);
        break;
    case VX_SEEK_END:
        position = static_cast<uint32_t>(offset >= 0 ? size : (offset > -size ? size + offset : 0));
        break;
    default:
        break;
    }
    return 0;
}

int vx_memoryStream::close()
{
    data = nullptr;
    length = 0;
    position = 0;
    return VX_OK;
}

int vx_memoryStream::copyTo(vx_stream* target)
{
    if (!target || target == this)
        return VX_FAILED;
    if (!data || length == 0)
        return VX_OK;
    return vx_writeAll(*target, std::span<const uint8_t>(data, length)) ? VX_OK : VX_FAILED;
}

int vx_createMemoryStream(std::span<const uint8_t> bytes, vx_ptr<vx_stream>& out)
{
    out = nullptr;
    // A null pointer is refused even for zero bytes.
    if (!bytes.data() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return VX_FAILED;
    auto* stream =
        new (std::nothrow) vx_memoryStream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (!stream)
        return VX_FAILED;
    out.reset(stream);
    return VX_OK;
}
