#pragma once

#include "AnnotationToolBase.h"
#include "EllipseTool.h"
#include "FreehandTool.h"

// The two-point tools whose drag is the base one. Message thread only, like their base.

class RectangleTool : public AnnotationToolBase
{
public:
    RectangleTool() : AnnotationToolBase(AnnotationPath::rectangle, true) {}

protected:
    bool normalisesBox() const override { return true; }
};

// Head at the press point.
class ArrowTool : public AnnotationToolBase
{
public:
    ArrowTool() : AnnotationToolBase(AnnotationPath::arrow, true) {}
};

// Shows its length in microns while it is drawn: `micronsPerViewPixel` is the slide's microns
// per pixel at the view's zoom.
class RulerTool : public AnnotationToolBase
{
public:
    explicit RulerTool(double micronsPerViewPixelValue)
        : AnnotationToolBase(AnnotationPath::ruler, true),
          micronsPerViewPixel(micronsPerViewPixelValue)
    {
    }
    double getMicronsPerViewPixel() const { return micronsPerViewPixel; }

protected:
    double previewMicronsPerPixel() const override { return micronsPerViewPixel; }

private:
    double micronsPerViewPixel = 0.0;
};

// The output crop: grey, no label, its colour fixed.
class CropTool : public AnnotationToolBase
{
public:
    CropTool() : AnnotationToolBase(AnnotationPath::crop, false)
    {
        colour = juce::Colour(80, 80, 80);
    }
    void setColour(juce::Colour) override {}

protected:
    bool normalisesBox() const override { return true; }
};
