#pragma once

#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>

class vx_stream;

// libjpeg destination manager writing a vx_stream in 4096-byte blocks from the compressor's
// image pool. A short write, or a failed flush at the end, is libjpeg's fatal "file write"
// error, so a JPEG that did not reach its stream is never reported as written.
//
// The manager lives in the compressor's permanent pool; the stream is not counted and must
// outlive the compressor. Call inside jpegGuarded (the pool allocation can fail).
void setJpegStreamDestination(j_compress_ptr cinfo, vx_stream* stream);
