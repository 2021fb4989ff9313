#pragma once

#include "image_ref.h"

#include <cstdint>

namespace vx::px
{
// Thread-safe free functions; nothing is allocated beyond per-call tables.

// levelCount levels evenly spaced from lower to upper: level k = lower + k (upper - lower) /
// (levelCount - 1) in integer arithmetic (truncated).
void evenLevels(int levelCount, int lower, int upper, int* levels);

// Even histogram of one channel of a 16-bit picture: levelCount levels evenly spaced from lower
// to upper bound the levelCount - 1 bins; bin i counts samples v with
// level[i] <= v < level[i + 1]. counts must hold levelCount - 1 entries.
void histogramEven16(ConstImage16 src, int channels, int channel, int levelCount, int lower,
                     int upper, uint32_t* counts);

// Same for 8-bit pictures.
void histogramEven8(ConstImage8 src, int channels, int channel, int levelCount, int lower,
                    int upper, uint32_t* counts);

// 16-bit lookup with linear interpolation: levels[0..n-1] ascending, values[0..n-1]; a sample
// between levels[i] and levels[i+1] maps linearly between values[i] and values[i+1]; samples
// outside [levels[0], levels[n-1]] are left unchanged; results are rounded to nearest and
// saturated. Applies to one channel of `channels`; the other channels are copied. src and
// dst may be the same buffer.
void lookupLinear16(ConstImage16 src, Image16 dst, int channels, int channel, const int* values,
                    const int* levels, int n);

// The table lookupLinear16 applies, for every 16-bit sample: table[v] is what v maps to (the
// same rounding and saturation). Expanding a curve once and looking samples up directly is
// many times faster than interpolating per call. False (table untouched) for bad levels.
bool expandLinear16(const int* values, const int* levels, int n, uint16_t* table);
} // namespace vx::px
