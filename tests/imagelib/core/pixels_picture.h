/*
 * Holds a test picture as one vector of samples: each row has width * channels pixel samples
 * followed by a few padding samples that keep a sentinel value. The constructor fills only the
 * pixel samples, with reproducible pseudo-random values drawn from a seed. at() addresses single
 * samples, ref() and cref() expose the same storage as an ImageRef whose stride is counted in
 * bytes, and paddingIntact() afterwards tells whether any routine wrote past a row's last pixel.
 * Tests also compare store directly, so padding takes part in those comparisons.
 */
#pragma once

#include "core/pixels/image_ref.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixels_test
{
using vx::px::ImageRef;

// An owned picture whose rows carry a few padding samples after the last pixel, filled with
// a sentinel so that writes past the row's end show up.
template <class T> struct Picture
{
    // Five extra samples per row, not pixels: with three channels that is less than two pixels of
    // slack.
    static constexpr int pad = 5;
    // The cast keeps the low bits, so the sentinel is 0xA5 for uint8_t and 0xA5A5 for uint16_t.
    static constexpr T sentinel = static_cast<T>(0xA5A5);
    int width, height, channels;
    // Samples from one row start to the next; for example, 7 pixels of 3 channels give 26.
    int rowSamples;
    std::vector<T> store;

    Picture(int w, int h, int ch = 1, uint32_t seed = 0)
        : width(w), height(h), channels(ch), rowSamples(w * ch + pad),
          store(static_cast<std::size_t>(rowSamples) * h, sentinel)
    {
        // Multiplying by an odd constant modulo 2^32 maps distinct seeds to distinct starting
        // states, so each seed gives its own sequence.
        uint32_t state = seed * 2654435761u + 12345u;
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < w * ch; ++i)
            {
                // Linear congruential step modulo 2^32; bits from 13 upward are stored, and the
                // cast to T keeps 8 or 16 of them.
                state = state * 1664525u + 1013904223u;
                store[static_cast<std::size_t>(y) * rowSamples + i] = static_cast<T>(state >> 13);
            }
    }
    // c is not limited to channels, so at(0, y, i) walks row y as a flat run of samples.
    T& at(int x, int y, int c = 0)
    {
        return store[static_cast<std::size_t>(y) * rowSamples + x * channels + c];
    }
    T at(int x, int y, int c = 0) const
    {
        return store[static_cast<std::size_t>(y) * rowSamples + x * channels + c];
    }
    ImageRef<T> ref()
    {
        // The stride is in bytes: 26 uint16_t samples per row give 52.
        return {store.data(), static_cast<std::ptrdiff_t>(rowSamples * sizeof(T)), width, height};
    }
    ImageRef<const T> cref() const
    {
        return {store.data(), static_cast<std::ptrdiff_t>(rowSamples * sizeof(T)), width, height};
    }
    // True when every padding sample of every row still holds the sentinel.
    bool paddingIntact() const
    {
        for (int y = 0; y < height; ++y)
            for (int i = width * channels; i < rowSamples; ++i)
                if (store[static_cast<std::size_t>(y) * rowSamples + i] != sentinel)
                    return false;
        return true;
    }
};
} // namespace pixels_test
