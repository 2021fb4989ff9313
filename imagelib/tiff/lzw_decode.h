#pragma once

#include <cstdint>
#include <span>

enum class LzwStatus
{
    ok,
    noClearCode, // data does not begin with ClearCode, as TIFF requires
    oldStyle,    // pre-TIFF 6.0 LSB-first LZW, which is not supported
    badCode,     // a code above the next free code, or a string code right after ClearCode
    tooShort,    // EndOfInformation or the end of the data came before the output was full
};

// Decodes one TIFF LZW strip or tile (MSB-first codes, 9 to 12 bits, widths growing one code
// early as TIFF writers do) into output, whose size is the number of bytes wanted. Data that
// decodes to more stops at the end of output and succeeds, as libtiff does; data that ends
// (EndOfInformation or no more bits) before output is full fails. Never writes past output;
// work is bounded by the input length. Pure function; safe from any thread.
LzwStatus decodeLzw(std::span<const uint8_t> compressed, std::span<uint8_t> output);

// decodeLzw reduced to success or failure. Prints nothing: the caller reports the tile.
bool vx_lzw_decode(std::span<const uint8_t> compressed, std::span<uint8_t> output);
