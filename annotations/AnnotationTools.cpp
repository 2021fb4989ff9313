/*
 * Maps a viewport tool mode (the region type constants) to a new tool; only the ruler takes the
 * view's microns per pixel, and unknown modes give null.
 */
#include "AnnotationTools.h"

std::unique_ptr<AnnotationToolBase> createAnnotationTool(int toolMode, double micronsPerViewPixel)
{
    switch (toolMode)
    {
    case AnnotationPath::freehand:
        return std::make_unique<FreehandTool>();
    case AnnotationPath::rectangle:
        return std::make_unique<RectangleTool>();
    case AnnotationPath::ellipse:
        return std::make_unique<EllipseTool>();
    case AnnotationPath::arrow:
        return std::make_unique<ArrowTool>();
    case AnnotationPath::ruler:
        return std::make_unique<RulerTool>(micronsPerViewPixel);
    case AnnotationPath::crop:
        return std::make_unique<CropTool>();
    default:
        return nullptr;
    }
}
