#include "FreehandTool.h"

FreehandTool::FreehandTool() : AnnotationToolBase(AnnotationPath::freehand, true) {}

void FreehandTool::setVertices(const Points& vertices)
{
    handleMode = 0;
    points = vertices;
    lastDragX = 0;
    lastDragY = 0;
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
        const int dx = e.getDistanceFromDragStartX(), dy = e.getDistanceFromDragStartY();
        const juce::Point<double> step(dx - lastDragX, dy - lastDragY);
        lastDragX = dx;
        lastDragY = dy;
        for (auto& p : points)
            p += step;
    }
    repaint();
}
