#pragma once

#include "AnnotationPath.h"
#include "ParamListener.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

// A drawing tool: a transparent component laid over the view that collects the points of one
// stroke in its own coordinates, paints a preview of the region they make, and finally writes
// that region (commit) in full-resolution image pixels. The same tools edit an existing region
// when one of its handles is dragged (beginEdit, setVertices).
//
// Each tool differs in the region type it makes, how many points a region needs, whether its
// two points are normalised to a top-left and bottom-right corner, and (ellipse, freehand) how
// a drag moves the points. The outline of every type is built in one place (outlineFor).
//
// Lifetime: from a left press to the release (owned by the viewport, or by the region being
// edited). Message thread only. The view's parameter notifications do nothing: a tool lives
// for one stroke, at one zoom and rotation.
class AnnotationToolBase : public juce::Component, public ParamListener
{
public:
    using Points = std::vector<juce::Point<double>>;

    AnnotationToolBase(int regionType, bool withLabel);
    ~AnnotationToolBase() override;

    // Writes the finished region: the points, offset by the tool's position in its parent and
    // mapped by `viewToImage` (the parent's coordinates to full-resolution pixels), become its
    // geometry and measurements. Marks it selected and shows its label. False, leaving the
    // region as it was, when the tool holds the wrong number of points.
    virtual bool commit(AnnotationPath& region, const juce::AffineTransform& viewToImage,
                        double micronsPerPixel);
    // The same for a throw-away preview region, in the tool's own coordinates.
    virtual bool buildPreview(AnnotationPath& region);
    virtual void setColour(juce::Colour rgb);
    // Editing a two-point region: `handle` says what a drag moves (handle codes of regions).
    virtual void beginEdit(juce::Point<double> point1, juce::Point<double> point2, int handle);
    // Editing a freehand region: the drag moves all of them.
    virtual void setVertices(const Points& vertices);

    // The outline a tool builds for points of a region type (image or view pixels alike).
    // Arrows point at their first point, with a head 0.15 of the length wide and 0.2 long.
    static juce::Path outlineFor(int regionType, const Points& points);

    int getRegionType() const { return regionType; }
    bool hasLabel() const { return withLabel; }
    const Points& getPoints() const { return points; }
    int getHandleMode() const { return handleMode; }
    juce::Colour getToolColour() const { return colour; }
    void setPreviewTransform(const juce::AffineTransform& t) { transform = t; }
    // Editing: the region's element as it was when the edit began (kept here, not in the
    // region, so the many regions never edited carry nothing for it).
    void keepElementBefore(std::unique_ptr<juce::XmlElement> element)
    {
        elementBefore = std::move(element);
    }
    std::unique_ptr<juce::XmlElement> takeElementBefore() { return std::move(elementBefore); }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    void rotationChanged(int) override {}
    void displayModeChanged(int, bool) override {}
    void zoomChanged(double, double) override {}
    void filterAdded(ImageFilter*) override {}
    void filterRemoved(ImageFilter*) override {}
    void filterChanged(ImageFilter*) override {}

protected:
    // Points a region of this tool needs: exactly two, or at least one for freehand.
    virtual bool hasRightPointCount() const { return points.size() == 2; }
    // Rectangles, crops and ellipses store their box from top-left to bottom-right.
    virtual bool normalisesBox() const { return false; }
    // Microns per pixel the preview measures with (the ruler shows its length while drawn).
    virtual double previewMicronsPerPixel() const { return 0.0; }
    // Microns per pixel a commit measures with.
    virtual double measuredMicronsPerPixel(double micronsPerPixel) const { return micronsPerPixel; }
    // Moves the first and last point as `handleMode` says.
    void moveByHandle(juce::Point<double> to);
    // Moves every point by how far the drag went since its previous event (editing moves the
    // whole shape); startWholeMove before the first drag.
    void moveAllWithDrag(const juce::MouseEvent& e);
    void startWholeMove() { lastDrag = {}; }

    Points points;
    juce::AffineTransform transform;
    juce::Colour colour {0, 255, 0};
    int handleMode = 1;
    bool withLabel = true;

private:
    // The previous drag distance from the press point.
    juce::Point<int> lastDrag;
    std::unique_ptr<juce::XmlElement> elementBefore;
    bool writeRegion(AnnotationPath& region, Points mapped, double micronsPerPixel);

    int regionType;
};

// Tool modes of the viewport, in order: freehand, rectangle, ellipse, arrow, ruler, crop.
// `micronsPerViewPixel` is what the ruler measures its preview with. Null for other modes.
std::unique_ptr<AnnotationToolBase> createAnnotationTool(int toolMode, double micronsPerViewPixel);
