/*
 * Builds the exact quarter-turn maps between full-resolution and view pixels; the size overloads
 * fill in the scaled size, and viewToImage inverts the image-to-view map once it has been shifted
 * to the component origin.
 */
#include "AnnotationTransform.h"

namespace AnnotationTransform
{
juce::Point<double> scaledSize(double zoomPercent, double imageWidth, double imageHeight)
{
    return {imageWidth * zoomPercent / 100.0, imageHeight * zoomPercent / 100.0};
}

juce::Point<double> shownOrScaled(juce::Point<double> told, double zoomPercent, double imageWidth,
                                  double imageHeight)
{
    // Both sides must be positive; a zero or negative in either one falls back to the scaled size.
    if (told.x > 0.0 && told.y > 0.0)
        return told;
    return scaledSize(zoomPercent, imageWidth, imageHeight);
}

// `rotation & 3` keeps any integer in 0..3, so -1 acts as 3.
juce::AffineTransform imageToView(double zoomPercent, int rotation, juce::Point<double> shown)
{
    const auto s = static_cast<float>(zoomPercent / 100.0);
    const auto w = static_cast<float>(shown.x);
    const auto h = static_cast<float>(shown.y);
    // AffineTransform (a, b, c, d, e, f): x' = a x + b y + c, y' = d x + e y + f.
    switch (rotation & 3)
    {
    case 1:
        // x' = -s y + h, y' = s x: with s 0.5 and h 300, image (100,0) maps to (300,50) and (0,0)
        // maps to (300,0).
        return {0.0f, -s, h, s, 0.0f, 0.0f};
    case 2:
        return {-s, 0.0f, w, 0.0f, -s, h};
    case 3:
        return {0.0f, s, 0.0f, -s, 0.0f, w};
    default:
        return {s, 0.0f, 0.0f, 0.0f, s, 0.0f};
    }
}

juce::AffineTransform imageToView(double zoomPercent, int rotation, double imageWidth,
                                  double imageHeight)
{
    return imageToView(zoomPercent, rotation, scaledSize(zoomPercent, imageWidth, imageHeight));
}

juce::AffineTransform viewToImage(double zoomPercent, int rotation, juce::Point<double> shown,
                                  juce::Point<int> origin)
{
    // Translating before inverting puts the origin shift into the inverse, so component pixels map
    // straight to image pixels.
    return imageToView(zoomPercent, rotation, shown).translated(origin.toFloat()).inverted();
}

juce::AffineTransform viewToImage(double zoomPercent, int rotation, double imageWidth,
                                  double imageHeight, juce::Point<int> origin)
{
    return viewToImage(zoomPercent, rotation, scaledSize(zoomPercent, imageWidth, imageHeight),
                       origin);
}

juce::Point<double> turnedSize(int rotation, juce::Point<double> shown)
{
    // Odd turns swap width and height.
    return (rotation & 1) != 0 ? juce::Point<double>(shown.y, shown.x) : shown;
}
} // namespace AnnotationTransform
