#pragma once

#include "core/vx_refcount.h"

#include <cstdint>

class imageContainer;

// A loader of one whole picture held in a stream (as opposed to the tiled slide loaders).
// A loader object is used by one thread at a time.
class vx_loader_base : public vx_refcount
{
public:
    // Decodes the picture into the container in the pixel format given; false on any failure.
    virtual bool decodeTo(imageContainer* container, int32_t format) = 0;
};
