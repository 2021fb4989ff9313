#include "aligned_image.h"

#include <cstdlib>
#include <limits>

namespace vx::px
{
namespace
{
constexpr std::size_t rowAlignment = 64;
// A single image buffer larger than this is refused rather than attempted.
constexpr std::size_t maxImageBytes = std::size_t {1} << 34;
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
    void* data = std::aligned_alloc(rowAlignment, padded * static_cast<std::size_t>(height));
    if (!data)
        return nullptr;
    stride = static_cast<std::ptrdiff_t>(padded);
    return static_cast<uint8_t*>(data);
}

void freeImage(uint8_t* data)
{
    std::free(data);
}
} // namespace vx::px
