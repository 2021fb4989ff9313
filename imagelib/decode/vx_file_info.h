#pragma once

#include "core/vx_refcount.h"

#include <array>
#include <cstdint>
#include <span>

// Header summary of a whole picture: size, colour type (a pixel format code; -1 before a
// header was read) and the pixel formats the picture can be decoded to, in ascending order.
// Filled by one thread, then read-only.
class vx_FileInfo : public vx_refcount
{
public:
    static constexpr int32_t maxOutputFormats = 4;

    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    int32_t getColourType() const { return colourType; }
    std::span<const int32_t> getOutputFormats() const
    {
        return std::span<const int32_t>(outputFormats.data(), static_cast<size_t>(formatCount));
    }
    bool isValid() const { return valid; }

protected:
    void reset()
    {
        width = 0;
        height = 0;
        colourType = -1;
        formatCount = 0;
        valid = false;
    }

    int32_t width = 0;
    int32_t height = 0;
    int32_t colourType = -1;
    std::array<int32_t, maxOutputFormats> outputFormats {};
    int32_t formatCount = 0;
    bool valid = false;
};
