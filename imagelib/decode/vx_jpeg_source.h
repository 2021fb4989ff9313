#pragma once

#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>

class vx_stream;

// libjpeg source manager reading a vx_stream from its current position: in one block when the
// rest of the stream is at most 256 KB (a tile), else in 256 KB blocks.
// When the stream runs dry after some data, libjpeg's "premature end" warning is emitted and a
// fake end-of-image marker supplied, so a truncated picture still decodes (the rest grey); an
// entirely empty stream is the fatal "input empty" error. Resynchronisation after a bad restart
// marker is libjpeg's default.
//
// The manager lives in the decompressor's permanent pool; the stream is not counted and must
// outlive the decompressor. Call inside jpegGuarded (the pool allocation can fail).
void setJpegStreamSource(j_decompress_ptr cinfo, vx_stream* stream);
