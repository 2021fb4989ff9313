/*
 * Implements the image commands that act on a view and its holder. It registers the levels filter
 * with the view's filter factory, runs the levels dialog and stores the filter's written state
 * with the view. It also opens, closes and feeds the advanced graph panel of a viewport holder.
 * The panel is given the visible full-image rectangle and the line colour from the settings. It
 * also gets a removal hook that saves its state into the viewport's properties and clears the
 * view's graph line.
 */
#include "ImageCommands.h"

#include "AdvancedGraphDlg.h"
#include "AnnotationTransform.h"
#include "AppSettings.h"
#include "LUTFilter.h"
#include "MyViewport.h"
#include "ViewportHolder.h"
#include "core/vx_memory_write_stream.h"

#include <cstdlib>
#include <fstream>

namespace
{
// Growth step of the stream the filter state is written to.
constexpr int32_t stateStreamStep = 64;

// Sample trace for the GUI tests: when CORVANE_TRACE_GRAPH names a file, every row the graph
// shows appends "row <r> key <k> <values...>" per channel, in sample values (not inverted), and
// "plot <r> <screen x> <screen y> <visible width> <hScale> <vScale> <vOffset>" for the plot.
void traceShownRow(const GraphPath& plot)
{
    // Static, so the variable is read once per process and later changes to it are ignored.
    static const char* const path = std::getenv("CORVANE_TRACE_GRAPH");
    if (path == nullptr || *path == '\0')
        return;
    std::ofstream out(path, std::ios::app);
    for (const auto& [key, values] : plot.getSamples())
    {
        out << "row " << plot.getRow() << " key " << key;
        for (const int stored : values)
            out << ' ' << (GraphSampling::maximumFor(key) - stored);
        out << '\n';
    }
    const auto* viewport = plot.findParentComponentOfClass<juce::Viewport>();
    // Inside a viewport, the traced width is the plot width clipped to the viewport's view width.
    const int visible =
        viewport != nullptr ? std::min(plot.getWidth(), viewport->getViewWidth()) : plot.getWidth();
    const auto at = plot.getScreenPosition();
    const GraphScale& scale = plot.scale();
    out << "plot " << plot.getRow() << ' ' << at.x << ' ' << at.y << ' ' << visible << ' '
        << scale.hScale << ' ' << scale.vScale << ' ' << scale.vOffset << '\n';
}

AdvancedGraphDlg* graphOf(const ViewportHolder& holder)
{
    return dynamic_cast<AdvancedGraphDlg*>(holder.getPanel());
}

vx_ptr<ImageFilter> levelsFilterOf(const ImageView& view)
{
    // The first filter with the levels id is returned, or null if the view has none.
    for (const auto& filter : view.getFilters())
        if (filter->getId() == LUTFilter::filterId)
            return filter;
    return nullptr;
}
} // namespace

namespace ImageCommands
{
void registerFilters()
{
    ImageViewBase::setFilterFactory(
        [](const juce::String& id) -> vx_ptr<ImageFilter>
        {
            if (id == LUTFilter::filterId)
                return vx_make<LUTFilter>();
            return nullptr;
        });
}

void adjustLevels(ImageView& view)
{
    vx_ptr<ImageFilter> filter = levelsFilterOf(view);
    // `made` records whether this call created the filter, so a cancelled dialog removes only a
    // filter it added and never one already applied.
    const bool made = !filter;
    if (made)
    {
        filter = vx_make<LUTFilter>();
        // If the view refuses the new filter, nothing has been added yet and the view is left
        // unchanged.
        if (!view.prepareFilter(filter.get()))
            return;
        view.addFilter(filter.get());
    }
    if (!filter->runDialog(&view))
    {
        // Nothing was kept: a filter made for this dialog leaves no trace.
        if (made)
            view.removeFilter(filter.get());
        return;
    }
    vx_ptr<vx_memoryWriteStream> stream;
    // State is stored only when the stream is created and a non-empty state is written; otherwise
    // the view's stored state stays as it was, while the filter stays applied.
    if (vx_createMemoryWriteStream(stateStreamStep, stream) != 0 || !stream ||
        !filter->writeState(stream.get()) || stream->content().empty())
        return;
    view.storeFilterState(filter->getId(),
                          juce::MemoryBlock(stream->content().data(), stream->content().size()));
}

juce::Rectangle<int> visibleImageRect(const MyViewport& viewport)
{
    const ImageView* view = viewport.getImageView();
    if (view == nullptr || !view->getBaseLayer())
        return {};
    const ImageSize full = view->getBaseLayer()->getLevelSize();
    // The viewport's visible area, shifted so that the image's origin is at zero.
    const auto area = viewport.getViewArea() - view->imageOrigin();
    // View pixels back to full-resolution pixels: the graph samples rows of the full image,
    // whatever level and turn the view shows.
    const auto toImage =
        AnnotationTransform::imageToView(view->exactZoom(), view->getRotation(), view->shownSize())
            .inverted();
    const auto mapped = area.toFloat().transformedBy(toImage);
    // The result is clipped to the full image, so it is empty when no image pixel is visible.
    return mapped.getSmallestIntegerContainer().getIntersection({0, 0, full.width, full.height});
}

bool hasGraph(const ViewportHolder& holder)
{
    return graphOf(holder) != nullptr;
}

void closeGraph(ViewportHolder& holder)
{
    if (hasGraph(holder))
        holder.setPanel(nullptr);
}

void toggleGraph(ViewportHolder& holder, AppSettings& settings)
{
    if (hasGraph(holder))
    {
        closeGraph(holder);
        return;
    }
    MyViewport* viewport = holder.getContent();
    ImageView* view = viewport != nullptr ? viewport->getImageView() : nullptr;
    // A graph needs a loaded base layer; without one the command does nothing.
    if (view == nullptr || !view->getBaseLayer())
        return;
    auto panel = std::make_unique<AdvancedGraphDlg>(visibleImageRect(*viewport), *view);
    panel->setLineColour(settings.graphLineColour);
    panel->onLineColourChanged = [&settings](juce::Colour colour)
    { settings.graphLineColour = colour; };
    panel->onSamplesShown = traceShownRow;
    if (auto* properties = viewport->getViewProperties())
        panel->loadGraphState(*properties);
    // SafePointer lets the hook skip its work if the viewport is deleted before the panel is
    // removed.
    juce::Component::SafePointer<MyViewport> owner(viewport);
    // The hook checks that the removed panel is a graph, because the holder may remove other kinds
    // of panel.
    holder.onPanelRemoved = [owner](juce::Component& removed)
    {
        auto* graph = dynamic_cast<AdvancedGraphDlg*>(&removed);
        if (graph == nullptr || owner == nullptr)
            return;
        if (auto* properties = owner->getViewProperties())
        {
            graph->saveGraphState(*properties);
            properties->saveIfNeeded();
        }
        if (auto* shown = owner->getImageView())
            shown->removeGraphLine();
    };
    holder.setPanel(std::move(panel));
}

void handGraphSelection(ViewportHolder& holder)
{
    AdvancedGraphDlg* graph = graphOf(holder);
    MyViewport* viewport = holder.getContent();
    if (graph == nullptr || viewport == nullptr || viewport->getImageView() == nullptr)
        return;
    // The view's current graph-line bounds go to the open graph; without a graph or a view,
    // nothing happens.
    graph->applyGraphLine(viewport->getImageView()->getGraphLineBounds());
}
} // namespace ImageCommands
