#pragma once

#include "core/vx_ptr.h"
#include "decode/vx_tileDecoder_base.h"
#include "decode/vx_tile_geometry.h"

#include <cstdint>

// Decodes JPEG 2000 codestream tiles (TIFF compression 33003/33005) with the platform codec
// (OpenJPEG) into red-green-blue (4), 16-bit red-green-blue (12), gray (6) or 16-bit gray (11)
// containers, cropped at the level's right and bottom edges. Three components subsampled 2x1
// in components 2 and 3 are YCbCr 4:2:2 and are converted to red-green-blue; three components
// at full resolution are red, green, blue.
//
// Holds only the decoder kind and level geometry fixed at creation; every decode builds and
// frees its own codec state and buffers, so one decoder serves several threads at once.
class vx_TIFFJ2KTileDecoder final : public vx_tileDecoder_base
{
public:
    // decoderKind: the library settings' J2K decoder kind when the loader was made; any kind
    // but the platform codec (0) makes every decode fail.
    vx_TIFFJ2KTileDecoder(int32_t decoderKind, TileGeometry geometry)
        : kind(decoderKind), geometry(std::move(geometry))
    {
    }

    // The codestream's image must cover the tile's visible area and, when the level is one of
    // the geometry's, fit the tile size; anything else fails before sample memory is
    // allocated. Without level geometry the container gets the image's size (at most 2^26
    // pixels).
    bool decode(TilePosition position, int32_t level, const uint8_t* bytes, int32_t length,
                imageContainer* container) override;

    int32_t getDecoderKind() const { return kind; }
    const TileGeometry& getGeometry() const { return geometry; }

private:
    const int32_t kind;
    const TileGeometry geometry;
};

// A decoder with the decoder kind now in force in the library settings; one reference for the
// caller.
vx_ptr<vx_TIFFJ2KTileDecoder> vx_createTIFFJ2KTileDecoder(TileGeometry geometry);
