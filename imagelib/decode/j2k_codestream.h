#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <openjpeg.h>
#include <span>

struct J2KImageDeleter
{
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using J2KImage = std::unique_ptr<opj_image_t, J2KImageDeleter>;

// Checked on the raw SIZ marker before the codec sees the codestream: the codec sizes its
// per-tile and per-component structures from it, so a hostile header of a few bytes could
// otherwise cost gigabytes before any check of ours runs.
struct J2KLimits
{
    uint32_t maxWidth = 0;  // 0 = no limit of its own
    uint32_t maxHeight = 0; // 0 = no limit of its own
    int64_t maxPixels = 0;
    uint32_t maxComponents = 0;
    // Codestream tiles (not TIFF tiles): a TIFF tile is normally one.
    uint32_t maxTiles = 4096;
};

// Decodes one raw JPEG 2000 codestream (no JP2 boxes) held in memory with OpenJPEG, at full
// resolution, on the calling thread. acceptHeader then sees the main header (image area,
// components with their precision and subsampling, no samples yet) and can refuse before the
// codec allocates sample memory. Null on any failure; the codec's messages are dropped.
// Thread-safe: each call has its own codec.
J2KImage decodeJ2KCodestream(std::span<const uint8_t> bytes, const J2KLimits& limits,
                             const std::function<bool(const opj_image_t&)>& acceptHeader);
