/*
 * Runs the graph panel: it builds the toolbar, axis, viewport and sampling thread, wires their
 * callbacks, and turns the thread's completion message into a shown plot. The first layout inside
 * a parent creates the GraphPath, fits its horizontal scale to the viewport and asks for the
 * starting row. loadGraphState may create the plot earlier from stored settings, in which case
 * resized replays the stored row. Every row change goes through setRow and beginSampling, and
 * handleCommandMessage ends that waiting state. Scrolling, zooming and line edits keep the image
 * view's graph line in step through updateGraphLine, guarded by the viewport's lineSync flag.
 */
#include "AdvancedGraphDlg.h"

#include "GraphDialogs.h"
#include "ImageView.h"
#include "ViewportHolder.h"

#include <cmath>

namespace
{
// Keys under which saveGraphState writes and loadGraphState reads the plot's size, scroll position
// and row. loadGraphState ignores all of them unless the validKey entry is non-zero.
constexpr const char* widthKey = "GraphWidth";
constexpr const char* heightKey = "GraphHeight";
constexpr const char* viewXKey = "GraphViewX";
constexpr const char* viewYKey = "GraphViewY";
constexpr const char* rowKey = "GraphRow";
constexpr const char* validKey = "GraphIsValid";
// Stored plot sizes beyond this are not a plot's.
constexpr int maxStoredSize = 1 << 24;

// Display modes 5 to 9 inclusive count as sixteen-bit; this picks the axis depth and the width of
// the label column in resized.
bool isSixteenBitMode(int mode)
{
    return mode >= 5 && mode <= 9;
}
} // namespace

GraphViewport::GraphViewport(AdvancedGraphDlg& owner) : panel(owner)
{
    // Only the horizontal scroll bar is shown; values are moved vertically through the axis
    // buttons and scrollValues instead.
    setScrollBarsShown(false, true);
}

void GraphViewport::visibleAreaChanged(const juce::Rectangle<int>&)
{
    // lineSync is cleared while a line edit is applied, and stays cleared until the next sample
    // set arrives, so scrolling to the edited span does not overwrite the line the user just
    // dragged.
    if (lineSync)
        panel.updateGraphLine();
}

// Members are built in declaration order, so axis(sixteenBit) relies on sixteenBit being declared,
// and so set, before axis. lineColour starts as a half-transparent gray until setLineColour.
AdvancedGraphDlg::AdvancedGraphDlg(juce::Rectangle<int> rect, ImageView& imageView)
    : openRect(rect),
      lineColour(juce::Colour(120, 120, 120).withAlpha(static_cast<juce::uint8>(128))),
      view(imageView), sixteenBit(isSixteenBitMode(imageView.getDisplayMode())),
      graphViewport(*this), axis(sixteenBit),
      toolbar(
          [&imageView]
          {
              // Evaluated once at construction: the longer side of the base layer's level size, or
              // 0 when there is no base layer.
              const auto& base = imageView.getBaseLayer();
              const ImageSize size = base ? base->getLevelSize() : ImageSize {};
              return std::max(size.width, size.height);
          }(),
          imageView.getDisplayMode() == 3 || imageView.getDisplayMode() == 6),
      thread(std::make_unique<GraphThread>(this)), lineEditor(imageView)
{
    setName("Advanced graphing");
    // The thread learns the layer and mode here but gets no row until setRow, which resized calls
    // once the panel is laid out inside its parent.
    thread->setSource(view.getBaseLayer(), view.getDisplayMode());
    closeButton.reset(
        getLookAndFeel().createDocumentWindowButton(juce::DocumentWindow::closeButton));
    closeButton->onClick = [this] { closePanel(); };
    upButton.onClick = [this] { scrollValues(true); };
    downButton.onClick = [this] { scrollValues(false); };
    axis.onRangeChanged = [this] { updateScrollButtons(); };
    toolbar.onItemClicked = [this](int itemId) { toolbarItemClicked(itemId); };
    // Dragging the line in the image view re-targets the plot to the line's bounds, read back from
    // the view.
    lineEditor.onEdited = [this] { applyGraphLine(view.getGraphLineBounds()); };
    graphViewport.setSize(100, 100);
    juce::Component* const children[] = {&toolbar,  &graphViewport, &axis,
                                         &upButton, &downButton,    closeButton.get()};
    for (juce::Component* child : children)
        addAndMakeVisible(child);
    setWantsKeyboardFocus(true);
    setSize(100, preferredHeight());
    // The wait cursor is shown and row stepping is disabled from the start; endSampling undoes
    // both when the first result arrives.
    beginSampling();
    updateScrollButtons();
}

AdvancedGraphDlg::~AdvancedGraphDlg()
{
    // Nothing may put the line back into the view while the panel goes.
    graphViewport.lineSync = false;
    // The line editor is detached and the thread stopped and destroyed before the other members
    // go, so no edit callback or sample run outlives the members it uses.
    lineEditor.detach();
    thread->stop();
    thread.reset();
    // Balances the showWaitCursor from beginSampling when a run was still pending.
    if (sampling)
        juce::MouseCursor::hideWaitCursor();
    // The viewport was given the plot without ownership; graph is declared after graphViewport and
    // so is destroyed first, which is why the viewport is unhooked from it here.
    graphViewport.setViewedComponent(nullptr, false);
}

int AdvancedGraphDlg::preferredHeight() const
{
    // Matches the viewport's bottom edge in resized: it starts at 32 and is sb + fh + 260 high,
    // which gives sb + fh + 292.
    return graphViewport.getScrollBarThickness() + static_cast<int>(axis.getFont().getHeight()) +
           292;
}

int AdvancedGraphDlg::imageWidth() const
{
    const auto& base = view.getBaseLayer();
    // Never below 1, so callers can divide by it; without a base layer it is 1.
    return base ? std::max(1, base->getLevelSize().width) : 1;
}

void AdvancedGraphDlg::createGraph()
{
    // The viewport does not take ownership; the plot stays owned by graph. The axis reads its
    // values from the plot, and the plot writes the cursor text into the toolbar's readout.
    graph = std::make_unique<GraphPath>(axis.getFont());
    graphViewport.setViewedComponent(graph.get(), false);
    axis.setModel(graph.get());
    graph->setReadout(&toolbar.getReadout());
}

// ---- settings ----

void AdvancedGraphDlg::loadGraphState(const juce::PropertySet& settings)
{
    // Without the valid flag nothing is restored, and resized later starts at the middle row of
    // openRect.
    if (settings.getIntValue(validKey, 0) == 0)
        return;
    // Tells resized to replay storedRow, and tells setSamples to keep the loaded scales for the
    // first set instead of resetting them.
    stateRestored = true;
    const int viewX = settings.getIntValue(viewXKey, 0);
    const int viewY = settings.getIntValue(viewYKey, 0);
    const int width = settings.getIntValue(widthKey, 0);
    const int height = settings.getIntValue(heightKey, 0);
    storedRow = settings.getIntValue(rowKey, 0);
    // The plot may be created here, before any layout, so the scales and size can be applied to
    // it. resized then skips its own first-time setup, apart from minHScale.
    if (!graph)
        createGraph();
    graph->loadScales(settings);
    // A stored size is taken only when both sides are in 1..maxStoredSize; otherwise the size set
    // by the rebuild inside loadScales stands.
    if (width > 0 && height > 0 && width <= maxStoredSize && height <= maxStoredSize)
        graph->setSize(width, height);
    axis.syncFromModel();
    updateScrollButtons();
    // Negative positions from the file are clamped to 0.
    graphViewport.setViewPosition(std::max(0, viewX), std::max(0, viewY));
}

void AdvancedGraphDlg::saveGraphState(juce::PropertySet& settings) const
{
    if (!graph)
        return;
    settings.setValue(widthKey, graph->getWidth());
    settings.setValue(heightKey, graph->getHeight());
    settings.setValue(viewXKey, graphViewport.getViewPositionX());
    settings.setValue(viewYKey, graphViewport.getViewPositionY());
    // While the thread has no row yet (negative), the row taken from the settings or from openRect
    // is saved instead.
    settings.setValue(rowKey, thread->getRow() >= 0 ? thread->getRow() : storedRow);
    settings.setValue(validKey, 1);
    graph->saveScales(settings);
}

// ---- layout ----

void AdvancedGraphDlg::paint(juce::Graphics& g)
{
    g.fillAll(findColour(juce::ResizableWindow::backgroundColourId));
}

void AdvancedGraphDlg::resized()
{
    const int sb = graphViewport.getScrollBarThickness();
    const int fh = static_cast<int>(axis.getFont().getHeight());
    const int W = getWidth();
    // f is the width of the axis column: the widest label ("65536" or "255") plus 12 px.
    // Everything else sits to its right.
    const int f = axis.getFont().getStringWidth(sixteenBit ? "65536" : "255") + 12;
    toolbar.setBounds(f, 0, std::max(0, W - f), GraphToolbarComp::thickness);
    closeButton->setBounds(W - 16, 0, 16, 16);
    closeButton->toFront(false);
    graphViewport.setBounds(f, 32, std::max(0, W - f), sb + fh + 260);
    // The axis spans 256 px, starting fh above the plot's top at 32. The button above it fills the
    // top 32 - fh px, and the button below starts at 288 = 32 + 256.
    axis.setBounds(4, 32 - fh, f - 4, fh + 256);
    upButton.setBounds(0, 0, f - 4, 32 - fh);
    downButton.setBounds(0, 288, f - 4, 32 - fh);
    // The first real layout (inside the document) starts the first row.
    if (getParentComponent() == nullptr || graphViewport.getWidth() <= 0)
        return;
    // Pixels per image column that make the whole row exactly fill the viewport. For example, a
    // 400 px viewport over an 800 px wide image gives 0.5, which becomes the lowest zoom.
    const float fit =
        static_cast<float>(graphViewport.getWidth()) / static_cast<float>(imageWidth());
    if (!graph)
    {
        createGraph();
        graph->setSize(graphViewport.getWidth(), graphViewport.getHeight());
        graph->scale().minHScale = fit;
        graph->scale().hScale = fit;
        if (!stateRestored)
        {
            // Without restored settings, the first row is the middle of the rectangle the panel
            // was opened for; for example, y 100 and height 51 give row 125.
            storedRow = openRect.getY() + openRect.getHeight() / 2;
            setRow(storedRow);
        }
    }
    // Recomputed on every layout, so zooming out stops at the width that fits the current
    // viewport.
    graph->scale().minHScale = fit;
    graph->setReadout(&toolbar.getReadout());
    // Until the first result arrives and clears stateRestored, every layout requests the stored
    // row again.
    if (stateRestored)
        setRow(storedRow);
    updateZoomButtons();
}

// ---- sampling ----

void AdvancedGraphDlg::setRow(int row)
{
    // Every row change passes through beginSampling, so the panel is put into its waiting state
    // for each new row.
    thread->setRow(row);
    beginSampling();
}

void AdvancedGraphDlg::beginSampling()
{
    // Row stepping is blocked while a row is sampled; endSampling enables each step button again
    // according to the thread's row.
    toolbar.setItemEnabled(GraphToolbarComp::rowUpItem, false);
    toolbar.setItemEnabled(GraphToolbarComp::rowDownItem, false);
    // showWaitCursor and hideWaitCursor are paired through the sampling flag, so repeated calls
    // show the cursor only once.
    if (!sampling)
        juce::MouseCursor::showWaitCursor();
    sampling = true;
    if (graph)
        graph->setMouseCursor(juce::MouseCursor::WaitCursor);
}

void AdvancedGraphDlg::endSampling()
{
    // Up is possible above row 0; down is possible only when the thread reports a next row.
    toolbar.setItemEnabled(GraphToolbarComp::rowUpItem, thread->getRow() > 0);
    toolbar.setItemEnabled(GraphToolbarComp::rowDownItem, thread->hasNextRow());
    if (sampling)
        juce::MouseCursor::hideWaitCursor();
    sampling = false;
    if (graph)
        graph->setMouseCursor(juce::MouseCursor::NormalCursor);
}

void AdvancedGraphDlg::handleCommandMessage(int commandId)
{
    // Only the thread's completion message is handled, and only once a plot exists to receive it.
    if (commandId != GraphThread::completedMessage || !graph)
        return;
    GraphSamples samples;
    int row = 0;
    // A completion of a run that a newer row replaced brings nothing.
    if (!thread->takeResult(samples, row))
        return;
    endSampling();
    // With restored settings, the loaded scales are kept for this first set. After that the flag
    // is cleared, so later rows reset the vertical scales only on a change of depth.
    graph->setSamples(samples, row, stateRestored);
    stateRestored = false;
    // setSamples cleared the strokes, so rebuildPaths cannot skip here even though the scale is
    // unchanged.
    graph->rebuildPaths(graph->scale().hScale);
    toolbar.setRowText(juce::String(row));
    // The line is redrawn only if it was already tracking. After an edit (lineSync false), the
    // line the user placed stays, and tracking resumes with later scrolling.
    if (graphViewport.lineSync)
        updateGraphLine();
    graphViewport.lineSync = true;
    axis.syncFromModel();
    updateScrollButtons();
    updateZoomButtons();
    if (onSamplesShown)
        onSamplesShown(*graph);
}

// ---- scales and the graph line ----

void AdvancedGraphDlg::updateScrollButtons()
{
    // Down is possible while the range starts above 0; up is possible while its end is below the
    // axis's largest value.
    downButton.setEnabled(axis.getStart() > 0.0f);
    upButton.setEnabled(static_cast<float>(axis.getMaxValue()) > axis.getEnd());
}

void AdvancedGraphDlg::updateZoomButtons()
{
    if (!graph)
        return;
    const GraphScale& s = graph->scale();
    // Each zoom button is enabled only while another step in its direction would change hScale.
    toolbar.setItemEnabled(GraphToolbarComp::zoomInItem, s.maxHScale > s.hScale);
    toolbar.setItemEnabled(GraphToolbarComp::zoomOutItem, s.minHScale < s.hScale);
}

void AdvancedGraphDlg::updateGraphLine()
{
    // A positive scale is needed because it divides below, and the thread must have a row.
    if (!graph || !thread || graph->scale().hScale <= 0.0f || thread->getRow() < 0)
        return;
    const float h = graph->scale().hScale;
    // The visible pixel span is mapped back to image columns. For example, hScale 2 with the view
    // at x 300 and 400 px wide gives columns 150 to 350, capped at the image width.
    const int first =
        std::max(0, static_cast<int>(static_cast<float>(graphViewport.getViewPositionX()) / h));
    const int count = static_cast<int>(static_cast<float>(graphViewport.getViewWidth()) / h);
    const int end = std::min(first + count, imageWidth());
    view.setGraphLine(graph->getRow(), first, end, lineColour);
    // The editor is attached to the path the view now holds, so a drag on that path reaches
    // applyGraphLine.
    lineEditor.attach(view.getGraphPath().get());
}

void AdvancedGraphDlg::applyGraphLine(juce::Rectangle<int> line)
{
    if (!graph)
        return;
    // Stops the viewport from moving the line while it is scrolled to the edited span below;
    // handleCommandMessage turns tracking back on.
    graphViewport.lineSync = false;
    // A line dragged to no width shows one column as wide as the plot allows.
    const float scale =
        GraphScale::scaleForSpan(static_cast<float>(graphViewport.getViewWidth()), line.getWidth(),
                                 std::max(graph->sampleCount(), imageWidth()));
    // The new scale makes the line's width fill the view, and the view is then scrolled to the
    // line's left end in plot pixels.
    graph->rebuildPaths(scale);
    graphViewport.setViewPosition(static_cast<int>(static_cast<float>(line.getX()) * scale),
                                  graphViewport.getViewPositionY());
    // Any running row is stopped first; the line's y then becomes the row to sample.
    thread->stop();
    setRow(line.getY());
    updateZoomButtons();
}

void AdvancedGraphDlg::zoomHorizontal(bool in)
{
    if (!graph)
        return;
    // The scroll position is kept as a fraction of the plot width, so the same part of the row
    // stays at the left after zooming. For example, x 500 in a 1000 px plot becomes 1000 after the
    // width doubles to 2000.
    const int plotWidth = std::max(1, graph->getWidth());
    const double ratio = static_cast<double>(graphViewport.getViewPositionX()) / plotWidth;
    const bool changed = in ? graph->zoomInHorizontal() : graph->zoomOutHorizontal();
    updateZoomButtons();
    if (!changed)
        return;
    const int newWidth = graph->getWidth();
    // When the new plot fits inside the view, scrolling resets to 0.
    const int x = newWidth > graphViewport.getViewWidth() ? static_cast<int>(newWidth * ratio) : 0;
    graphViewport.setViewPosition(x, graphViewport.getViewPositionY());
    updateGraphLine();
}

void AdvancedGraphDlg::scrollValues(bool up)
{
    if (!graph)
        return;
    const float start = axis.getStart(), end = axis.getEnd();
    const float range = end - start;
    const float maximum = static_cast<float>(axis.getMaxValue());
    // The step is 2 % of the room left outside the range, but no more than a quarter of the range.
    // For example, range 0..100 with maximum 255 gives min(3.1, 25) = 3.1.
    const float step = std::min((maximum - range) * 0.02f, range * 0.25f);
    // Up to the largest value, down to 0.
    const float delta =
        up ? std::min(maximum, end + step) - end : -(start - std::max(start - step, 0.0f));
    // Nothing is done when the range already touches the limit in that direction.
    if (delta == 0.0f || (up && delta < 0.0f) || (!up && delta > 0.0f))
        return;
    graph->scrollValues(delta);
    // The plot shifts its outlines by delta, and the axis follows with the same shifted range.
    axis.setRange(start + delta, end + delta);
    updateScrollButtons();
}

void AdvancedGraphDlg::toolbarItemClicked(int itemId)
{
    // The row is negative until the thread has one; the row dialog below is given at least 0.
    const int row = thread->getRow();
    switch (itemId)
    {
    case GraphToolbarComp::zoomInItem:
    case GraphToolbarComp::zoomOutItem:
        zoomHorizontal(itemId == GraphToolbarComp::zoomInItem);
        break;
    case GraphToolbarComp::rowUpItem:
        if (row >= 1)
            setRow(row - 1);
        break;
    case GraphToolbarComp::rowDownItem:
        if (thread->hasNextRow())
            setRow(row + 1);
        break;
    case GraphToolbarComp::rowDisplayItem:
        if (const auto chosen = GraphDialogs::chooseRow(std::max(row, 0), thread->lastRow()))
            setRow(*chosen);
        break;
    case GraphToolbarComp::redItem:
    case GraphToolbarComp::greenItem:
    case GraphToolbarComp::blueItem:
    {
        // itemId - redItem gives channel 0, 1 or 2 only while redItem, greenItem and blueItem are
        // consecutive ids.
        const bool on = !toolbar.isToggleOn(itemId);
        toolbar.setToggleOn(itemId, on);
        if (graph)
            graph->setChannelVisible(itemId - GraphToolbarComp::redItem, on);
        break;
    }
    case GraphToolbarComp::lineColourItem:
        if (const auto chosen = GraphDialogs::chooseLineColour(lineColour))
        {
            lineColour = *chosen;
            if (onLineColourChanged)
                onLineColourChanged(lineColour);
            // The line is redrawn only if the view already shows one.
            if (view.getGraphPath())
                updateGraphLine();
        }
        break;
    case GraphToolbarComp::valueRangeItem:
        if (!graph)
            break;
        if (const auto chosen = GraphDialogs::chooseValueRange(
                static_cast<int>(axis.getStart()), static_cast<int>(std::ceil(axis.getEnd())),
                axis.getMaxValue()))
        {
            // setValueRange takes the high value first, so the dialog's (low, high) pair is passed
            // in reverse.
            graph->setValueRange(static_cast<float>(chosen->second),
                                 static_cast<float>(chosen->first));
            axis.syncFromModel();
            updateScrollButtons();
        }
        break;
    default:
        break;
    }
}

bool AdvancedGraphDlg::keyPressed(const juce::KeyPress& key)
{
    const int row = thread->getRow();
    // Returning false at either end row leaves the key to other handlers.
    if (key.isKeyCode(juce::KeyPress::downKey))
    {
        if (row >= thread->lastRow())
            return false;
        setRow(row + 1);
        return true;
    }
    if (key.isKeyCode(juce::KeyPress::upKey))
    {
        if (row <= 0)
            return false;
        setRow(row - 1);
        return true;
    }
    return false;
}

void AdvancedGraphDlg::closePanel()
{
    // The holder destroys the panel, so not from inside the button's own callback.
    juce::Component::SafePointer<ViewportHolder> holder(
        findParentComponentOfClass<ViewportHolder>());
    // The SafePointer makes the deferred call do nothing if the holder was deleted in the
    // meantime.
    juce::MessageManager::callAsync(
        [holder]
        {
            if (holder != nullptr)
                holder->setPanel(nullptr);
        });
}
