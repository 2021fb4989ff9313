#pragma once

#include "core/vx_refcount.h"

#include <cstdint>

class imageContainer;

struct TilePosition
{
    int32_t column = 0;
    int32_t row = 0;
};

// Decodes one stored tile (a self-contained stream) into a container, cropped to the tile's
// real size at the level's right and bottom edges. Holds only level geometry fixed at creation,
// so one decoder may be used by several threads at once.
class vx_tileDecoder_base : public vx_refcount
{
public:
    virtual bool decode(TilePosition position, int32_t level, const uint8_t* bytes, int32_t length,
                        imageContainer* container) = 0;
};
