#pragma once

#include "AnnotationToolBase.h"

// Draws an outline through the pointer's path, a point whenever the pointer is at least 1.2
// view pixels from the last one. Editing (setVertices): the drag moves the whole outline.
// Freehand outlines carry no measurement in microns. Message thread only.
class FreehandTool : public AnnotationToolBase
{
public:
    static constexpr double minimumStep = 1.2;

    FreehandTool();

    void setVertices(const Points& vertices) override;
    void mouseDrag(const juce::MouseEvent& e) override;

protected:
    bool hasRightPointCount() const override { return !points.empty(); }
    double measuredMicronsPerPixel(double) const override { return 0.0; }
};
