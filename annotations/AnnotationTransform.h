#pragma once

#include <juce_graphics/juce_graphics.h>

// Mapping of full-resolution image pixels to view pixels, shared by the regions (their own
// paint and hit tests) and by the view's overlay (ruler labels).
namespace AnnotationTransform
{
// Scale by zoomPercent / 100, then turn by quarter turns clockwise with the shift that keeps
// the turned image at the origin: 1 shifts right by the scaled height, 2 turns about the centre
// of the scaled image, 3 shifts down by the scaled width. The matrices are exact (no sine of a
// float angle), so a quarter turn maps whole pixels to whole pixels.
juce::AffineTransform imageToView(double zoomPercent, int rotation, double imageWidth,
                                  double imageHeight);

// The inverse for a point of a component in which the turned image's top-left corner sits at
// `origin`: component pixels to full-resolution pixels (what a drawing tool commits with).
juce::AffineTransform viewToImage(double zoomPercent, int rotation, double imageWidth,
                                  double imageHeight, juce::Point<int> origin);

// Size of the turned, scaled image in view pixels.
juce::Point<double> viewSize(double zoomPercent, int rotation, double imageWidth,
                             double imageHeight);
} // namespace AnnotationTransform
