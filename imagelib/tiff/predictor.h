#pragma once

#include <cstdint>
#include <span>

// TIFF Predictor 2 (horizontal differencing), undone in place on one row.
//
// row holds whole pixels of samples of bitsPerSample (8 or 16) bits; its byte size is the row
// length. stride is the pixel stride in samples (samples per pixel). Every sample from the second
// pixel on becomes its value plus the same sample one pixel to the left, wrapping at 8 or 16 bits.
//
// 16-bit samples must be in host byte order: the differences are of sample values, so a file
// whose byte order is not the host's is converted with swapBytes16 first, then the predictor is
// undone (libtiff does the same). Returns false, leaving row untouched, for an unsupported sample
// width, a zero stride or a row that is not a whole number of pixels.
bool undoHorizontalPredictor(std::span<uint8_t> row, int stride, int bitsPerSample);

// Reverses the bytes of every 16-bit sample in data (an odd trailing byte is left alone).
void swapBytes16(std::span<uint8_t> data);
