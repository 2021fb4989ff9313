#pragma once

#include <cstdint>
#include <cstdio>

// Helpers shared by the imageContainer source files; not part of the library's interface.
namespace vx::container
{
inline void report(const char* message)
{
    std::fputs(message, stderr);
}

inline constexpr const char* lockedMessage = "Cannot modify container when it is locked\n";

// A width × height buffer of bytesPerPixel-byte pixels, 64-byte padded rows unless packed.
// Null (with a diagnostic) when a row or the whole buffer is too large: rows must fit the
// 32-bit stride and products are taken in 64 bits so huge sizes never wrap into small ones.
uint8_t* allocatePixels(int64_t bytesPerPixel, int32_t width, int32_t height, bool packed,
                        int32_t& stride);

// True for a conversion convertTo performs (formats differ).
bool isConvertible(int32_t from, int32_t to);
} // namespace vx::container
