#include "AnnotationTransform.h"

namespace AnnotationTransform
{
juce::AffineTransform imageToView(double zoomPercent, int rotation, double imageWidth,
                                  double imageHeight)
{
    const auto s = static_cast<float>(zoomPercent / 100.0);
    const auto w = static_cast<float>(imageWidth * zoomPercent / 100.0);
    const auto h = static_cast<float>(imageHeight * zoomPercent / 100.0);
    // AffineTransform (a, b, c, d, e, f): x' = a x + b y + c, y' = d x + e y + f.
    switch (rotation & 3)
    {
    case 1:
        return {0.0f, -s, h, s, 0.0f, 0.0f};
    case 2:
        return {-s, 0.0f, w, 0.0f, -s, h};
    case 3:
        return {0.0f, s, 0.0f, -s, 0.0f, w};
    default:
        return {s, 0.0f, 0.0f, 0.0f, s, 0.0f};
    }
}

juce::AffineTransform viewToImage(double zoomPercent, int rotation, double imageWidth,
                                  double imageHeight, juce::Point<int> origin)
{
    return imageToView(zoomPercent, rotation, imageWidth, imageHeight)
        .translated(origin.toFloat())
        .inverted();
}

juce::Point<double> viewSize(double zoomPercent, int rotation, double imageWidth,
                             double imageHeight)
{
    const double w = imageWidth * zoomPercent / 100.0;
    const double h = imageHeight * zoomPercent / 100.0;
    return (rotation & 1) != 0 ? juce::Point<double>(h, w) : juce::Point<double>(w, h);
}
} // namespace AnnotationTransform
