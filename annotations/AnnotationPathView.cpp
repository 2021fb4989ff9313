// The on-screen side of AnnotationPath: bounds in the view, painting, handles, hit tests.
#include "AnnotationPath.h"
#include "AnnotationTransform.h"

#include <cmath>

namespace
{
// Padding in view pixels on each side of the outline's bounding box; recomputeBounds adds it twice
// to each dimension and imageToLocal shifts by it, so strokes and handles at the outline's edge
// are not clipped.
constexpr int outlineMargin = 8;
// drawHandle takes floor(7 / 2) = 3 as the half, so a square spans from the rounded centre minus 3
// to the rounded centre plus 4.
constexpr float handleSize = 7.0f;
const juce::Colour rulerGrey(64, 64, 64);
const juce::Colour handleFrame(25, 25, 255);

// Half the height of "X" in a 14-pixel font: the half-length of a ruler's end bars.
float rulerBarHalfLength()
{
    // The lambda runs only on the first call, so the text is measured once.
    static const float halfLength = []
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText(juce::Font(14.0f), "X", 0.0f, 0.0f);
        const float h = glyphs.getBoundingBox(0, 1, true).getHeight() / 2.0f;
        return h > 0.0f ? h : 5.0f; // no font on this system
    }();
    return halfLength;
}

// The crop symbol: two interlocking corner marks in a 32 x 32 box, built once.
const juce::Path& cropIcon()
{
    static const juce::Path icon = []
    {
        // Each row is x, y, width and height of one filled rectangle inside the 32 x 32 box.
        static const float marks[][4] = {
            {8, 2, 3, 22},  {8, 24, 22, 3}, {2, 8, 22, 3},
            {24, 8, 3, 22}, {4, 28, 1, 1},  {27, 3, 1, 1},
        };
        juce::Path p;
        for (const auto& m : marks)
            p.addRectangle(m[0], m[1], m[2], m[3]);
        return p;
    }();
    return icon;
}

// Snapped to whole pixels so the small squares stay crisp.
void drawHandle(juce::Graphics& g, juce::Point<float> centre, juce::Colour fill)
{
    // Example: a centre of (10.6, 4.2) rounds to (11, 4), giving a 7 x 7 box from (8, 1).
    const float half = std::floor(handleSize / 2.0f);
    const auto box = juce::Rectangle<float>(std::round(centre.x) - half,
                                            std::round(centre.y) - half, handleSize, handleSize);
    g.setColour(fill);
    g.fillRect(box);
    g.setColour(handleFrame);
    g.drawRect(box, 1.0f);
}

bool near(float a, float b, float tolerance)
{
    return std::abs(a - b) <= tolerance;
}

bool between(float v, float a, float b)
{
    return v >= std::min(a, b) && v <= std::max(a, b);
}

// Limits to plus or minus one billion before the cast, so very large or infinite coordinates do
// not overflow int.
int clampToInt(double v)
{
    return static_cast<int>(juce::jlimit(-1.0e9, 1.0e9, v));
}
} // namespace

// Maps image pixels into the view without the view offset; callers add viewOffsetX and viewOffsetY
// themselves, as recomputeBounds and the mouse handlers do.
juce::AffineTransform AnnotationPath::imageToView() const
{
    return AnnotationTransform::imageToView(zoomPercent, rotation, shown());
}

juce::AffineTransform AnnotationPath::imageToLocal() const
{
    // Puts outlineOrigin at (outlineMargin, outlineMargin), which is exactly where recomputeBounds
    // places the component's top-left corner in the view.
    return imageToView().translated(static_cast<float>(outlineMargin - outlineOrigin.x),
                                    static_cast<float>(outlineMargin - outlineOrigin.y));
}

// Must run after any change to zoom, rotation, points or label, because paint, handleAt and
// hitTest all go through imageToLocal, which reads the outlineOrigin set here.
void AnnotationPath::recomputeBounds()
{
    const auto size = AnnotationTransform::turnedSize(rotation, shown());
    // viewWidth and viewHeight are the turned image size, which mouseDrag uses as the range when
    // clamping a drag.
    viewWidth = clampToInt(size.x);
    viewHeight = clampToInt(size.y);

    viewPath = imagePath;
    viewPath.applyTransform(imageToView());
    const auto outline = viewPath.getBounds();
    // The origin is floored and the far edge ceiled so the integer box covers the whole outline: x
    // from 10.3 to 20.6 gives origin 10 and width 21 - 10 = 11, then 11 + 16 = 27 with margins.
    outlineOrigin = {clampToInt(std::floor(outline.getX())),
                     clampToInt(std::floor(outline.getY()))};
    const int outlineWidth = clampToInt(std::ceil(outline.getRight())) - outlineOrigin.x;
    const int outlineHeight = clampToInt(std::ceil(outline.getBottom())) - outlineOrigin.y;

    int width = outlineWidth + 2 * outlineMargin;
    int height = outlineHeight + 2 * outlineMargin;
    // A label is made once there is something to show: the region is selected or has text.
    if (withLabel && textEditor == nullptr && (labelShown || text().isNotEmpty()))
        getLabel();
    if (textEditor != nullptr)
    {
        const auto labelSize = textEditor->isEditing() ? textEditor->editingSize()
                                                       : textEditor->readOnlySize(labelShown);
        const bool hasSize = labelSize.x > 0 && labelSize.y > 0;
        textEditor->setVisible(hasSize);
        if (hasSize)
        {
            // Beside the outline's lower right corner; kept inside the component for
            // outlines flatter than the label's lift.
            textEditor->setBounds(outlineWidth + 2 * outlineMargin,
                                  std::max(0, outlineHeight + 2 * outlineMargin - 20), labelSize.x,
                                  labelSize.y);
            width += labelSize.x + 10;
            height += labelSize.y + 10;
        }
    }
    // Placed so that local (outlineMargin, outlineMargin) lands on outlineOrigin in the view.
    setBounds(viewOffsetX + outlineOrigin.x - outlineMargin,
              viewOffsetY + outlineOrigin.y - outlineMargin, width, height);
    repaint();
}

void AnnotationPath::applyLabelState()
{
    recomputeBounds();
}

// Works with any transform and scale; paint passes the local transform and the zoom as a fraction,
// where 1.0 is 100 percent.
void AnnotationPath::drawRegion(juce::Graphics& g, const juce::AffineTransform& transform,
                                juce::Colour stroke, float scale) const
{
    const int regionType = type();
    // At 12.5 percent zoom or less the stroke thins from 3 to 1.5.
    const float thickness = scale <= 0.125f ? 1.5f : 3.0f;
    auto outline = imagePath;
    outline.applyTransform(transform);
    const auto p1 = point1.toFloat().transformedBy(transform);
    const auto p2 = point2.toFloat().transformedBy(transform);

    if (regionType == ruler)
    {
        g.setColour(rulerGrey);
        g.strokePath(outline, juce::PathStrokeType(1.5f));
        // End bars perpendicular to the ruler, sized in image pixels so they come out the
        // same on screen at every zoom.
        const auto a = point1.toFloat();
        const auto b = point2.toFloat();
        // The direction from b to a plus a quarter turn gives the perpendicular for the bars.
        const float angle = std::atan2(a.y - b.y, a.x - b.x) + juce::MathConstants<float>::halfPi;
        const float safeScale = scale > 0.0f ? scale : 1.0f;
        // Dividing by scale cancels the zoom: a half-length of 5 at 50 percent zoom is 10 image
        // pixels.
        const auto half = juce::Point<float>(std::cos(angle), std::sin(angle)) *
                          (rulerBarHalfLength() / safeScale);
        juce::Path bars;
        bars.addLineSegment({a - half, a + half}, 1.5f / safeScale);
        bars.addLineSegment({b - half, b + half}, 1.5f / safeScale);
        // The bars are built in image coordinates and transformed while stroking, unlike the
        // outline, which was transformed beforehand.
        g.strokePath(bars, juce::PathStrokeType(1.5f), transform);
    }
    else
    {
        g.setColour(stroke);
        if (regionType == arrow)
            g.fillPath(outline);
        g.strokePath(outline, juce::PathStrokeType(thickness));
        // A selected region gets a thin black line over its coloured stroke, except the graph
        // line.
        if (isSelected() && regionType != graphLine)
        {
            g.setColour(juce::Colours::black);
            g.strokePath(outline, juce::PathStrokeType(1.0f));
        }
        else if (!isSelected() && attributeText("NegativeROA") == "1")
        {
            // Dash length is divided by scale like the ruler bars; an unselected region whose
            // NegativeROA attribute is "1" gets the dashed overlay.
            const float dash = 4.0f / (scale > 0.0f ? scale : 1.0f);
            const float dashes[] = {dash, dash};
            juce::Path dashed;
            juce::PathStrokeType(1.0f).createDashedStroke(dashed, outline, dashes, 2);
            g.setColour(juce::Colours::black);
            g.fillPath(dashed);
        }
    }

    // Handles are drawn only for a selected region that has a parent.
    if (!isSelected() || getParentComponent() == nullptr)
        return;
    if (regionType == crop)
    {
        // All four corners of the rectangle spanned by p1 and p2 get a handle, matching handles 0
        // to 3 in handleAt.
        for (const auto corner :
             {p1, juce::Point<float>(p2.x, p1.y), p2, juce::Point<float>(p1.x, p2.y)})
            drawHandle(g, corner, juce::Colours::yellow);
        const auto centre = juce::Rectangle<float>(p1, p2).getCentre();
        g.setColour(juce::Colour(80, 80, 80));
        g.fillPath(cropIcon(),
                   juce::AffineTransform::translation(centre.x - 16.0f, centre.y - 16.0f));
        return;
    }
    // p1 is yellow, p2 green; freehand shows only p1, as handleAt offers only handle 0 for it.
    drawHandle(g, p1, juce::Colours::yellow);
    if (regionType != freehand)
        drawHandle(g, p2, juce::Colour(0, 255, 0));
}

void AnnotationPath::paint(juce::Graphics& g)
{
    // While a drag tool is shown the region draws nothing, leaving the shape to the tool; mouseUp
    // removes the tool and recomputeBounds repaints.
    if (editTool != nullptr)
        return;
    drawRegion(g, imageToLocal(), colour, static_cast<float>(zoomPercent / 100.0));
}

// Returns the handle number that mouseDown passes to the tool and cursorForHandle turns into a
// cursor, or -1 for none; tests run in order and the first match wins, so corners beat edges and
// there is no handle 8.
int AnnotationPath::handleAt(juce::Point<float> local) const
{
    const auto toLocal = imageToLocal();
    const auto p1 = point1.toFloat().transformedBy(toLocal);
    const auto p2 = point2.toFloat().transformedBy(toLocal);
    const float x = local.x;
    const float y = local.y;
    const int regionType = type();

    // For the graph line, 6 is near p1, 5 near (p2.x, p1.y) and 4 along either horizontal edge,
    // all with wider tolerances; a miss falls through to the tests below.
    if (regionType == graphLine)
    {
        if (near(x, p1.x, 4) && near(y, p1.y, 4))
            return 6;
        if (near(x, p2.x, 4) && near(y, p1.y, 4))
            return 5;
        if ((near(y, p1.y, 3) || near(y, p2.y, 3)) && between(x, p1.x, p2.x))
            return 4;
    }
    // A point hits when it is within 3 pixels of the handle on both axes.
    if (near(x, p1.x, 3) && near(y, p1.y, 3))
        return 0;
    if (regionType == freehand)
        return -1;
    if (near(x, p2.x, 3) && near(y, p2.y, 3))
        return 1;
    if (regionType != crop)
        return -1;
    if (near(x, p2.x, 3) && near(y, p1.y, 3))
        return 2;
    if (near(x, p1.x, 3) && near(y, p2.y, 3))
        return 3;
    // Crop edges: 6 is the p1.x side, 5 the p2.x side, 7 the p1.y side and 9 the p2.y side.
    if (near(x, p1.x, 3) && between(y, p1.y, p2.y))
        return 6;
    if (near(x, p2.x, 3) && between(y, p1.y, p2.y))
        return 5;
    if (near(y, p1.y, 3) && between(x, p1.x, p2.x))
        return 7;
    if (near(y, p2.y, 3) && between(x, p1.x, p2.x))
        return 9;
    return -1;
}

bool AnnotationPath::isHitInView(juce::Point<float> viewPoint) const
{
    return isHitAt(viewPoint, imageToView());
}

bool AnnotationPath::isHitAt(juce::Point<float> viewPoint,
                             const juce::AffineTransform& toView) const
{
    if (imagePath.isEmpty())
        return false;
    auto outline = imagePath;
    outline.applyTransform(toView);
    const auto [x, y] = std::pair(viewPoint.x, viewPoint.y);
    // True when the point lies inside the outline or the outline crosses either diagonal of a 4 x
    // 4 box around it, which catches clicks on the line of an open shape.
    return outline.contains(viewPoint, 4.0f) ||
           outline.intersectsLine({x - 2.0f, y - 2.0f, x + 2.0f, y + 2.0f}, 2.0f) ||
           outline.intersectsLine({x - 2.0f, y + 2.0f, x + 2.0f, y - 2.0f}, 2.0f);
}

// Outside the visible label and the handles this returns false, so clicks in the rest of the
// bounds go to components beneath.
bool AnnotationPath::hitTest(int x, int y)
{
    // During a drag the tool, not the region, receives the mouse.
    if (editTool != nullptr)
        return false;
    if (textEditor != nullptr && textEditor->isVisible() && textEditor->getBounds().contains(x, y))
        return true;
    // The graph line is never selected, yet its handles are what the user drags.
    return (isSelected() || type() == graphLine) &&
           handleAt({static_cast<float>(x), static_cast<float>(y)}) >= 0;
}

namespace
{
// Handles 5 and 6 resize sideways, 7 and 9 up and down, 4 drags; -1 and any other number give the
// normal cursor.
juce::MouseCursor cursorForHandle(int handle)
{
    switch (handle)
    {
    case 0:
        return juce::MouseCursor::TopLeftCornerResizeCursor;
    case 1:
        return juce::MouseCursor::BottomRightCornerResizeCursor;
    case 2:
        return juce::MouseCursor::TopRightCornerResizeCursor;
    case 3:
        return juce::MouseCursor::BottomLeftCornerResizeCursor;
    case 4:
        return juce::MouseCursor::DraggingHandCursor;
    case 5:
    case 6:
        return juce::MouseCursor::LeftRightResizeCursor;
    case 7:
    case 9:
        return juce::MouseCursor::UpDownResizeCursor;
    default:
        return juce::MouseCursor::NormalCursor;
    }
}
} // namespace

void AnnotationPath::mouseMove(const juce::MouseEvent& e)
{
    setMouseCursor(cursorForHandle(handleAt(e.position)));
}

// Repeats mouseMove so the cursor is right as soon as the mouse enters.
void AnnotationPath::mouseEnter(const juce::MouseEvent& e)
{
    setMouseCursor(cursorForHandle(handleAt(e.position)));
}
