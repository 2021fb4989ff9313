#pragma once

#include <cstdint>
#include <vector>

// The "Output Size" choices of the export dialog: one entry per level of the chain, full
// resolution first (ids 1, 2, 3, ...), each the size the export of that level will have. With
// cropping on and a crop rectangle, every size is scaled by the crop's share of the full image
// (so cropping without a rectangle exports the whole image). Levels whose export would be empty,
// and for JPEG levels past what a JPEG holds, are left out. Plain functions; any thread.
struct ExportLevelChoice
{
    int id = 0; // 1 for full resolution
    int width = 0;
    int height = 0;
};

struct ExportCrop
{
    int x = 0;
    int y = 0;
    int width = 0; // 0: no crop rectangle
    int height = 0;
};

// levels: the chain's level sizes, full resolution first (width, height pairs).
std::vector<ExportLevelChoice> exportSizeChoices(const std::vector<std::pair<int, int>>& levels,
                                                 ExportCrop crop, bool cropping, bool jpeg);

// What the chosen entry exports: the level (halvings below full resolution), its size, and the
// crop in that level's pixels (the whole level without cropping).
struct ExportLevelRegion
{
    int chainLevel = 0;
    int levelWidth = 0;
    int levelHeight = 0;
    int cropX = 0;
    int cropY = 0;
    int cropWidth = 0;
    int cropHeight = 0;
};

// False when `id` names no level.
bool exportRegionFor(const std::vector<std::pair<int, int>>& levels, int id, ExportCrop crop,
                     bool cropping, ExportLevelRegion& out);
