/*
 * An in-memory stream that owns its bytes in a vector. write copies at the position and lengthens
 * the content as needed, and seek can move past the end, zero-filling up to the target. read
 * returns what lies between the position and the end. Every growth goes through growTo, which
 * keeps the content at or below UINT32_MAX bytes and turns allocation failures into false.
 */
#include "core/vx_memory_write_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace
{
constexpr uint64_t maxContent = std::numeric_limits<uint32_t>::max();
} // namespace

// The first 4096-byte reservation ignores step, and a negative step becomes 0.
vx_memoryWriteStream::vx_memoryWriteStream(int32_t step) : growStep(std::max(step, 0))
{
    buffer.reserve(defaultGrowStep);
}

// Reserves only when the capacity falls short: growing by the missing amount plus growStep on
// every append would copy the whole buffer each time.
bool vx_memoryWriteStream::growTo(uint64_t need)
{
    if (need <= buffer.size())
        return true;
    if (need > maxContent)
        return false;
    try
    {
        // Example: 10 bytes held, capacity 4096, step 4096, need 5000: reserves 9096 and sets the
        // size to 5000, with the new bytes zero.
        if (buffer.capacity() < need)
            buffer.reserve(std::min<uint64_t>(need + static_cast<uint64_t>(growStep), maxContent));
        buffer.resize(need, 0);
    }
    catch (const std::exception&)
    {
        return false;
    }
    return true;
}

int32_t vx_memoryWriteStream::read(std::span<uint8_t> dst)
{
    if (dst.empty() || position >= buffer.size())
        return 0;
    const size_t n = std::min<size_t>({dst.size(), buffer.size() - position,
                                       static_cast<size_t>(std::numeric_limits<int32_t>::max())});
    std::memcpy(dst.data(), buffer.data() + position, n);
    position += static_cast<uint32_t>(n);
    return static_cast<int32_t>(n);
}

int32_t vx_memoryWriteStream::write(std::span<const uint8_t> src)
{
    if (src.empty() || !src.data())
        return 0;
    // One call writes at most INT32_MAX bytes, so the returned count fits; a position inside the
    // content overwrites in place.
    const size_t n = std::min<size_t>(src.size(), std::numeric_limits<int32_t>::max());
    const uint64_t need = uint64_t {position} + n;
    // On failure neither the content nor the position changes.
    if (!growTo(need))
        return -1;
    std::memcpy(buffer.data() + position, src.data(), n);
    position = static_cast<uint32_t>(need);
    return static_cast<int32_t>(n);
}

int vx_memoryWriteStream::seek(int64_t offset, int origin)
{
    const int64_t size = static_cast<int64_t>(buffer.size());
    // Offsets are clamped to what 64 bits hold before adding, so nothing here overflows.
    const int64_t far = static_cast<int64_t>(maxContent) + 1;
    int64_t target;
    switch (origin)
    {
    case VX_SEEK_SET:
        target = offset > 0 ? std::min(offset, far) : 0;
        break;
    case VX_SEEK_CUR:
        if (offset == 0)
            return 0;
        target = std::max<int64_t>(std::clamp(offset, -far, far) + position, 0);
        break;
    case VX_SEEK_END:
        if (offset < 0)
            target = offset > -size ? size + offset : 0;
        else
            target = size + std::min(offset, far);
        break;
    default:
        return 0;
    }
    // A target inside the content changes only the position; past UINT32_MAX, or when allocation
    // fails, the position is kept and -1 is returned.
    if (!growTo(static_cast<uint64_t>(target)))
        return -1;
    position = static_cast<uint32_t>(target);
    return 0;
}

int vx_memoryWriteStream::close()
{
    buffer.clear();
    position = 0;
    return VX_OK;
}

int vx_memoryWriteStream::copyTo(vx_stream* target)
{
    // Copies the whole content from its start, whatever the position.
    if (!target || target == this || buffer.empty())
        return VX_FAILED;
    return vx_writeAll(*target, buffer) ? VX_OK : VX_FAILED;
}

int vx_createMemoryWriteStream(int32_t growStep, vx_ptr<vx_memoryWriteStream>& out)
{
    out = nullptr;
    try
    {
        auto* stream = new vx_memoryWriteStream(growStep);
        out.reset(stream);
    }
    catch (const std::exception&)
    {
        return VX_FAILED;
    }
    return VX_OK;
}
