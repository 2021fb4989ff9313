/*
 * Draws one row's samples as filled stroke outlines in a component whose width grows with the
 * horizontal scale, with a bottom axis of numbered ticks and a mouse-tracked cursor that writes to
 * a readout label. setSamples stores the sets by key and drops the outlines. rebuildPaths turns
 * each set into a polyline, strokes it and resizes the component; it skips its work when the scale
 * is unchanged and outlines exist, so methods that change vertical scales clear strokes first.
 * Vertical scrolling moves the existing outlines instead of rebuilding them. The scales can be
 * saved to and loaded from a PropertySet.
 */
#include "GraphPath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* hScaleKey = "GraphHScale";
constexpr const char* vScaleKey = "GraphVScale";
constexpr const char* vOffsetKey = "GraphVOffset";
constexpr const char* vStartKey = "GraphVStart";
constexpr const char* vEndKey = "GraphVEnd";
constexpr const char* vSizeKey = "GraphVSize";

juce::Colour colourOf(int key)
{
    // Keys 0 and 7 draw red, 1 and 8 green, and 2 and 9 blue; every other key is dark gray.
    switch (key)
    {
    case 0:
    case 7:
        return juce::Colour(255, 0, 0);
    case 1:
    case 8:
        return juce::Colour(0, 255, 0);
    case 2:
    case 9:
        return juce::Colour(0, 0, 255);
    default:
        return juce::Colour(16, 16, 16);
    }
}

// The colour toggle a key answers to (0, 1, 2), or -1 for gray keys.
int toggleOf(int key)
{
    if (key >= 0 && key <= 2)
        return key;
    if (key >= 7 && key <= 9)
        return key - 7;
    return -1;
}

const char* readoutName(int key)
{
    // Readout labels per key; keys that get nullptr are left out of the readout.
    switch (key)
    {
    case 0:
    case 7:
        return " Red:";
    case 1:
    case 8:
        return " Green:";
    case 2:
    case 9:
        return " Blue:";
    case 4:
    case 5:
        return " Value:";
    default:
        return nullptr;
    }
}
} // namespace

GraphPath::GraphPath(juce::Font axisFont) : font(axisFont)
{
    setOpaque(true);
}

int GraphPath::sampleCount() const
{
    // The longest set gives the plot's width in samples.
    std::size_t longest = 0;
    for (const auto& [key, values] : samples)
        longest = std::max(longest, values.size());
    return static_cast<int>(longest);
}

void GraphPath::setSamples(const GraphSamples& newSamples, int newRow, bool keepScales)
{
    row = newRow;
    if (!newSamples.empty())
    {
        // The depth is judged from the first key; a vSize above 255 marks the current scales as
        // 16-bit.
        const bool sixteen = GraphSampling::isSixteenBit(newSamples.begin()->first);
        const bool depthMatches = (scales.vSize > 255.0f) == sixteen;
        // Vertical scales reset on the first set unless the caller keeps restored ones, and on any
        // later change of depth; for example, a 16-bit row after an 8-bit one with vSize 255
        // resets them.
        if ((samples.empty() && !keepScales) || !depthMatches)
            scales.resetVertical(sixteen);
    }
    samples = newSamples;
    // Outlines of the old samples are dropped, and only rebuildPaths builds new ones.
    strokes.clear();
    repaint();
}

juce::Path GraphPath::polylineFor(const std::vector<int>& values) const
{
    // Keeps the number of segments near the plot's pixel width instead of the sample count. A
    // sample less than a pixel after its column's start only widens that column's lo..hi extent.
    // For example, with hScale 0.5, vScale 1, offset 0 and values 10, 20, 5, the path is (0,10),
    // (1,20), (1,5).
    juce::Path line;
    const float h = scales.hScale;
    float cx = 0.0f, fy = 0.0f, lo = 0.0f, hi = 0.0f;
    float k = 0.0f;
    for (std::size_t i = 0; i < values.size(); ++i, k += 1.0f)
    {
        const float x = k * h;
        const float y = static_cast<float>(values[i]) * scales.vScale + scales.vOffset;
        if (i == 0)
        {
            line.startNewSubPath(x, y);
            cx = x;
            fy = lo = hi = y;
            continue;
        }
        if (x - cx < 1.0f)
        {
            lo = std::min(lo, y);
            hi = std::max(hi, y);
            continue;
        }
        // The finished pixel column's extent, drawn at this sample's x.
        if (fy <= lo)
            line.lineTo(x, hi);
        else if (fy >= hi)
            line.lineTo(x, lo);
        else
        {
            line.lineTo(x, lo);
            line.lineTo(x, hi);
        }
        cx = x;
        fy = lo = hi = y;
    }
    // Ends at the last column's first value; without samples the path stays empty.
    if (!values.empty())
        line.lineTo(cx, fy);
    return line;
}

void GraphPath::rebuildPaths(float h)
{
    // Nothing is done when the scale is unchanged and outlines exist; callers that change vertical
    // scales clear strokes first to force a rebuild.
    if (h == scales.hScale && !strokes.empty())
        return;
    scales.hScale = h;
    strokes.clear();
    // Each polyline becomes a 1 px outline, which paint fills with its key's colour.
    const juce::PathStrokeType stroke(1.0f, juce::PathStrokeType::mitered,
                                      juce::PathStrokeType::butt);
    for (const auto& [key, values] : samples)
    {
        if (values.empty())
            continue;
        juce::Path outline;
        stroke.createStrokedPath(outline, polylineFor(values));
        strokes[key] = std::move(outline);
    }
    // The width rounds samples × scale, so 1000 samples at 0.5 give 500 px; the height is one font
    // line plus 258.
    const int width = static_cast<int>(static_cast<float>(sampleCount()) * scales.hScale + 0.5f);
    const int height = static_cast<int>(font.getHeight() + 0.5f) + 258;
    setSize(std::max(width, 1), height);
    repaint();
}

bool GraphPath::zoomInHorizontal()
{
    // Doubles up to maxHScale and returns false when already there, so the caller can skip
    // scrolling again.
    const float next = std::min(scales.hScale * 2.0f, scales.maxHScale);
    if (next == scales.hScale)
        return false;
    rebuildPaths(next);
    return true;
}

bool GraphPath::zoomOutHorizontal()
{
    const float next = std::max(scales.hScale * 0.5f, scales.minHScale);
    if (next == scales.hScale)
        return false;
    rebuildPaths(next);
    return true;
}

void GraphPath::scrollValues(float delta)
{
    scales.scrollValues(delta);
    // The outlines are moved by the value shift in pixels instead of being rebuilt.
    const auto shift = juce::AffineTransform::translation(0.0f, delta * scales.vScale);
    for (auto& [key, outline] : strokes)
        outline.applyTransform(shift);
    repaint();
}

void GraphPath::zoomInValues(float value, float maximum)
{
    scales.zoomInValues(value, maximum);
    strokes.clear();
    rebuildPaths(scales.hScale);
}

void GraphPath::zoomOutValues()
{
    scales.zoomOutValues();
    strokes.clear();
    rebuildPaths(scales.hScale);
}

void GraphPath::setValueRange(float high, float low)
{
    scales.setValueRange(high, low);
    strokes.clear();
    rebuildPaths(scales.hScale);
}

void GraphPath::setChannelVisible(int channel, bool visible)
{
    channelVisible[channel] = visible;
    repaint();
}

void GraphPath::loadScales(const juce::PropertySet& properties)
{
    const auto read = [&properties](const char* key, double fallback)
    { return static_cast<float>(properties.getDoubleValue(key, fallback)); };
    scales.hScale = read(hScaleKey, 1.0);
    scales.vScale = read(vScaleKey, 1.0);
    scales.vOffset = read(vOffsetKey, 0.0);
    scales.vStart = read(vStartKey, 0.0);
    scales.vEnd = read(vEndKey, 255.0);
    scales.vSize = read(vSizeKey, 255.0);
    // The file can be edited by hand: 0, a negative or a non-finite scale is not taken.
    scales.sanitise();
    const float h = scales.hScale;
    strokes.clear();
    // Both strokes and hScale are reset, so rebuildPaths cannot skip and rebuilds at the loaded
    // scale.
    scales.hScale = 0.0f;
    rebuildPaths(h);
}

void GraphPath::saveScales(juce::PropertySet& properties) const
{
    properties.setValue(hScaleKey, static_cast<double>(scales.hScale));
    properties.setValue(vScaleKey, static_cast<double>(scales.vScale));
    properties.setValue(vOffsetKey, static_cast<double>(scales.vOffset));
    properties.setValue(vStartKey, static_cast<double>(scales.vStart));
    properties.setValue(vEndKey, static_cast<double>(scales.vEnd));
    properties.setValue(vSizeKey, static_cast<double>(scales.vSize));
}

// ---- painting ----

void GraphPath::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white);
    if (strokes.empty())
        return;
    const auto lowest = samples.begin();
    // Ticks count the first key's samples, and the first outline's width stands for the plot width
    // when choosing a tick step.
    paintAxis(g, lowest != samples.end() ? static_cast<int>(lowest->second.size()) : 0,
              strokes.begin()->second.getBounds().getWidth());
    // Outlines are clipped to the band above the axis line.
    g.reduceClipRegion(0, 0, getWidth(), plotBand);
    for (const auto& [key, outline] : strokes)
    {
        const int toggle = toggleOf(key);
        // A colour key whose channel toggle is recorded as off is skipped; keys with no recorded
        // toggle are drawn.
        if (toggle >= 0)
            if (const auto found = channelVisible.find(toggle);
                found != channelVisible.end() && !found->second)
                continue;
        g.setColour(colourOf(key));
        g.fillPath(outline);
    }
    if (cursorX != -1)
    {
        g.setColour(juce::Colours::black);
        g.fillRect(cursorX, 0, 1, plotBand);
    }
}

void GraphPath::paintAxis(juce::Graphics& g, int n, float plotWidth)
{
    g.setColour(juce::Colours::black);
    g.setFont(font);
    const int count = static_cast<int>(static_cast<float>(n) + 0.5f);
    int step = 1;
    bool found = false;
    // Searches from 10^9 downwards for the first step of 10^e divided by 1, 2, 4 or 5 whose labels
    // take 20 % to 45 % of the plot, and falls back to 1. For example, with 1000 samples on 500 px
    // and 20 px labels, 1000, 500 and 250 give too little width, while 200 gives 5 × 20 = 100,
    // exactly 20 %, and is taken.
    for (int e = 1000000000; e >= 10 && !found; e /= 10)
        for (const int divisor : {1, 2, 4, 5})
        {
            const int s = e / divisor;
            const int k = count / s;
            if (k < 1)
                continue;
            const float w = static_cast<float>(font.getStringWidth(juce::String(s)));
            if (0.2f * plotWidth <= w * static_cast<float>(k) &&
                w * static_cast<float>(k) <= 0.45f * plotWidth)
            {
                step = s;
                found = true;
                break;
            }
        }
    const int fontHeight = static_cast<int>(font.getHeight());
    const int textTop = getHeight() - fontHeight;
    g.drawText("0", 0, textTop, font.getStringWidth("0"), fontHeight,
               juce::Justification::bottomLeft, false);
    g.fillRect(0, plotBand, getWidth(), 1);
    const juce::Rectangle<int> clip = g.getClipBounds();
    // Only the labels near the clip are drawn: a zoomed plot is very wide.
    const int64_t firstShown =
        std::max<int64_t>(1, static_cast<int64_t>((clip.getX() - 200) / scales.hScale) / step);
    for (int64_t i = firstShown; i * step < count; ++i)
    {
        const int d = static_cast<int>(i * step);
        const int x = static_cast<int>(scales.hScale * static_cast<float>(d) + 0.5f);
        // Stops at count, or at 200 px past the clip's right edge.
        if (x > clip.getRight() + 200)
            break;
        const juce::String text(d);
        const int w = font.getStringWidth(text);
        // Each label is centred on its tick.
        g.drawText(text, x - w / 2, textTop, w, fontHeight, juce::Justification::bottomLeft, false);
        g.fillRect(x, plotBand, 1, tickLength);
    }
}

// ---- cursor and readout ----

juce::String GraphPath::readoutAt(int x) const
{
    if (samples.empty() || x < 0 || scales.hScale <= 0.0f)
        return {};
    // Pixel x maps to sample index x / hScale; for example, x 30 at hScale 2 is sample 15.
    const int index = static_cast<int>(static_cast<float>(x) / scales.hScale);
    const auto& lowest = samples.begin()->second;
    // Only positions within the first key's set give any text.
    if (index < 0 || index >= static_cast<int>(lowest.size()))
        return {};
    juce::String text = "X:" + juce::String(index);
    for (const auto& [key, values] : samples)
        if (const char* name = readoutName(key);
            name != nullptr && index < static_cast<int>(values.size()))
            text << name
                 << (GraphSampling::maximumFor(key) - values[static_cast<std::size_t>(index)]);
    return text;
}

void GraphPath::updateReadout()
{
    if (readout == nullptr)
        return;
    // Past the last sample the readout keeps what it showed.
    const juce::String text = readoutAt(cursorX);
    if (text.isNotEmpty())
        readout->setText(text, juce::dontSendNotification);
}

void GraphPath::repaintColumn(int x)
{
    repaint(x, 0, 1, getHeight());
}

void GraphPath::mouseMove(const juce::MouseEvent& e)
{
    const int x = e.getPosition().x;
    if (x == cursorX)
        return;
    // Both the old and the new cursor column are repainted, so the old line is erased.
    repaintColumn(cursorX);
    cursorX = x;
    updateReadout();
    repaintColumn(cursorX);
}

void GraphPath::mouseEnter(const juce::MouseEvent& e)
{
    cursorX = e.getPosition().x;
    repaintColumn(cursorX);
    updateReadout();
}

void GraphPath::mouseExit(const juce::MouseEvent&)
{
    // The readout is cleared only when the pointer leaves; moves past the last sample keep the
    // previous text.
    if (cursorX == -1)
        return;
    repaintColumn(cursorX);
    cursorX = -1;
    if (readout != nullptr)
        readout->setText({}, juce::dontSendNotification);
}
