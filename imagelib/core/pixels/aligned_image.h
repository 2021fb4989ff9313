#pragma once

#include <cstddef>
#include <cstdint>

namespace vx::px
{
// Bytes from one row to the next for a row of rowBytes: rounded up to a multiple of 64 so that
// every row starts on a cache line.
std::ptrdiff_t paddedStride(std::size_t rowBytes);

// Allocates rows of rowBytes (padded as above) × height, 64-byte aligned; null on failure or on
// an empty or absurd size. The stride is reported through stride. Free with freeImage.
uint8_t* allocateImage(std::size_t rowBytes, int height, std::ptrdiff_t& stride);
void freeImage(uint8_t* data);
} // namespace vx::px
