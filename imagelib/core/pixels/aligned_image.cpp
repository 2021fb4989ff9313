#include "aligned_image.h"

#include <cstdlib>
#include <limits>
#include <mutex>
#include <sys/mman.h>
#include <unordered_map>
#include <vector>

namespace vx::px
{
namespace
{
constexpr std::size_t rowAlignment = 64;
// A single image buffer larger than this is refused rather than attempted.
constexpr std::size_t maxImageBytes = std::size_t {1} << 34;

// Every buffer starts with a header one alignment unit long that records how it was made.
struct Header
{
    std::size_t bytes; // of the whole block, header included
    bool mapped;
};
static_assert(sizeof(Header) <= rowAlignment);

#if defined(__SANITIZE_ADDRESS__)
constexpr bool useMappedBuffers = false; // keep every buffer visible to the address checker
#else
constexpr bool useMappedBuffers = true;
#endif
// Tile-sized and larger buffers are mapped pages, and freed ones are kept for reuse up to a
// bound. Through malloc, the interleaved lifetimes of tiles, merges and display pictures on
// several threads fragment the heap until resident memory is several times what is live; the
// kept buffers make the common same-size reallocation free of page faults.
constexpr std::size_t mappedFrom = std::size_t {64} << 10;
constexpr std::size_t keptBytesLimit = std::size_t {64} << 20;

class MappedBufferPool
{
public:
    void* take(std::size_t bytes)
    {
        {
            const std::lock_guard guard(lock);
            auto found = kept.find(bytes);
            if (found != kept.end() && !found->second.empty())
            {
                void* block = found->second.back();
                found->second.pop_back();
                keptBytes -= bytes;
                return block;
            }
        }
        void* block =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return block == MAP_FAILED ? nullptr : block;
    }

    void give(void* block, std::size_t bytes)
    {
        {
            const std::lock_guard guard(lock);
            if (keptBytes + bytes <= keptBytesLimit)
            {
                kept[bytes].push_back(block);
                keptBytes += bytes;
                return;
            }
        }
        munmap(block, bytes);
    }

private:
    std::mutex lock;
    std::unordered_map<std::size_t, std::vector<void*>> kept; // guarded by lock
    std::size_t keptBytes = 0;                                // guarded by lock
};

MappedBufferPool& pool()
{
    // Never destroyed: buffers may be freed by static destructors after this would be.
    static auto* shared = new MappedBufferPool;
    return *shared;
}

std::size_t pageRounded(std::size_t bytes)
{
    constexpr std::size_t page = 4096;
    return (bytes + page - 1) / page * page;
}
} // namespace

std::ptrdiff_t paddedStride(std::size_t rowBytes)
{
    return static_cast<std::ptrdiff_t>((rowBytes + rowAlignment - 1) / rowAlignment * rowAlignment);
}

uint8_t* allocateImage(std::size_t rowBytes, int height, std::ptrdiff_t& stride)
{
    stride = 0;
    if (rowBytes == 0 || height <= 0 || rowBytes > maxImageBytes)
        return nullptr;
    const auto padded = static_cast<std::size_t>(paddedStride(rowBytes));
    if (padded > maxImageBytes / static_cast<std::size_t>(height))
        return nullptr;
    std::size_t bytes = padded * static_cast<std::size_t>(height) + rowAlignment;
    const bool mapped = useMappedBuffers && bytes >= mappedFrom;
    void* block = nullptr;
    if (mapped)
    {
        bytes = pageRounded(bytes);
        block = pool().take(bytes);
    }
    else
        block = std::aligned_alloc(rowAlignment, bytes);
    if (!block)
        return nullptr;
    *static_cast<Header*>(block) = {bytes, mapped};
    stride = static_cast<std::ptrdiff_t>(padded);
    return static_cast<uint8_t*>(block) + rowAlignment;
}

void freeImage(uint8_t* data)
{
    if (!data)
        return;
    void* block = data - rowAlignment;
    const Header header = *static_cast<const Header*>(block);
    if (header.mapped)
        pool().give(block, header.bytes);
    else
        std::free(block);
}
} // namespace vx::px
