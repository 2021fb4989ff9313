#pragma once

#include <cstdint>
#include <span>

// Decodes one TIFF Deflate strip or tile (compression 8, and the older code 32946: a zlib
// stream) into output, whose size is the number of bytes wanted. Data that decodes to more
// stops at the end of output and succeeds, as libtiff does; a stream that ends, or is corrupt,
// before output is full fails. Never writes past output. Pure function; safe from any thread.
// Prints nothing: the caller reports the tile.
bool vx_deflate_decode(std::span<const uint8_t> compressed, std::span<uint8_t> output);
