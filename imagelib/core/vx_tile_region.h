#pragma once

#include "core/vx_image_container.h"
#include "core/vx_ptr.h"

#include <cstdint>

class vx_tile_layer;

// Reads a rectangle of one layer, blocking: every tile it touches is loaded with loadTileNow
// (decoded, or synthesised from the finer layers) on several threads, a batch of rows at a time,
// and the layers are trimmed after each batch, so a whole level can be read in bounded memory.
// The rectangle is clipped to the level; out receives a packed container in the tiles' format.
// False (with a message) when the rectangle misses the level or a tile cannot be read. Safe
// from any thread.
bool vx_readLayerRegion(vx_tile_layer* layer, int32_t x, int32_t y, int32_t width, int32_t height,
                        vx_ptr<imageContainer>& out);

// The layer `steps` halvings coarser than the given (finest) layer, or null past the chain's
// end.
vx_ptr<vx_tile_layer> vx_chainLayerAt(vx_tile_layer* finest, int32_t steps);
