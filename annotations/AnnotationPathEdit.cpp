// Editing a region by dragging one of its handles: the drag runs a drawing tool of the region's
// type laid over the view, and the release writes the tool's shape back into the region.
#include "AnnotationPath.h"
#include "AnnotationTools.h"

void AnnotationPath::mouseDown(const juce::MouseEvent& e)
{
    auto* parent = getParentComponent();
    const int handle = handleAt(e.position);
    if (parent == nullptr || handle < 0 || editTool != nullptr)
        return;
    const int regionType = type();
    const double scale = zoomPercent / 100.0;
    auto tool = createAnnotationTool(regionType, scale > 0.0 ? micronsPerPixel / scale : 0.0);
    if (tool == nullptr)
        return;
    activeHandle = handle;
    // Over the whole view: a handle may be dragged anywhere in it.
    tool->setBounds(parent->getLocalBounds());
    tool->setColour(colour);
    clampToImage = regionType == crop || regionType == graphLine;
    const auto toTool = imageToView().translated(static_cast<float>(viewOffsetX - tool->getX()),
                                                 static_cast<float>(viewOffsetY - tool->getY()));
    const auto mapped = [&toTool](juce::Point<double> p)
    {
        toTool.transformPoint(p.x, p.y);
        return p;
    };
    if (regionType == freehand)
    {
        const auto* list =
            getRegionXml() != nullptr ? regionXml->getChildByName("Vertices") : nullptr;
        if (list == nullptr)
        {
            activeHandle = -1;
            return;
        }
        AnnotationToolBase::Points vertices;
        for (const auto* vertex : list->getChildWithTagNameIterator("Vertex"))
            vertices.push_back(
                mapped({vertex->getDoubleAttribute("X"), vertex->getDoubleAttribute("Y")}));
        tool->setVertices(vertices);
    }
    else
    {
        // An ellipse keeps its centre as its second point; the tool wants the opposite corner.
        const auto second = regionType == ellipse ? point2 * 2.0 - point1 : point2;
        tool->beginEdit(mapped(point1), mapped(second), handle);
    }
    if (editRecorder != nullptr && getRegionXml() != nullptr)
        tool->keepElementBefore(std::make_unique<juce::XmlElement>(*getRegionXml()));
    parent->addAndMakeVisible(*tool);
    setEditTool(std::move(tool));
}

void AnnotationPath::mouseDrag(const juce::MouseEvent& e)
{
    auto* tool = dynamic_cast<AnnotationToolBase*>(editTool.get());
    auto* parent = getParentComponent();
    if (tool == nullptr || parent == nullptr)
        return;
    const auto inParent = e.getEventRelativeTo(parent);
    auto at = inParent.position;
    if (clampToImage)
    {
        const auto low =
            juce::Point<float>(static_cast<float>(viewOffsetX), static_cast<float>(viewOffsetY));
        const auto high =
            low + juce::Point<float>(static_cast<float>(viewWidth), static_cast<float>(viewHeight));
        at = {juce::jlimit(low.x, high.x, at.x), juce::jlimit(low.y, high.y, at.y)};
    }
    tool->mouseDrag(inParent.withNewPosition(at).getEventRelativeTo(tool));
}

void AnnotationPath::mouseUp(const juce::MouseEvent& e)
{
    auto* tool = dynamic_cast<AnnotationToolBase*>(editTool.get());
    if (tool == nullptr)
        return;
    bool changed = false;
    if (e.mouseWasDraggedSinceMouseDown())
    {
        const auto viewToImage =
            imageToView()
                .translated(static_cast<float>(viewOffsetX), static_cast<float>(viewOffsetY))
                .inverted();
        changed = tool->commit(*this, viewToImage, micronsPerPixel);
    }
    auto before = tool->takeElementBefore();
    // The tool goes before anyone hears of the change, so the region paints itself again.
    setEditTool(nullptr);
    activeHandle = -1;
    recomputeBounds();
    if (!changed)
        return;
    if (editRecorder != nullptr && before != nullptr)
        editRecorder->regionEdited(*this, std::move(before));
    if (type() == crop)
        notifyCropRectangleChanged(vertexBounds());
    else
        invokeCommand(type() == graphLine ? graphSelectionCommand : markAnnotationsChangedCommand);
}
