#pragma once

#include "core/vx_image_container.h"

#include <map>
#include <vector>

// The samples of one image row for the intensity graph, per channel key. Keys are display-mode
// numbers: 0, 1, 2 red, green, blue of an 8-bit colour image, 4 8-bit gray, 5 16-bit gray,
// 7, 8, 9 red, green, blue of a 16-bit colour image. Samples are stored inverted (maximum −
// value, the maximum being 255 or 65535) so that larger values plot higher on a screen whose y
// grows downwards; all arrays have one entry per image column.
using GraphSamples = std::map<int, std::vector<int>>;

namespace GraphSampling
{
// The keys a display mode samples (3: 0, 1, 2; 6: 7, 8, 9; 0..2, 4, 5, 7..9: itself); empty
// for any other mode.
std::vector<int> keysFor(int displayMode);
bool isSixteenBit(int key);
int maximumFor(int key);
// Appends row `rowInTile` of a tile's pixels, columns [0, columns), to the samples of the
// display mode. Reads 8-bit gray, red-green-blue and blue-green-red tiles and 16-bit gray and
// colour tiles; false (nothing appended) for a format or row that does not fit the mode.
bool appendTileRow(imageContainer* tile, int rowInTile, int columns, int displayMode,
                   GraphSamples& samples);
} // namespace GraphSampling
