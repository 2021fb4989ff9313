#pragma once

#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>

// Compressor set-up of the JPEG export, on a libjpeg compression object whose defaults are set
// (jpeg_set_defaults). Call inside jpegGuarded (vx_jpeg_error.h): libjpeg reports errors by its
// error exit, never to the caller. No shared state.

// 3: YCbCr from RGB input (components 1, 2, 3; luminance 2x2, chrominance 1x1; tables 0 and 1;
// JFIF marker). 6: grayscale (one component). Anything else: RGB without colour transform
// (components 'R', 'G', 'B', all 1x1 on table 0; Adobe marker instead of JFIF).
void setJPEGColourMode(j_compress_ptr cinfo, int mode);
// Luminance sampling: 1 = 1x1, 2 = 2x1, 3 = 1x2, 4 = 2x2; chrominance stays 1x1. Other codes
// change nothing.
void setJPEGSubsampling(j_compress_ptr cinfo, int code);
// Starts the compression, then marks every quantisation table to be written (or not) and every
// Huffman table likewise.
void setJPEGTableEmission(j_compress_ptr cinfo, bool writeQuant, bool writeHuffman);
