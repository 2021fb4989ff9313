#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vx::px
{
// A view of a two-dimensional buffer owned elsewhere: the first pixel, the bytes from one row
// to the next, and the size in pixels. Channels are interleaved; T is the sample type.
template <class T> struct ImageRef
{
    T* data = nullptr;
    std::ptrdiff_t stride = 0; // bytes, not samples
    int width = 0;
    int height = 0;

    T* row(int y) const
    {
        using Byte = std::conditional_t<std::is_const_v<T>, const std::byte, std::byte>;
        return reinterpret_cast<T*>(reinterpret_cast<Byte*>(data) + y * stride);
    }
};

using Image8 = ImageRef<uint8_t>;
using ConstImage8 = ImageRef<const uint8_t>;
using Image16 = ImageRef<uint16_t>;
using ConstImage16 = ImageRef<const uint16_t>;

// Widest picture the primitives accept: their index arithmetic (pixels × bytes per pixel) is
// done in int. Anything wider, like a null or empty picture, is refused or left alone.
constexpr int maxImageWidth = 1 << 26;

template <class T> bool isUsable(const ImageRef<T>& image)
{
    return image.data && image.width > 0 && image.height > 0 && image.width <= maxImageWidth;
}

template <class T> ImageRef<const T> asConst(const ImageRef<T>& image)
{
    return {image.data, image.stride, image.width, image.height};
}
} // namespace vx::px
