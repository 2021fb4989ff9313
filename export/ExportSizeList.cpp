/*
 * Computes the export dialog's size entries and the region each entry exports, both from the
 * chain's level sizes and an optional crop. scaleOf gives the crop's share of the full-resolution
 * size on each axis. Both functions apply that same share to each level's size, so an entry's
 * listed size equals the crop size it exports.
 */
#include "ExportSizeList.h"

#include "write/jpeg_segments.h"

#include <cmath>

namespace
{
struct Scale
{
    double x = 1.0;
    double y = 1.0;
};

// Returns 1, 1 unless cropping is on, the crop is non-empty and level 0 has a positive size. For
// example, a 1000x500 crop of a 4000x2000 image gives 0.25, 0.5.
Scale scaleOf(const std::vector<std::pair<int, int>>& levels, ExportCrop crop, bool cropping)
{
    if (!cropping || crop.width <= 0 || crop.height <= 0 || levels.empty() ||
        levels[0].first <= 0 || levels[0].second <= 0)
        return {};
    return {static_cast<double>(crop.width) / levels[0].first,
            static_cast<double>(crop.height) / levels[0].second};
}
} // namespace

std::vector<ExportLevelChoice> exportSizeChoices(const std::vector<std::pair<int, int>>& levels,
                                                 ExportCrop crop, bool cropping, bool jpeg)
{
    const Scale scale = scaleOf(levels, crop, cropping);
    std::vector<ExportLevelChoice> choices;
    for (size_t i = 0; i < levels.size(); ++i)
    {
        // Truncates toward zero. With scale 0.25, 0.5, a 1000x500 level lists 250 x 250, and a
        // 2x500 level gives width 0 and is skipped.
        const auto width = static_cast<int>(levels[i].first * scale.x);
        const auto height = static_cast<int>(levels[i].second * scale.y);
        // A crop too small for a coarse level would export nothing ("0 x 12").
        if (width <= 0 || height <= 0)
            continue;
        // libjpeg refuses sides past 65500, not 65535.
        if (jpeg && (width > maxJpegSide || height > maxJpegSide))
            continue;
        // An id is always the level index plus 1, even when earlier levels were skipped.
        choices.push_back({static_cast<int>(i) + 1, width, height});
    }
    return choices;
}

bool exportRegionFor(const std::vector<std::pair<int, int>>& levels, int id, ExportCrop crop,
                     bool cropping, ExportLevelRegion& out)
{
    if (id < 1 || id > static_cast<int>(levels.size()))
        return false;
    const Scale scale = scaleOf(levels, crop, cropping);
    // Each id halves once more: id 3 gives a factor of 0.25, so a crop at x 800 starts at 200 in
    // that level.
    const double factor = std::ldexp(1.0, -(id - 1));
    ExportLevelRegion region;
    region.chainLevel = id - 1;
    region.levelWidth = levels[static_cast<size_t>(id - 1)].first;
    region.levelHeight = levels[static_cast<size_t>(id - 1)].second;
    const bool cropped = cropping && crop.width > 0 && crop.height > 0;
    region.cropX = cropped ? static_cast<int>(crop.x * factor) : 0;
    region.cropY = cropped ? static_cast<int>(crop.y * factor) : 0;
    region.cropWidth = static_cast<int>(region.levelWidth * scale.x);
    region.cropHeight = static_cast<int>(region.levelHeight * scale.y);
    out = region;
    return true;
}
