/*
 * Edits a graph line annotation by dragging. GraphLineEditor listens to the mouse on an attached
 * AnnotationPath. A press on the body or either end handle creates a GraphTool covering the
 * ImageView, owned by the region as its edit tool, starting from the region's two points mapped
 * into view coordinates. Drags move the tool's points and repaint a preview. On release, if the
 * mouse moved, the points are mapped back to image coordinates and committed. The tool is then
 * removed and onEdited is called.
 */
#include "GraphTool.h"

#include "ImageView.h"

#include <algorithm>

namespace
{
juce::Path segment(juce::Point<double> a, juce::Point<double> b, float thickness)
{
    juce::Path outline;
    outline.addLineSegment({a.toFloat(), b.toFloat()}, thickness);
    return outline;
}
} // namespace

GraphTool::GraphTool()
{
    // The tool only draws; mouse events go to the components beneath it, where the editor's
    // listener drives it.
    setInterceptsMouseClicks(false, false);
}

void GraphTool::beginEdit(juce::Point<double> point1, juce::Point<double> point2, int handle)
{
    handleMode = handle;
    points = {point1, point2};
    lastDragX = 0;
    lastDragY = 0;
}

void GraphTool::dragTo(juce::Point<double> position, juce::Point<double> pressPosition)
{
    if (points.empty())
        return;
    // A single point gains the position as its second end; the handle edits below need two points.
    if (points.size() == 1)
    {
        points.push_back(position);
        repaint();
        return;
    }
    auto& first = points.front();
    auto& last = points.back();
    switch (handleMode)
    {
    case bodyHandle:
    {
        first.y = last.y = position.y;
        // Offsets are truncated to whole pixels and measured from the press; subtracting the
        // previous offset applies only the new part, e.g. offsets of 3 then 5 move the line by 3,
        // then 2.
        const int dx0 = static_cast<int>(position.x - pressPosition.x);
        const int dy0 = static_cast<int>(position.y - pressPosition.y);
        const int dx = dx0 - lastDragX;
        const int dy = dy0 - lastDragY;
        lastDragX = dx0;
        lastDragY = dy0;
        first += juce::Point<double>(dx, dy);
        last += juce::Point<double>(dx, dy);
        break;
    }
    case rightEndHandle:
        last.x = position.x;
        break;
    case leftEndHandle:
        // The left end stops at x 0.
        first.x = std::max(position.x, 0.0);
        break;
    default:
        break;
    }
    repaint();
}

bool GraphTool::buildPreview(AnnotationPath& region) const
{
    if (points.size() != 2)
        return false;
    region.setSelected(false);
    // The preview keeps view coordinates and one micron per pixel; commit builds the same shape in
    // image coordinates.
    return region.setGeometry(points, segment(points[0], points[1], 1.5f),
                              AnnotationPath::graphLine, 1.0);
}

bool GraphTool::commit(AnnotationPath& region, const juce::AffineTransform& viewToImage,
                       double micronsPerPixel) const
{
    if (points.size() != 2)
        return false;
    region.setMicronsPerPixel(micronsPerPixel);
    region.setSelected(false);
    std::vector<juce::Point<double>> mapped;
    for (const auto& p : points)
    {
        double x = p.x, y = p.y;
        // Maps each point with the transform mouseUp passes, the inverse of imageToTool.
        viewToImage.transformPoint(x, y);
        mapped.emplace_back(x, y);
    }
    return region.setGeometry(mapped, segment(mapped[0], mapped[1], 1.5f),
                              AnnotationPath::graphLine, micronsPerPixel);
}

void GraphTool::paint(juce::Graphics& g)
{
    if (points.size() != 2)
        return;
    // Each paint draws through a fresh preview path, so the region itself changes only on commit.
    const vx_ptr<AnnotationPath> preview = AnnotationPath::createPreview(false);
    if (buildPreview(*preview))
        preview->drawRegion(g, {}, colour, 1.0f);
}

// ---- the editor ----

GraphLineEditor::GraphLineEditor(ImageView& imageView) : view(imageView) {}

GraphLineEditor::~GraphLineEditor()
{
    detach();
}

void GraphLineEditor::attach(AnnotationPath* newRegion)
{
    // Attaching the region already attached leaves everything as it is.
    if (region.get() == newRegion)
        return;
    detach();
    region = vx_ptr<AnnotationPath>(newRegion);
    if (region)
        region->addMouseListener(this, false);
}

void GraphLineEditor::detach()
{
    if (!region)
        return;
    region->removeMouseListener(this);
    if (tool != nullptr)
    {
        // The region owns the tool, so only the raw pointer is dropped here.
        region->setEditTool(nullptr);
        tool = nullptr;
    }
    region = nullptr;
}

juce::AffineTransform GraphLineEditor::imageToTool() const
{
    const auto offset = region->getViewOffset();
    // Image to view mapping plus the region's view offset gives coordinates in the ImageView,
    // where the tool's bounds lie.
    return region->imageToView().translated(static_cast<float>(offset.x),
                                            static_cast<float>(offset.y));
}

juce::Point<double> GraphLineEditor::toolPosition(const juce::MouseEvent& e) const
{
    const auto p = e.getEventRelativeTo(&view).position.toDouble();
    const auto offset = region->getViewOffset().toDouble();
    const auto size = region->getViewSize().toDouble();
    // Clamped to the region's view rectangle, so a drag outside it pins the point at the
    // rectangle's edge.
    return {std::clamp(p.x, offset.x, offset.x + size.x),
            std::clamp(p.y, offset.y, offset.y + size.y)};
}

void GraphLineEditor::mouseDown(const juce::MouseEvent& e)
{
    // One edit at a time; presses on the region away from the three handles are ignored.
    if (!region || tool != nullptr)
        return;
    const int handle = region->handleAt(e.getEventRelativeTo(region.get()).position);
    if (handle != GraphTool::bodyHandle && handle != GraphTool::rightEndHandle &&
        handle != GraphTool::leftEndHandle)
        return;
    auto made = std::make_unique<GraphTool>();
    const auto toTool = imageToTool();
    made->beginEdit(region->getPoint1().transformedBy(toTool),
                    region->getPoint2().transformedBy(toTool), handle);
    made->setBounds(view.getLocalBounds());
    region->setActiveHandle(handle);
    // The raw pointer is taken before ownership moves to the region.
    tool = made.get();
    view.addAndMakeVisible(*tool);
    region->setEditTool(std::move(made));
    pressPosition = toolPosition(e);
    moved = false;
}

void GraphLineEditor::mouseDrag(const juce::MouseEvent& e)
{
    if (tool == nullptr)
        return;
    // Once set, it stays true even if the mouse returns to the press point.
    moved = moved || e.getDistanceFromDragStart() > 0;
    tool->dragTo(toolPosition(e), pressPosition);
}

void GraphLineEditor::mouseUp(const juce::MouseEvent& e)
{
    if (tool == nullptr)
        return;
    bool committed = false;
    // A click without movement commits nothing, so the region keeps its exact geometry.
    if (moved || e.getDistanceFromDragStart() > 0)
        committed = tool->commit(*region, imageToTool().inverted(), region->getMicronsPerPixel());
    region->setEditTool(nullptr);
    tool = nullptr;
    region->setActiveHandle(-1);
    region->recomputeBounds();
    if (committed && onEdited)
        onEdited();
}
