#pragma once

#include "resize.h"

#include <cstdint>
#include <vector>

namespace vx::px::detail
{
// One axis of a resize: destination pixel d samples the source around
// (d + 0.5) * scale + origin - 0.5; the source has srcLength pixels.
struct Axis
{
    double scale = 1.0;
    double origin = 0.0;
    int srcLength = 0;
    int dstLength = 0;
};

// Filter taps of one axis: for destination pixel d, count consecutive source pixels from
// start[d] with weights weights[d * count + t] (summing to 1) and the same in 1.14 fixed
// point (summing to exactly 1 << 14). Edge replication is folded into the weights so that
// every window lies inside the source.
struct Taps
{
    static constexpr int fixedBits = 14;
    int count = 0;
    std::vector<int> start;
    std::vector<float> weights;
    std::vector<int16_t> fixed;
};

Taps makeTaps(const Axis& axis, const ResizeMethod& method);

// True for a scale of 1 at a whole-pixel origin: every method is then a plain shift.
bool isPlainShift(const Axis& axis);
} // namespace vx::px::detail
