#pragma once

#include <cstdint>
#include <span>

// How the samples of one stored tile or strip are laid out and compressed, as its directory
// says. Only chunky 8- or 16-bit samples are handled; the rest is refused.
struct SampleBlockLayout
{
    int32_t compression = 1;     // 1 none, 5 LZW, 8 or 32946 Deflate
    int32_t samplesPerPixel = 0; // 1 or 3
    int32_t bitsPerSample = 0;   // 8 or 16
    int32_t predictor = 1;       // 1 none, 2 horizontal differencing
    bool bigEndian = false;      // byte order of the file

    int32_t bytesPerPixel() const { return samplesPerPixel * (bitsPerSample / 8); }
};

enum class SampleBlockStatus
{
    ok,
    unsupportedCompression,
    unsupportedPredictor,
    shortData,   // fewer stored bytes than an uncompressed block needs
    corruptData, // the LZW or Deflate stream does not decode to the block's size
};

// True for the compressions decodeSampleBlock knows.
bool isSampleBlockCompression(int32_t compression);

// Decodes one block of `rowBytes`-long rows into output (its size is rows x rowBytes): inflates
// or expands the stored bytes, brings 16-bit samples into host order, then undoes the predictor.
// Output is fully written on success. Pure function; safe from any thread; prints nothing.
SampleBlockStatus decodeSampleBlock(std::span<const uint8_t> stored,
                                    const SampleBlockLayout& layout, int64_t rowBytes,
                                    std::span<uint8_t> output);

// One line (without the line feed) naming what went wrong, for the caller's diagnostic.
const char* describeSampleBlockStatus(SampleBlockStatus status);
