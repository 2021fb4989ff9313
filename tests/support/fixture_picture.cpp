/*
 * Implements the Picture buffer and the helpers that make and compare fixture images:
 * deterministic synthetic painting, two box-averaging resizers, edge padding, cropping, byte-order
 * conversion for file output and a per-sample comparison. Every function uses Picture's
 * interleaved, unpadded layout, where sample (x, y, c) sits at index (y * width + x) * channels +
 * c, and at twice that byte offset for 16-bit samples.
 */
#include "fixture_picture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace corvane::test
{
// Only the two Rgb kinds get three channels; every other value counts as single-channel.
int channelsOf(PixelKind kind)
{
    return kind == PixelKind::Rgb8 || kind == PixelKind::Rgb16 ? 3 : 1;
}

int bitsOf(PixelKind kind)
{
    return kind == PixelKind::Gray16 || kind == PixelKind::Rgb16 ? 16 : 8;
}

std::string nameOf(PixelKind kind)
{
    // "?" is returned only for a value outside the four enumerators.
    switch (kind)
    {
    case PixelKind::Rgb8:
        return "rgb8";
    case PixelKind::Gray8:
        return "gray8";
    case PixelKind::Gray16:
        return "gray16";
    case PixelKind::Rgb16:
        return "rgb16";
    }
    return "?";
}

Picture::Picture(int w, int h, int c, int bits)
    : width(w), height(h), channels(c), bitsPerSample(bits), data(size_t(w) * h * c * (bits / 8), 0)
{
    if (w < 0 || h < 0 || (c != 1 && c != 3) || (bits != 8 && bits != 16))
        throw std::invalid_argument("unsupported picture shape");
}

uint32_t Picture::sample(int x, int y, int c) const
{
    const size_t i = (size_t(y) * width + x) * channels + c;
    if (bitsPerSample == 8)
        return data[i];
    uint16_t v;
    std::memcpy(&v, data.data() + 2 * i, 2);
    return v;
}

void Picture::setSample(int x, int y, int c, uint32_t value)
{
    const size_t i = (size_t(y) * width + x) * channels + c;
    if (bitsPerSample == 8)
    {
        data[i] = static_cast<uint8_t>(value);
        return;
    }
    const uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(data.data() + 2 * i, &v, 2);
}

Picture Picture::crop(int x, int y, int w, int h) const
{
    if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > width || y + h > height)
        throw std::out_of_range("crop outside the picture");
    Picture out(w, h, channels, bitsPerSample);
    const size_t pixelBytes = size_t(channels) * bytesPerSample();
    for (int row = 0; row < h; ++row)
        std::memcpy(out.data.data() + row * out.rowBytes(),
                    data.data() + (size_t(y + row) * width + x) * pixelBytes, out.rowBytes());
    return out;
}

Picture Picture::padded(int w, int h) const
{
    if (w < width || h < height || empty())
        throw std::invalid_argument("padding cannot shrink or grow an empty picture");
    Picture out(w, h, channels, bitsPerSample);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                out.setSample(x, y, c, sample(std::min(x, width - 1), std::min(y, height - 1), c));
    return out;
}

std::vector<uint8_t> Picture::fileOrderBytes(bool bigEndian) const
{
    std::vector<uint8_t> out = data;
    const bool hostBig = std::endian::native == std::endian::big;
    if (bitsPerSample == 16 && bigEndian != hostBig)
        for (size_t i = 0; i + 1 < out.size(); i += 2)
            std::swap(out[i], out[i + 1]);
    return out;
}

namespace
{
// Triangle wave 0..255 with the given period; integer-only so every platform paints the same.
int triangle(int t, int period)
{
    // The double modulo maps negative t into 0..period-1, and the peak of 255 falls at m == half.
    // For example, with t = -10 and period 160, m is 150 and the result is 10 * 255 / 80 = 31.
    const int m = ((t % period) + period) % period;
    const int half = period / 2;
    return (m < half ? m : period - m) * 255 / half;
}

int isqrt(int64_t v)
{
    // sqrt is correctly rounded, so this is exact and the same everywhere.
    int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
    // The two loops settle r on the largest integer with r*r <= v. For example, v = 24 gives 4.
    while (r * r > v)
        --r;
    while ((r + 1) * (r + 1) <= v)
        ++r;
    return static_cast<int>(r);
}

// One solid-coloured rectangle. Where blocks overlap, later ones in the list overwrite earlier
// ones.
struct Block
{
    int x0, y0, x1, y1; // in per-mille of the picture size
    int r, g, b;
};
} // namespace

Picture syntheticPicture(int width, int height, PixelKind kind, int seed)
{
    Picture out(width, height, channelsOf(kind), bitsOf(kind));
    // seed % 3 places cx at 3/8, 4/8 or 5/8 of the width, and seed % 2 places cy at 5/9 or 4/9 of
    // the height. For example, width 800 with seed 1 gives cx = 400.
    const int cx = width * (3 + seed % 3) / 8;
    const int cy = height * (5 - seed % 2) / 9;
    const int period = 160 + 16 * (seed % 4);
    // Stain-like solid blocks (hematoxylin purple, eosin pink, a dark mark near a corner) whose
    // edges survive reduction and show chroma errors.
    const Block blocks[] = {
        {120, 140, 260, 330, 72, 40, 140},
        {600, 520, 820, 760, 230, 120, 170},
        {40 + 30 * (seed % 5), 820, 140 + 30 * (seed % 5), 950, 20, 30, 25},
    };
    for (int y = 0; y < height; ++y)
    {
        // The size-1 guards avoid dividing by zero; a single row or column gets gradient 0.
        const int gy = height > 1 ? y * 255 / (height - 1) : 0;
        for (int x = 0; x < width; ++x)
        {
            const int gx = width > 1 ? x * 255 / (width - 1) : 0;
            // Using int64 keeps dx*dx + dy*dy from overflowing on large pictures.
            const int64_t dx = x - cx, dy = y - cy;
            const int ring = triangle(isqrt(dx * dx + dy * dy), period);
            int r = (gx * 3 + ring) / 4;
            int g = (gy * 3 + (255 - ring)) / 4;
            int b = (ring + (gx + gy) / 2) / 2;
            for (const auto& k : blocks)
            {
                // Per-mille bounds are tested by scaling x by 1000 to stay in integers. For
                // example, at width 1000 the block spanning 120..260 covers x from 120 to 259.
                if (x * 1000 >= k.x0 * width && x * 1000 < k.x1 * width &&
                    y * 1000 >= k.y0 * height && y * 1000 < k.y1 * height)
                {
                    r = k.r;
                    g = k.g;
                    b = k.b;
                }
            }
            // The weights sum to 256, so shifting by 8 keeps the result in 0..255.
            const int grayValue = (r * 77 + g * 150 + b * 29) >> 8;
            // The low-byte pattern is fixed by position and seed, and the mask keeps it to one
            // byte.
            const int noise = (x * 37 + y * 101 + seed * 53) & 0xFF;
            if (out.channels == 1)
            {
                out.setSample(x, y, 0,
                              out.bitsPerSample == 8 ? grayValue : (grayValue << 8) | noise);
            }
            else
            {
                const int rgb[3] = {r, g, b};
                // Offsetting by 85 * c gives each channel a different low byte, so swapped
                // channels differ even there.
                for (int c = 0; c < 3; ++c)
                    out.setSample(x, y, c,
                                  out.bitsPerSample == 8
                                      ? rgb[c]
                                      : (rgb[c] << 8) | ((noise + 85 * c) & 0xFF));
            }
        }
    }
    return out;
}

Picture resizeBox(const Picture& source, int width, int height)
{
    Picture out(width, height, source.channels, source.bitsPerSample);
    for (int y = 0; y < height; ++y)
    {
        const int sy0 = int(int64_t(y) * source.height / height);
        const int sy1 = std::max(sy0 + 1, int(int64_t(y + 1) * source.height / height));
        for (int x = 0; x < width; ++x)
        {
            const int sx0 = int(int64_t(x) * source.width / width);
            const int sx1 = std::max(sx0 + 1, int(int64_t(x + 1) * source.width / width));
            const int64_t n = int64_t(sx1 - sx0) * (sy1 - sy0);
            for (int c = 0; c < source.channels; ++c)
            {
                int64_t sum = 0;
                for (int sy = sy0; sy < sy1; ++sy)
                    for (int sx = sx0; sx < sx1; ++sx)
                        sum += source.sample(sx, sy, c);
                // Adding n/2 rounds the mean half up.
                out.setSample(x, y, c, static_cast<uint32_t>((sum + n / 2) / n));
            }
        }
    }
    return out;
}

Picture reduce(const Picture& source, int factor)
{
    // A factor of 1 or less returns a copy unchanged.
    if (factor <= 1)
        return source;
    // Sizes round down, so trailing source pixels beyond w*factor are not read. For example, width
    // 10 with factor 4 gives 2 columns from source columns 0-3 and 4-7. When the size is below the
    // factor, the single output block is clipped to the source, so width 3 with factor 4 averages
    // 3 columns.
    const int w = std::max(1, source.width / factor);
    const int h = std::max(1, source.height / factor);
    Picture out(w, h, source.channels, source.bitsPerSample);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const int sx1 = std::min(source.width, (x + 1) * factor);
            const int sy1 = std::min(source.height, (y + 1) * factor);
            const int64_t n = int64_t(sx1 - x * factor) * (sy1 - y * factor);
            for (int c = 0; c < source.channels; ++c)
            {
                int64_t sum = 0;
                for (int sy = y * factor; sy < sy1; ++sy)
                    for (int sx = x * factor; sx < sx1; ++sx)
                        sum += source.sample(sx, sy, c);
                out.setSample(x, y, c, static_cast<uint32_t>((sum + n / 2) / n));
            }
        }
    return out;
}

PictureDifference comparePictures(const Picture& actual, const Picture& expected)
{
    PictureDifference d;
    d.sameShape = actual.width == expected.width && actual.height == expected.height &&
                  actual.channels == expected.channels &&
                  actual.bitsPerSample == expected.bitsPerSample;
    // On a shape mismatch the function returns at once, leaving every other field at its default.
    if (!d.sameShape)
        return d;
    uint64_t total = 0;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            for (int c = 0; c < actual.channels; ++c)
            {
                // Samples are at most 16 bits, so the int difference cannot overflow.
                const uint32_t diff = static_cast<uint32_t>(
                    std::abs(int(actual.sample(x, y, c)) - int(expected.sample(x, y, c))));
                total += diff;
                // Strict > keeps the first position in scan order that reaches the maximum.
                if (diff > d.maxAbs)
                {
                    d.maxAbs = diff;
                    d.worstX = x;
                    d.worstY = y;
                    d.worstChannel = c;
                }
            }
    const double n = double(actual.width) * actual.height * actual.channels;
    // An empty picture gets a mean of 0 instead of dividing by zero.
    d.meanAbs = n > 0 ? double(total) / n : 0;
    return d;
}

std::ostream& operator<<(std::ostream& out, const PictureDifference& d)
{
    if (!d.sameShape)
        return out << "pictures differ in shape";
    return out << "max |diff| " << d.maxAbs << " at (" << d.worstX << ", " << d.worstY
               << ") channel " << d.worstChannel << ", mean |diff| " << d.meanAbs;
}
} // namespace corvane::test
