#pragma once

#include "core/vx_image_container.h"

#include <functional>

namespace corvane::test
{
// A container of `format` (8- or 16-bit samples, padded rows) whose sample (x, y, channel) is
// sample(x, y, channel).
vx_ptr<imageContainer> filledContainer(int format, int width, int height,
                                       const std::function<int(int x, int y, int channel)>& sample);
} // namespace corvane::test
