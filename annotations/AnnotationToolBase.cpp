/*
 * Shared behaviour of the drawing tools: presses and drags collect points in the tool's own
 * coordinates, paint builds a throw-away preview region from them, and commit maps them into
 * full-resolution pixels and writes a real region. Preview and commit both go through writeRegion,
 * which normalises a two-point box when the tool asks for it and builds the outline with
 * outlineFor, so the preview and the stored shape agree. Editing reuses the same points: beginEdit
 * seeds two points and a handle code, and later drags move them through moveByHandle instead of
 * adding points.
 */
#include "AnnotationToolBase.h"

#include "AnnotationSet.h"

#include <algorithm>

AnnotationToolBase::AnnotationToolBase(int type, bool label) : withLabel(label), regionType(type)
{
    // The tool covers the view; the view underneath keeps its own clicks only through the
    // viewport, which forwards the stroke here.
    setInterceptsMouseClicks(false, false);
}

AnnotationToolBase::~AnnotationToolBase() = default;

// With one point q equals p, so two-point shapes collapse to zero size rather than failing.
juce::Path AnnotationToolBase::outlineFor(int type, const Points& pts)
{
    juce::Path path;
    if (pts.empty())
        return path;
    const auto p = pts.front().toFloat();
    const auto q = pts.size() > 1 ? pts[1].toFloat() : p;
    switch (type)
    {
    case AnnotationPath::freehand:
        // Three coordinates per lineTo, sized for at least two points so the extra half-pixel
        // segment of a single point also fits.
        path.preallocateSpace(static_cast<int>(3 * std::max<size_t>(pts.size(), 2)));
        path.startNewSubPath(p);
        for (size_t i = 1; i < pts.size(); ++i)
            path.lineTo(pts[i].toFloat());
        // A single point still draws: a half-pixel line, as the file reader builds it.
        if (pts.size() == 1)
            path.lineTo(p + juce::Point<float>(0.5f, 0.5f));
        break;
    case AnnotationPath::ellipse:
        // A rectangle built from two opposite corners, so the order of the points does not matter
        // here.
        path.addEllipse(juce::Rectangle<float>(p, q));
        break;
    case AnnotationPath::arrow:
    {
        // The line runs from q to p so the head lands on the first point; e.g. (0,0) to (100,0)
        // gives length 100, a head 15 wide and 20 long.
        const juce::Line<float> line(q, p);
        path.addArrow(line, 2.0f, 0.15f * line.getLength(), 0.2f * line.getLength());
        break;
    }
    case AnnotationPath::ruler:
        path.addLineSegment({p, q}, 1.5f);
        break;
    default:
        // Rectangles, crops and any other type.
        path.addRectangle(juce::Rectangle<float>(p, q));
        break;
    }
    return path;
}

// Takes the points by value so it can rewrite them; e.g. a drag from (50,80) to (10,20) is stored
// as (10,20),(50,80).
bool AnnotationToolBase::writeRegion(AnnotationPath& region, Points mapped, double mpp)
{
    if (normalisesBox() && mapped.size() == 2)
    {
        const auto a = mapped[0], b = mapped[1];
        mapped = {{std::min(a.x, b.x), std::min(a.y, b.y)},
                  {std::max(a.x, b.x), std::max(a.y, b.y)}};
    }
    return region.setGeometry(mapped, outlineFor(regionType, mapped), regionType, mpp);
}

// The range check is written as a negated comparison, so a NaN coordinate also fails it.
bool AnnotationToolBase::commit(AnnotationPath& region, const juce::AffineTransform& viewToImage,
                                double micronsPerPixel)
{
    if (!hasRightPointCount())
        return false;
    // Adding the tool's position turns its own coordinates into the parent's, which viewToImage
    // expects; e.g. a tool at (30,40) turns (5,5) into (35,45).
    const auto offset = getPosition().toDouble();
    Points mapped;
    mapped.reserve(points.size());
    for (const auto& p : points)
    {
        auto q = p + offset;
        viewToImage.transformPoint(q.x, q.y);
        mapped.push_back(q);
    }
    // Checked before anything is written: a stroke far off the slide must not leave a
    // half-changed region behind.
    for (const auto& q : mapped)
        if (!(std::abs(q.x) <= AnnotationPath::maxCoordinate &&
              std::abs(q.y) <= AnnotationPath::maxCoordinate))
            return false;
    region.setMicronsPerPixel(micronsPerPixel);
    // The hook lets a tool measure with a different value; the base passes the given one through.
    if (!writeRegion(region, std::move(mapped), measuredMicronsPerPixel(micronsPerPixel)))
        return false;
    // Only reached once the geometry was accepted.
    region.setSelected(true);
    region.showLabel(true);
    return true;
}

bool AnnotationToolBase::buildPreview(AnnotationPath& region)
{
    if (!hasRightPointCount())
        return false;
    // Uses the points as they are, in tool coordinates; paint draws the result through
    // `transform`.
    if (!writeRegion(region, points, previewMicronsPerPixel()))
        return false;
    // No showLabel here: a preview lives for one paint, and a label editor made for it on
    // every mouse move would cost more than the whole drawing.
    region.setSelected(true);
    return true;
}

void AnnotationToolBase::setColour(juce::Colour rgb)
{
    colour = rgb;
    // Repaints so the preview is drawn again in the new colour.
    repaint();
}

void AnnotationToolBase::beginEdit(juce::Point<double> point1, juce::Point<double> point2,
                                   int handle)
{
    handleMode = handle;
    // Replaces any stroke with exactly two points, so the next drag goes to moveByHandle.
    points = {point1, point2};
}

void AnnotationToolBase::setVertices(const Points&) {}

// Needs at least one point; with one, first and last are the same point. Handle 1 is the default,
// so a plain drawing drag moves the end point. Example: (10,10),(50,50) with handle 2 and `to`
// (60,5) gives (10,5),(60,50).
void AnnotationToolBase::moveByHandle(juce::Point<double> to)
{
    auto& first = points.front();
    auto& last = points.back();
    switch (handleMode)
    {
    case 0:
        first = to;
        break;
    case 1:
        last = to;
        break;
    case 2:
        first.y = to.y;
        last.x = to.x;
        break;
    case 3:
        first.x = to.x;
        last.y = to.y;
        break;
    case 5:
        last.x = to.x;
        break;
    case 6:
        first.x = to.x;
        break;
    case 7:
        first.y = to.y;
        break;
    case 9:
        last.y = to.y;
        break;
    default: // 4, the graph line's body, moves nothing here
        break;
    }
}

void AnnotationToolBase::moveAllWithDrag(const juce::MouseEvent& e)
{
    // The event gives the total distance since the press; subtracting the previous total gives
    // this event's step, e.g. totals 3 then 7 make steps of 3 and 4.
    const juce::Point<int> distance(e.getDistanceFromDragStartX(), e.getDistanceFromDragStartY());
    const auto step = (distance - lastDrag).toDouble();
    lastDrag = distance;
    for (auto& p : points)
        p += step;
}

void AnnotationToolBase::mouseDown(const juce::MouseEvent& e)
{
    // Any press starts a new stroke and drops earlier points.
    points.clear();
    points.push_back(e.position.toDouble());
    repaint();
}

void AnnotationToolBase::mouseDrag(const juce::MouseEvent& e)
{
    if (points.empty())
        return;
    // The first drag adds the second point; later ones move points as handleMode says.
    if (points.size() == 1)
        points.push_back(e.position.toDouble());
    else
        moveByHandle(e.position.toDouble());
    repaint();
}

void AnnotationToolBase::paint(juce::Graphics& g)
{
    auto preview = AnnotationPath::createPreview(withLabel);
    // Nothing is drawn while the tool holds the wrong number of points, such as right after a
    // press.
    if (!buildPreview(*preview))
        return;
    preview->drawRegion(g, transform, colour, 1.0f);
    if (regionType == AnnotationPath::ruler)
        AnnotationSet::drawRulerLabel(g, *preview, colour, transform);
}
