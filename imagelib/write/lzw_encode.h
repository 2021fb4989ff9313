#pragma once

#include <cstdint>
#include <span>
#include <vector>

// TIFF LZW coding (TIFF 6.0 section 13): codes of 9 to 12 bits packed most significant bit first,
// Clear (256) first, End-of-Information (257) last, the width growing one code early as every
// TIFF reader expects, and the dictionary started afresh (with a Clear) before code 4093 would
// be assigned.
//
// Pure functions; safe from any thread (each call has its own dictionary).

// The most bytes vx_lzw_encode can produce for `length` input bytes: one 12-bit code per byte,
// a Clear per dictionary cycle, the first Clear, the last prefix, End-of-Information and the
// padding of the last byte.
size_t vx_lzw_encodeBound(size_t length);

// Codes `input` into `output` (replacing its content). False (output emptied) only when memory
// runs out.
bool vx_lzw_encode(std::span<const uint8_t> input, std::vector<uint8_t>& output);
