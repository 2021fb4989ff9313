/*
 * Builds, in plain integer arrays and double arithmetic, the pictures that the quad tests compare
 * tile code against. Picture holds interleaved samples; pattern fills it deterministically from a
 * seed; containerFrom and pictureOf copy between Pictures and image containers at 8 or 16 bits.
 * resample filters in two separable passes with edge pixels repeated and weights normalised per
 * pixel, and mergeReference fixes it to B-spline at scale 2. tileOf builds positioned tiles of a
 * format, and stderrOf captures what a call prints through googletest's stderr capture.
 */
#pragma once

// Independent references for the quad tests: pictures as plain integer arrays, resampling in
// double precision, and the tile fixtures the tests share.

#include "core/vx_image_container.h"
#include "core/vx_zoom_tile.h"
#include "core/vx_zoom_tile_ycbcr.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

namespace quadref
{
// Samples are stored row by row, channel fastest, as int so 16-bit values fit.
struct Picture
{
    int width = 0;
    int height = 0;
    int channels = 1;
    std::vector<int> samples;

    Picture() = default;
    Picture(int w, int h, int ch)
        : width(w), height(h), channels(ch), samples(std::size_t(w) * h * ch)
    {
    }
    int& at(int x, int y, int c) { return samples[(std::size_t(y) * width + x) * channels + c]; }
    int at(int x, int y, int c) const
    {
        return samples[(std::size_t(y) * width + x) * channels + c];
    }
    // Edge pixels repeat outside the picture.
    int clamped(int x, int y, int c) const
    {
        // Needs a non-empty picture: a width or height of 0 makes the clamp range invalid.
        return at(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1), c);
    }
};

inline int maxSample(int bits)
{
    return bits == 16 ? 65535 : 255;
}

// Smooth content with noise, like tissue: neither flat nor random.
inline Picture pattern(int w, int h, int channels, int bits, uint32_t seed)
{
    Picture p(w, h, channels);
    // The seed is scrambled first, so nearby seeds start far apart; every sample advances the
    // state, so equal arguments give equal pictures.
    uint32_t state = seed * 2654435761u + 1;
    const int top = maxSample(bits);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
            {
                state = state * 1664525u + 1013904223u;
                // Sine in 0.15..0.85, and noise in ±0.1 from the state's top byte, so the sum
                // stays in 0.05..0.95 and the clamp does not change it.
                const double base = 0.5 + 0.35 * std::sin(0.21 * x + 0.13 * y + c + seed);
                const double noise = ((state >> 24) / 255.0 - 0.5) * 0.2;
                // Truncated to an integer: for 8 bits, 0.5 becomes 127.
                p.at(x, y, c) = static_cast<int>(std::clamp(base + noise, 0.0, 1.0) * top);
            }
    return p;
}

inline int bitsOf(int32_t format)
{
    return formatBitsPerChannel(format);
}

inline int channelsOf(int32_t format)
{
    return formatChannels(format);
}

// A container of `format` with a buffer of `buffer` pixels holding p at the top left, cropped
// to p's size when the buffer is larger (as a layer crops edge tiles).
inline vx_ptr<imageContainer> containerFrom(const Picture& p, int32_t format, ImageSize buffer)
{
    auto c = vx_createImageContainer();
    // Only the top-left p.width × p.height of the buffer is written; p must fit inside it.
    EXPECT_TRUE(c->create(format, buffer.width, buffer.height, false));
    {
        const ContainerLock pin(c.get());
        for (int y = 0; y < p.height; ++y)
        {
            uint8_t* row = pin.data() + std::ptrdiff_t {y} * pin.stride();
            for (int i = 0; i < p.width * p.channels; ++i)
            {
                const int v = p.samples[std::size_t(y) * p.width * p.channels + i];
                if (bitsOf(format) == 16)
                    reinterpret_cast<uint16_t*>(row)[i] = static_cast<uint16_t>(v);
                else
                    row[i] = static_cast<uint8_t>(v);
            }
        }
    }
    if (buffer.width != p.width || buffer.height != p.height)
        EXPECT_TRUE(c->crop(p.width, p.height));
    return c;
}

// The visible pixels of a container.
inline Picture pictureOf(imageContainer& c)
{
    // Uses the container's current size, so a cropped container gives only its visible pixels
    // unless uncrop was called.
    Picture p(c.getWidth(), c.getHeight(), c.getChannels());
    const ContainerLock pin(&c);
    for (int y = 0; y < p.height; ++y)
    {
        const uint8_t* row = pin.data() + std::ptrdiff_t {y} * pin.stride();
        for (int i = 0; i < p.width * p.channels; ++i)
            p.samples[std::size_t(y) * p.width * p.channels + i] =
                c.getBitsPerChannel() == 16 ? reinterpret_cast<const uint16_t*>(row)[i] : row[i];
    }
    return p;
}

// Copies src into dst at (x, y).
inline void paste(Picture& dst, const Picture& src, int x, int y)
{
    // No bounds check: src placed at (x, y) must lie inside dst.
    for (int j = 0; j < src.height; ++j)
        for (int i = 0; i < src.width; ++i)
            for (int c = 0; c < src.channels; ++c)
                dst.at(x + i, y + j, c) = src.at(i, j, c);
}

// ---- Resampling in double precision ----

enum class Kernel
{
    nearest,
    linear,
    catmullRom,
    bspline,
    softCubic, // B = 0.5, C = 0.3
    lanczos3,
};

// The cubic family with parameters B and C, nonzero for distances under 2; B = 0, C = 0.5 is
// Catmull-Rom and B = 1, C = 0 the cubic B-spline.
inline double cubicBC(double x, double b, double c)
{
    x = std::fabs(x);
    const double x2 = x * x;
    const double x3 = x2 * x;
    if (x < 1)
        return ((12 - 9 * b - 6 * c) * x3 + (-18 + 12 * b + 6 * c) * x2 + (6 - 2 * b)) / 6;
    if (x < 2)
        return ((-b - 6 * c) * x3 + (6 * b + 30 * c) * x2 + (-12 * b - 48 * c) * x +
                (8 * b + 24 * c)) /
               6;
    return 0;
}

inline double weight(Kernel k, double x)
{
    switch (k)
    {
    case Kernel::linear:
        return std::max(0.0, 1 - std::fabs(x));
    case Kernel::catmullRom:
        return cubicBC(x, 0, 0.5);
    case Kernel::bspline:
        return cubicBC(x, 1, 0);
    case Kernel::softCubic:
        return cubicBC(x, 0.5, 0.3);
    case Kernel::lanczos3:
    {
        if (std::fabs(x) >= 3)
            return 0;
        // At 0 the formula would divide 0 by 0; its limit is 1.
        if (std::fabs(x) < 1e-12)
            return 1;
        const double px = std::numbers::pi * x;
        return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
    }
    default:
        return 0;
    }
}

// Resamples src to dw × dh, destination pixel d centred on source coordinate
// (d + 0.5) * scale - 0.5 on each axis; edge pixels repeat; weights normalised per pixel.
inline Picture resample(const Picture& src, int dw, int dh, Kernel k, double scaleX, double scaleY,
                        int top)
{
    Picture out(dw, dh, src.channels);
    // Nearest takes source floor((d + 0.5) × scale) with no −0.5 shift: d = 0 at scale 2 reads
    // pixel 1.
    if (k == Kernel::nearest)
    {
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
                for (int c = 0; c < src.channels; ++c)
                    out.at(x, y, c) =
                        src.clamped(static_cast<int>(std::floor((x + 0.5) * scaleX)),
                                    static_cast<int>(std::floor((y + 0.5) * scaleY)), c);
        return out;
    }
    const int reach = 4;
    // The horizontal pass result: dw columns by every source row, kept in double so rounding
    // happens only once, at the end.
    std::vector<double> rows(std::size_t(dw) * src.height * src.channels);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < dw; ++x)
        {
            const double centre = (x + 0.5) * scaleX - 0.5;
            for (int c = 0; c < src.channels; ++c)
            {
                double sum = 0, norm = 0;
                for (int i = static_cast<int>(std::floor(centre)) - reach;
                     i <= static_cast<int>(std::floor(centre)) + reach; ++i)
                {
                    const double w = weight(k, centre - i);
                    sum += w * src.clamped(i, y, c);
                    norm += w;
                }
                // Dividing by the weight total makes the weights sum to 1, so a constant picture
                // stays constant whatever the kernel.
                rows[(std::size_t(y) * dw + x) * src.channels + c] = sum / norm;
            }
        }
    for (int y = 0; y < dh; ++y)
    {
        const double centre = (y + 0.5) * scaleY - 0.5;
        for (int x = 0; x < dw; ++x)
            for (int c = 0; c < src.channels; ++c)
            {
                double sum = 0, norm = 0;
                for (int j = static_cast<int>(std::floor(centre)) - reach;
                     j <= static_cast<int>(std::floor(centre)) + reach; ++j)
                {
                    const double w = weight(k, centre - j);
                    const int row = std::clamp(j, 0, src.height - 1);
                    sum += w * rows[(std::size_t(row) * dw + x) * src.channels + c];
                    norm += w;
                }
                out.at(x, y, c) =
                    static_cast<int>(std::clamp(std::lround(sum / norm), 0L, long(top)));
            }
    }
    return out;
}

// The group halved the way every merge halves it: B-spline, square pixels at scale 2.
inline Picture mergeReference(const Picture& group, int top)
{
    // Sizes are halved and rounded down with no minimum of 1, matching the merge's visible size,
    // e.g. 49 × 64 gives 24 × 32.
    return resample(group, group.width / 2, group.height / 2, Kernel::bspline, 2, 2, top);
}

// The top-left w × h of a picture.
inline Picture topLeftOf(const Picture& p, int w, int h)
{
    Picture out(w, h, p.channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < p.channels; ++c)
                out.at(x, y, c) = p.at(x, y, c);
    return out;
}

// Largest absolute difference of two pictures of one shape; INT32_MAX when the shapes differ.
inline int maxDifference(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height || a.channels != b.channels)
        return INT32_MAX;
    int worst = 0;
    for (std::size_t i = 0; i < a.samples.size(); ++i)
        worst = std::max(worst, std::abs(a.samples[i] - b.samples[i]));
    return worst;
}

// ---- Tiles ----

inline vx_ptr<vx_zoom_tile_base> emptyTileOf(int32_t format)
{
    // PF_RGB, and any format not listed, gets a plain colour tile.
    switch (format)
    {
    case PF_GRAY:
        return vx_createZoomTileGray();
    case PF_GRAY16:
        return vx_createZoomTileGray16();
    case PF_RGB48:
        return vx_createZoomTile48();
    default:
        return vx_createZoomTile();
    }
}

// The tile's type comes from emptyTileOf, and its container from containerFrom with the same
// format, cropped when the buffer is larger.
inline vx_ptr<vx_zoom_tile_base> tileOf(int32_t format, TilePosition at, const Picture& pixels,
                                        ImageSize buffer)
{
    auto tile = emptyTileOf(format);
    setTilePosition(tile.get(), at);
    tile->setContainer(containerFrom(pixels, format, buffer));
    return tile;
}

inline std::string stderrOf(const std::function<void()>& action)
{
    // googletest's internal capture; captures cannot be nested, so action must not call stderrOf
    // itself.
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}
} // namespace quadref
