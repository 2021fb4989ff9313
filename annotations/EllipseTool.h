#pragma once

#include "AnnotationToolBase.h"

// Draws an ellipse inscribed in the box from the press point to the pointer. Editing: handle 0
// resizes from the top-left corner; any other handle (the centre) moves the whole ellipse by
// the drag. Message thread only.
class EllipseTool : public AnnotationToolBase
{
public:
    EllipseTool();

    void beginEdit(juce::Point<double> point1, juce::Point<double> point2, int handle) override;
    void mouseDrag(const juce::MouseEvent& e) override;

protected:
    bool normalisesBox() const override { return true; }

private:
    // A new stroke, not an edit.
    bool drawing = true;
};
