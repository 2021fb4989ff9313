#pragma once

#include <cstddef>
#include <cstdint>

// TIFF Predictor 2 (horizontal differencing) applied in place to one row before LZW coding:
// from the last sample back to the second pixel, every sample becomes itself minus the same
// sample one pixel to the left (modulo 256, or modulo 65536 on 16-bit values in host order);
// the first pixel stays. The reading side undoes it with undoHorizontalPredictor.
//
// rowBytes is the row's length in bytes; false (row untouched) for a sample width other than
// 8 or 16, no samples per pixel, or a row that is not a whole number of pixels. Thread-safe.
bool applyHorizontalPredictor(uint8_t* row, size_t rowBytes, int samplesPerPixel,
                              int bitsPerSample);
