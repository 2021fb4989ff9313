#pragma once

#include "AnnotationPath.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

class ImageView;

// The tool that edits the graph line (a region of type 6): created when one of the line's
// handles is pressed, it follows the drag in its own pixels (the view's), shows the line while
// it moves and, on release, writes the new ends into the region in full-resolution pixels. The
// body handle (4) moves the whole line, keeping both ends on one row; the right end (5) and the
// left end (6, never left of 0) move alone. It never draws a new line.
//
// Covers the whole view; message thread only.
class GraphTool : public juce::Component
{
public:
    static constexpr int bodyHandle = 4;
    static constexpr int rightEndHandle = 5;
    static constexpr int leftEndHandle = 6;

    GraphTool();

    void beginEdit(juce::Point<double> point1, juce::Point<double> point2, int handle);
    // The pointer moved to `position` (tool pixels) while dragged from `pressPosition`.
    void dragTo(juce::Point<double> position, juce::Point<double> pressPosition);
    // Fills a throw-away region for painting (false without two points).
    bool buildPreview(AnnotationPath& region) const;
    // Writes the points, mapped into image pixels, as the region's geometry.
    bool commit(AnnotationPath& region, const juce::AffineTransform& viewToImage,
                double micronsPerPixel) const;

    const std::vector<juce::Point<double>>& getPoints() const { return points; }
    int getHandleMode() const { return handleMode; }
    juce::Colour getColour() const { return colour; }
    void setColour(juce::Colour) {}

    void paint(juce::Graphics& g) override;

private:
    std::vector<juce::Point<double>> points;
    int handleMode = 1;
    int lastDragX = 0;
    int lastDragY = 0;
    juce::Colour colour {juce::Colour(120, 120, 120).withAlpha(static_cast<juce::uint8>(128))};
};

// Lets the user drag the view's graph line by its handles: listens to the line's region, runs
// a GraphTool for the drag and reports the edited line (onEdited) once it was released after
// moving. Attach it again whenever the view gets a new line region.
//
// Message thread only; the view must outlive it (the graph window owns both orders of
// destruction by detaching first).
class GraphLineEditor : private juce::MouseListener
{
public:
    explicit GraphLineEditor(ImageView& view);
    ~GraphLineEditor() override;

    void attach(AnnotationPath* region);
    void detach();

    std::function<void()> onEdited;

private:
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    // The event's position in the tool, clamped into the shown image.
    juce::Point<double> toolPosition(const juce::MouseEvent& e) const;
    juce::AffineTransform imageToTool() const;

    ImageView& view;
    vx_ptr<AnnotationPath> region;
    GraphTool* tool = nullptr; // owned by the region while the edit lasts
    juce::Point<double> pressPosition;
    bool moved = false;
};
