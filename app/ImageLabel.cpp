/*
 * Scales one slide picture so that it fits within maxSize pixels and paints it centred on white.
 * setPicture converts the container with imageOfContainer and works out the target size with
 * fittedSize. When no scaling is needed it keeps the full image as it is; paint only reads the
 * kept image.
 */
#include "ImageLabel.h"

#include "ContainerImage.h"

// Example: 1000 x 250 with limit 360 takes the first branch, so h = 250 * 360 / 1000 = 90 and w =
// 360; the 64-bit product keeps large pictures from overflowing int.
juce::Point<int> ImageLabel::fittedSize(int w, int h, int limit)
{
    if (h < w && limit < w)
    {
        h = static_cast<int>(int64_t {h} * limit / w);
        w = limit;
    }
    else if (h >= w && limit < h)
    {
        w = static_cast<int>(int64_t {w} * limit / h);
        h = limit;
    }
    // A long thin picture would otherwise shrink to nothing on its short side.
    return {std::max(1, w), std::max(1, h)};
}

bool ImageLabel::setPicture(imageContainer* picture)
{
    const juce::Image full = imageOfContainer(picture);
    if (!full.isValid())
        return false;
    const auto size = fittedSize(full.getWidth(), full.getHeight(), maxSize);
    shown = size == juce::Point<int>(full.getWidth(), full.getHeight())
                ? full
                : full.rescaled(size.x, size.y, juce::Graphics::highResamplingQuality);
    repaint();
    return true;
}

void ImageLabel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white);
    if (!shown.isValid())
        return;
    const int x = std::max(0, (getWidth() - shown.getWidth()) / 2);
    const int y = std::max(0, (getHeight() - shown.getHeight()) / 2);
    g.drawImageAt(shown, x, y);
}
