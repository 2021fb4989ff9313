// Rebuilding the pictures a filter change left stale, a few at a time.

#include "ImageViewBase.h"

bool ImageViewBase::refreshStalePictures(double budgetMs)
{
    if (!layer)
        return false;
    const TileRange range = visibleTileRange(getVisibleArea(), true);
    const double start = juce::Time::getMillisecondCounterHiRes();
    bool remaining = false;
    for (auto& [key, entry] : tiles)
    {
        if (!entry.stale)
            continue;
        if (key.level != layer->getLevel() || !range.contains(entry.col, entry.row))
        {
            // Out of sight: rebuilt by paint if it comes back.
            entry.dropImage();
            continue;
        }
        if (juce::Time::getMillisecondCounterHiRes() - start >= budgetMs)
        {
            remaining = true;
            continue;
        }
        entry.stale = false;
        buildDisplay(entry, true, true);
        repaintTile(entry);
    }
    return remaining;
}
