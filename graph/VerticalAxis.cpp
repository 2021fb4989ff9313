/*
 * Draws the value axis beside the intensity plot and turns clicks and drags on it into value zooms
 * of the GraphPath model. A mouse action first changes the model's scale. syncFromModel then
 * copies the model's vStart and vEnd into start and end, which paint and valueAt use, and
 * onRangeChanged is called last. The two zoom cursors are built on first use and reused. The
 * scroll buttons only draw an arrow and repeat their click while held.
 */
#include "VerticalAxis.h"

#include "GraphPath.h"

#include <cmath>

namespace
{
// A magnifier with a plus or minus: the axis's zoom cursors, hot spot in the lens centre.
juce::MouseCursor zoomCursor(bool in)
{
    // A transparent 32 x 32 image; the hot spot (9, 8) is the centre of the 14-pixel lens drawn at
    // (2, 1).
    juce::Image image(juce::Image::ARGB, 32, 32, true);
    {
        juce::Graphics g(image);
        const juce::Rectangle<float> lens(2.0f, 1.0f, 14.0f, 14.0f);
        g.setColour(juce::Colours::white);
        g.fillEllipse(lens);
        g.setColour(juce::Colours::black);
        g.drawEllipse(lens, 2.0f);
        g.drawLine(14.0f, 13.0f, 21.0f, 20.0f, 3.0f);
        // The horizontal bar is always drawn; the vertical bar that makes the plus is drawn only
        // for zoom in.
        g.fillRect(5.5f, 7.0f, 7.0f, 2.0f);
        if (in)
            g.fillRect(8.0f, 4.5f, 2.0f, 7.0f);
    }
    return juce::MouseCursor(image, 9, 8);
}

const juce::MouseCursor& zoomInCursor()
{
    // Built on the first call and kept for the rest of the run.
    static const juce::MouseCursor cursor = zoomCursor(true);
    return cursor;
}

const juce::MouseCursor& zoomOutCursor()
{
    static const juce::MouseCursor cursor = zoomCursor(false);
    return cursor;
}
} // namespace

VerticalAxis::VerticalAxis(bool sixteenBit)
    : maxValue(sixteenBit ? 65535 : 255), end(static_cast<float>(maxValue))
{
    setOpaque(true);
}

void VerticalAxis::setModel(GraphPath* plot)
{
    model = plot;
    // Reads the range at once; with nullptr the current range stays.
    syncFromModel();
}

void VerticalAxis::syncFromModel()
{
    if (model != nullptr)
        setRange(model->scale().vStart, model->scale().vEnd);
}

void VerticalAxis::setRange(float low, float high)
{
    start = low;
    end = high;
    repaint();
}

int VerticalAxis::valueAt(int y) const
{
    // Maps y linearly, with 255 pixels for the full range, counting up from the bottom row: for
    // range 0..255 and height 272, y 271 gives 0 and y 16 gives 255, truncated toward zero.
    const float range = end - start;
    return static_cast<int>(static_cast<float>((getHeight() - 1) - y) / 255.0f * range + start);
}

// Tries steps from 100000 down to 2 (each power of ten divided by 1, 2, 4 and 5, so 10 / 4 gives
// 2) and returns the first, and so the largest, whose labels cover 20 % to 60 % of the plot
// height. For range 255, font 16 and plot 256, step 100 covers 0.125 and fails, and step 50 covers
// 0.31 and is chosen. Returns 1 when no step fits or the plot has no height.
int VerticalAxis::tickStep() const
{
    const int fh = static_cast<int>(font.getHeight());
    const int plot = getHeight() - fh;
    const int range = static_cast<int>(std::ceil(end - start));
    if (plot <= 0)
        return 1;
    for (int o = 100000; o >= 10; o /= 10)
        for (const int divisor : {1, 2, 4, 5})
        {
            const int step = o / divisor;
            const int n = range / step;
            const float share = static_cast<float>(fh * n) / static_cast<float>(plot);
            if (n >= 1 && share >= 0.2f && share <= 0.6f)
                return step;
        }
    return 1;
}

void VerticalAxis::paint(juce::Graphics& g)
{
    g.fillAll(findColour(juce::ResizableWindow::backgroundColourId));
    const int W = getWidth(), H = getHeight();
    const int fh = static_cast<int>(font.getHeight());
    const float plot = static_cast<float>(H - fh);
    const float range = end - start;
    g.setColour(juce::Colours::black);
    g.setFont(font);
    // Axis line in the rightmost column, from below the top font band down to the bottom.
    g.fillRect(W - 1, fh, 1, H - 1 - fh);
    if (dragging)
    {
        // Dashed lines at the press row and the current row show the range being dragged.
        const float dashes[] = {6.0f, 6.0f};
        for (const int y : {dragStartY, dragY})
            g.drawDashedLine(juce::Line<float>(0.0f, static_cast<float>(y), static_cast<float>(W),
                                               static_cast<float>(y)),
                             dashes, 2);
    }
    // An empty or inverted range gets no ticks or labels.
    if (range <= 0.0f)
        return;
    const int step = tickStep();
    // Maps a value to y over the plot band, which is H - fh pixels tall, with start on the bottom
    // row.
    const auto yOf = [&](float v) { return (H - 1) - (v - start) * plot / range; };
    const int labelRight = (W - 1) - tickLength;
    // The 0 label and its tick appear only when the range starts exactly at zero, because the tick
    // loop below starts at step, not at 0.
    if (start == 0.0f)
    {
        const int w = font.getStringWidth("0");
        g.drawText("0", labelRight - w, (H - 1) - fh, w, fh, juce::Justification::topLeft, false);
        g.fillRect(labelRight, H - 1, W - labelRight, 1);
    }
    // The first tick is the smallest multiple of step not below start rounded up; for example,
    // start 37.2 with step 10 gives 40.
    int first = step;
    while (static_cast<float>(first) < std::ceil(start))
        first += step;
    for (int v = first; static_cast<float>(v) <= end; v += step)
    {
        const int y = static_cast<int>(yOf(static_cast<float>(v)));
        g.fillRect(labelRight, y, W - labelRight, 1);
        const juce::String text(v);
        const int w = font.getStringWidth(text);
        // Each label sits just above its tick and ends at the tick's left end.
        g.drawText(text, labelRight - w, y - fh, w, fh, juce::Justification::topLeft, false);
    }
}

void VerticalAxis::mouseDrag(const juce::MouseEvent& e)
{
    // Shift-drags are ignored; on the first drag event the drag starts from the press position.
    if (e.mods.isShiftDown())
        return;
    if (!dragging)
    {
        dragStartY = dragY = e.getMouseDownY();
        dragging = true;
    }
    dragY = e.y;
    repaint();
}

void VerticalAxis::mouseUp(const juce::MouseEvent& e)
{
    const bool wasDragging = dragging;
    // A release less than 4 pixels from the press counts as a click.
    const bool click = !wasDragging || std::abs(dragY - dragStartY) < 4;
    dragging = false;
    repaint();
    if (model == nullptr)
        return;
    const int fh = static_cast<int>(font.getHeight());
    bool zoomed = false;
    if (e.mods.isShiftDown())
    {
        // Shift zooms out only when the scale is zoomed in and the pointer is below the top font
        // band.
        if (model->scale().isZoomedIn() && e.y >= fh)
        {
            model->zoomOutValues();
            zoomed = true;
        }
    }
    else if (model->scale().vScale < GraphScale::maxVScale)
    {
        // A drag sets the range from the values at its upper and lower rows.
        if (!click)
        {
            const int upper = std::min(dragStartY, dragY);
            const int lower = std::max(dragStartY, dragY);
            model->setValueRange(static_cast<float>(valueAt(upper)),
                                 static_cast<float>(valueAt(lower)));
            zoomed = true;
        }
        else if (e.y >= fh)
        {
            // A click below the font band zooms in about the value at the clicked row.
            model->zoomInValues(static_cast<float>(valueAt(e.y)), static_cast<float>(maxValue));
            zoomed = true;
        }
    }
    if (!zoomed)
        return;
    // Only a zoom resyncs the axis and notifies the panel.
    syncFromModel();
    if (onRangeChanged)
        onRangeChanged();
}

void VerticalAxis::mouseMove(const juce::MouseEvent& e)
{
    const int fh = static_cast<int>(font.getHeight());
    // The cursor shows what a click at this point would do, and it is the normal cursor where a
    // click does nothing.
    if (model != nullptr && e.y >= fh)
    {
        if (e.mods.isShiftDown() && model->scale().isZoomedIn())
        {
            setMouseCursor(zoomOutCursor());
            return;
        }
        if (!e.mods.isShiftDown() && model->scale().vScale < GraphScale::maxVScale)
        {
            setMouseCursor(zoomInCursor());
            return;
        }
    }
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

// ---- scroll buttons ----

VerticalScrollButton::VerticalScrollButton(bool isUpButton)
    : juce::Button(isUpButton ? "UpButton" : "DownButton"), up(isUpButton)
{
    // First repeat after 400 ms, then every 250 ms while the button is held.
    setRepeatSpeed(400, 250);
}

void VerticalScrollButton::paintButton(juce::Graphics& g, bool over, bool down)
{
    const auto area = getLocalBounds().toFloat().reduced(2.0f);
    g.setColour(down   ? juce::Colours::grey
                : over ? juce::Colours::lightgrey
                       : juce::Colours::transparentBlack);
    g.fillRect(area);
    juce::Path arrow;
    const float cx = area.getCentreX(), cy = area.getCentreY();
    // The arrow is scaled to 35 % of the shorter side, so it fits any button size.
    const float half = std::min(area.getWidth(), area.getHeight()) * 0.35f;
    if (up)
        arrow.addTriangle(cx - half, cy + half * 0.6f, cx + half, cy + half * 0.6f, cx,
                          cy - half * 0.6f);
    else
        arrow.addTriangle(cx - half, cy - half * 0.6f, cx + half, cy - half * 0.6f, cx,
                          cy + half * 0.6f);
    g.setColour(isEnabled() ? juce::Colours::black : juce::Colours::grey);
    g.fillPath(arrow);
}
