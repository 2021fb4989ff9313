#include "GraphScale.h"

#include <algorithm>
#include <cmath>

namespace
{
// Float arithmetic with every intermediate rounded to a float, whatever the compiler's
// evaluation method.
float f32(double v)
{
    return static_cast<float>(v);
}

// Widest plot whose column positions a float still holds exactly.
constexpr float exactWidth = 16777216.0f;
constexpr float maxSpanScale = 256.0f;
} // namespace

void GraphScale::updateOffset()
{
    const float scaled = f32(vScale * vStart);
    const float full = f32(f32(vScale * vSize) - plotHeight);
    vOffset = f32(scaled - full);
}

void GraphScale::resetVertical(bool sixteenBit)
{
    vSize = sixteenBit ? 65535.0f : 255.0f;
    vScale = f32(plotHeight / vSize);
    vStart = 0.0f;
    vEnd = vSize;
    vOffset = 0.0f;
}

void GraphScale::zoomInValues(float v, float maximum)
{
    if (vScale >= maxVScale)
        return;
    v = std::min(v, maximum);
    vScale = std::min(f32(vScale * 2.0f), maxVScale);
    const float f = std::max(f32(f32(v * vScale) - 127.0f), 0.0f);
    vOffset = f32(f - f32(f32(vScale * vSize) - plotHeight));
    vStart = f32(f / vScale);
    vEnd = f32(f32(f + plotHeight) / vScale);
    if (maximum < vEnd)
    {
        const float h = f32(vEnd - maximum);
        vEnd = maximum;
        vStart = f32(vStart - h);
        vOffset = f32(vOffset - f32(h * vScale));
    }
}

bool GraphScale::zoomOutValues()
{
    if (!isZoomedIn())
        return false;
    const float old = vScale;
    vScale = std::max(f32(old * 0.75f), plotHeight / vSize);
    const float grownEnd = f32(f32(old * vEnd) / vScale);
    const float grownStart = f32(f32(old * vStart) / vScale);
    const float g = f32(f32(f32(grownEnd - grownStart) - f32(vEnd - vStart)) * 0.5f);
    vStart = f32(vStart - g);
    if (vStart < 0.0f)
    {
        vEnd = f32(vEnd - vStart);
        vStart = 0.0f;
    }
    vEnd = f32(vEnd + g);
    if (vEnd > vSize)
    {
        vStart = std::max(0.0f, f32(vStart - f32(vEnd - vSize)));
        vEnd = vSize;
    }
    if (!isZoomedIn())
    {
        // All the way out is the whole range, whatever the rounding on the way.
        vStart = 0.0f;
        vEnd = vSize;
    }
    updateOffset();
    return true;
}

void GraphScale::setValueRange(float high, float low)
{
    // A drag may end past either end of the axis, or where it began: the range is kept inside
    // the values and at least as wide as the deepest zoom shows.
    const float top = std::floor(vSize);
    low = std::clamp(low, 0.0f, top);
    high = std::clamp(high, 0.0f, top);
    if (high < low)
        std::swap(high, low);
    const float minimumSpan = std::min(f32(plotHeight / maxVScale), top);
    if (f32(high - low) < minimumSpan)
    {
        const float middle = f32(f32(high + low) * 0.5f);
        low = std::clamp(f32(middle - f32(minimumSpan * 0.5f)), 0.0f, f32(top - minimumSpan));
        high = f32(low + minimumSpan);
    }
    vScale = f32(plotHeight / f32(high - low));
    vOffset = f32(f32(vScale * low) - f32(f32(vScale * vSize) - plotHeight));
    vStart = low;
    vEnd = high;
}

void GraphScale::scrollValues(float d)
{
    vStart = f32(vStart + d);
    vEnd = f32(vEnd + d);
    vOffset = f32(vOffset + f32(d * vScale));
}

bool GraphScale::sanitise()
{
    bool kept = true;
    if (!std::isfinite(hScale) || hScale <= 0.0f)
    {
        hScale = 1.0f;
        kept = false;
    }
    if (!std::isfinite(vSize) || vSize < 1.0f || vSize > 65535.0f)
    {
        resetVertical(false);
        return false;
    }
    const bool rangeUsable = std::isfinite(vStart) && std::isfinite(vEnd) && vStart >= 0.0f &&
                             vEnd <= vSize && vEnd > vStart;
    const bool scaleUsable = std::isfinite(vScale) && vScale > 0.0f && vScale <= maxVScale;
    if (!rangeUsable || !scaleUsable)
    {
        resetVertical(vSize > 255.0f);
        return false;
    }
    // The scale must show the stored range on the plot's height; if not, the range wins.
    if (std::abs(f32(f32(vEnd - vStart) * vScale) - plotHeight) > 0.5f)
    {
        setValueRange(vEnd, vStart);
        return false;
    }
    // The offset follows from the rest; a stored one is never trusted.
    updateOffset();
    return kept;
}

float GraphScale::scaleForSpan(float width, int columns, int sampleCount)
{
    const float span = static_cast<float>(std::max(columns, 1));
    const float limit =
        std::min(maxSpanScale, f32(exactWidth / static_cast<float>(std::max(sampleCount, 1))));
    return std::clamp(f32(width / span), f32(1.0 / exactWidth), limit);
}
