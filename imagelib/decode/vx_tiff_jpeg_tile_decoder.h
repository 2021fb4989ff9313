#pragma once

#include "decode/vx_tileDecoder_base.h"
#include "decode/vx_tile_geometry.h"

// Decodes self-contained JPEG tiles (the level's tables already joined in) into red-green-blue
// containers and crops the right-most column's and bottom row's tiles to their real size.
//
// Holds only the level geometry given at creation; every decode builds and destroys its own
// stream, loader and libjpeg context, so one decoder serves several threads at once.
class vx_TIFFJPEGTileDecoder final : public vx_tileDecoder_base
{
public:
    explicit vx_TIFFJPEGTileDecoder(TileGeometry geometry) : geometry(std::move(geometry)) {}

    // When the level is one of the geometry's, a picture larger than the tile size is refused
    // (a header can claim 65500 x 65500). Other levels (associated pictures) are decoded at
    // their own size, uncropped.
    bool decode(TilePosition position, int32_t level, const uint8_t* bytes, int32_t length,
                imageContainer* container) override;

    const TileGeometry& getGeometry() const { return geometry; }

private:
    const TileGeometry geometry;
};
