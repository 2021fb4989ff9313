#pragma once

#include <juce_graphics/juce_graphics.h>

// Mapping of full-resolution image pixels to view pixels, shared by the regions (their own
// paint and hit tests), the view's overlay (ruler labels) and the drawing tools.
namespace AnnotationTransform
{
// The image scaled by zoomPercent / 100, before any cut to whole pixels.
juce::Point<double> scaledSize(double zoomPercent, double imageWidth, double imageHeight);
// The size the view said it draws, or the scaled size while it has said none.
juce::Point<double> shownOrScaled(juce::Point<double> told, double zoomPercent, double imageWidth,
                                  double imageHeight);

// Scale by zoomPercent / 100, then turn by quarter turns clockwise with the shift that keeps
// the turned image at the origin: 1 shifts right by the shown height, 2 turns about the centre
// of the shown image, 3 shifts down by the shown width. `shown` is the unturned image as the
// view draws it: a level is cut to whole pixels, so its height can be up to a pixel less than
// the scaled full height, and a turned region must follow the tissue, not the scaled size.
// The matrices are exact (no sine of a float angle), so a quarter turn maps whole pixels to
// whole pixels.
juce::AffineTransform imageToView(double zoomPercent, int rotation, juce::Point<double> shown);
// The same with the shown size taken as the scaled full size (no view at hand).
juce::AffineTransform imageToView(double zoomPercent, int rotation, double imageWidth,
                                  double imageHeight);

// The inverse for a point of a component in which the turned image's top-left corner sits at
// `origin`: component pixels to full-resolution pixels (what a drawing tool commits with).
juce::AffineTransform viewToImage(double zoomPercent, int rotation, juce::Point<double> shown,
                                  juce::Point<int> origin);
juce::AffineTransform viewToImage(double zoomPercent, int rotation, double imageWidth,
                                  double imageHeight, juce::Point<int> origin);

// Size of the turned image in view pixels.
juce::Point<double> turnedSize(int rotation, juce::Point<double> shown);
} // namespace AnnotationTransform
