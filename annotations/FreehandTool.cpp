/*
 * Freehand tool. When handleMode is non-zero, each drag appends the pointer position once it is at
 * least minimumStep from the last point. setVertices sets the mode to zero, so later drags move
 * the whole outline instead.
 */
#include "FreehandTool.h"

FreehandTool::FreehandTool() : AnnotationToolBase(AnnotationPath::freehand, true) {}

void FreehandTool::setVertices(const Points& vertices)
{
    handleMode = 0;
    points = vertices;
    startWholeMove();
}

void FreehandTool::mouseDrag(const juce::MouseEvent& e)
{
    if (points.empty())
        return;
    if (handleMode != 0)
    {
        const auto at = e.position.toDouble();
        if (points.back().getDistanceFrom(at) < minimumStep)
            return;
        points.push_back(at);
    }
    else
    {
        moveAllWithDrag(e);
    }
    repaint();
}
