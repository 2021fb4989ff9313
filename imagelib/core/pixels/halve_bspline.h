#pragma once

#include "image_ref.h"

namespace vx::px
{
// 2:1 cubic B-spline reduction of 8-bit pictures, pixel centres aligned: destination pixel x
// samples the source at 2x + 0.5, so the four taps 2x - 1 .. 2x + 2 weigh 1, 23, 23, 1 (/ 48)
// on each axis; samples outside the source replicate its edge pixels. The sums are exact and
// rounded once, half up. Any destination size is filled. channels is 1 to 4; src and dst must
// not overlap. Thread-safe; allocates one work row. False for unusable arguments.
// This is the merge's hot path: the general resampler gives the same result within one level.
bool halveBspline8(ConstImage8 src, Image8 dst, int channels);
} // namespace vx::px
