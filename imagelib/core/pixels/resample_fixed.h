#pragma once

#include "image_ref.h"
#include "resample_taps.h"

namespace vx::px::detail
{
// 8-bit separable resampling in fixed point with the prepared taps of both axes (tx across,
// ty down). Source rows are read only inside the tap windows. Thread-safe; allocates a few
// work rows per call.
void resampleFixed8(ConstImage8 src, Image8 dst, int channels, const Taps& tx, const Taps& ty);
} // namespace vx::px::detail
