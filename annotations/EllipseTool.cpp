/*
 * Ellipse tool built on the shared annotation base. While drawing, a drag grows a two-point box
 * from the press point to the pointer. After beginEdit, handle mode 0 passes drags to the base
 * class, and any other mode moves every point together with the drag.
 */
#include "EllipseTool.h"

EllipseTool::EllipseTool() : AnnotationToolBase(AnnotationPath::ellipse, true)
{
    handleMode = 0;
}

void EllipseTool::beginEdit(juce::Point<double> point1, juce::Point<double> point2, int handle)
{
    AnnotationToolBase::beginEdit(point1, point2, handle);
    // Clearing drawing sends later drags to the edit branches instead of growing the box.
    drawing = false;
    startWholeMove();
}

void EllipseTool::mouseDrag(const juce::MouseEvent& e)
{
    if (points.empty())
        return;
    if (drawing)
    {
        // The box runs from the press point to the pointer, like a rectangle's.
        if (points.size() == 1)
            points.push_back(e.position.toDouble());
        else
            points.back() = e.position.toDouble();
    }
    else if (handleMode == 0)
    {
        AnnotationToolBase::mouseDrag(e);
        return;
    }
    else
    {
        moveAllWithDrag(e);
    }
    repaint();
}
