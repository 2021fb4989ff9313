#pragma once

#include "image_ref.h"

namespace vx::px
{
// Rotates src clockwise by quarterTurns (0-3) into dst, placed at the origin. dst must have the
// rotated size (width and height exchanged for odd turns) and must not overlap src.
// Quarter turn 1 gives dst(x, y) = src(y, h - 1 - x).
bool rotateQuarter(ConstImage8 src, Image8 dst, int bytesPerPixel, int quarterTurns);
} // namespace vx::px
