/*
 * Draws the status bar as four bordered fields from left to right: position, sample value, zoom,
 * and a fourth read only by paint and describeForTrace. The show methods remember the last point,
 * colour, samples and zoom, and return early when nothing changed, so repeated calls cost no
 * repaint. Field widths are measured from sample strings on the first paint.
 */
#include "StatusBarComp.h"

#include "StatusBarText.h"

#include <limits>

namespace
{
const juce::Colour background(240, 240, 240);
} // namespace

StatusBarComp::StatusBarComp() : juce::Component("StatusBar") {}

void StatusBarComp::setObjectiveMagnification(double magnification)
{
    if (magnification == objectiveMagnification)
        return;
    objectiveMagnification = magnification;
    // NaN compares unequal to every value, itself included, so the next showZoom redraws with the
    // new magnification.
    shownZoom = std::numeric_limits<double>::quiet_NaN(); // equal to no zoom
}

void StatusBarComp::showZoom(double z)
{
    if (z == shownZoom)
        return;
    fieldTexts[2] = StatusBarText::zoom(z, objectiveMagnification);
    shownZoom = z;
    repaint();
}

void StatusBarComp::setReadout(const juce::String& position, const juce::String& value)
{
    fieldTexts[0] = position;
    fieldTexts[1] = value;
    repaint();
}

void StatusBarComp::showColour(juce::Point<int> point, juce::Colour colour, ImageSize size,
                               int displayMode)
{
    if (point.x == lastX && point.y == lastY && colour == lastColour)
        return;
    lastX = point.x;
    lastY = point.y;
    lastColour = colour;
    // -1 in either coordinate blanks both the position and value fields.
    if (point.x == -1 || point.y == -1)
        setReadout({}, {});
    else
        setReadout(StatusBarText::position(point, size),
                   StatusBarText::colour(colour, displayMode));
}

void StatusBarComp::showSamples(juce::Point<int> point, const uint16_t samples[3], ImageSize size,
                                int displayMode)
{
    const std::array<uint16_t, 3> now {samples[0], samples[1], samples[2]};
    if (point.x == lastX && point.y == lastY && now == lastSamples)
        return;
    lastX = point.x;
    lastY = point.y;
    lastSamples = now;
    if (point.x == -1 || point.y == -1)
        setReadout({}, {});
    else
        setReadout(StatusBarText::position(point, size),
                   StatusBarText::samples(samples, displayMode));
}

void StatusBarComp::clearReadout()
{
    if (lastX == -1 && lastY == -1 && lastColour == juce::Colours::black)
        return;
    lastX = lastY = -1;
    lastColour = juce::Colours::black;
    setReadout({}, {});
}

void StatusBarComp::computeFieldWidths()
{
    // The default Font matches the one paint sets, so the measured widths fit the drawn text.
    const juce::Font font;
    fieldWidths[0] = font.getStringWidth("000000 (000000) / Y:000000 (000000)");
    fieldWidths[1] = font.getStringWidth("R:65535 G:65535 B:65535 ") + 1;
    fieldWidths[2] = font.getStringWidth("1000% (10.0x)") + 1;
    fieldWidths[3] = font.getStringWidth("Levels ") + 1;
}

void StatusBarComp::paint(juce::Graphics& g)
{
    g.fillAll(background);
    // A zero width means the fields are not yet measured; measuring waits for the first paint.
    if (fieldWidths[0] == 0)
        computeFieldWidths();
    g.setFont(juce::Font());
    int x = 1;
    // Example: widths 200, 150, 80 and 40 place the fields at x 1, 201, 351 and 431.
    for (size_t i = 0; i < fieldTexts.size(); ++i)
    {
        const int w = fieldWidths[i];
        // White top and left edges with black bottom and right edges give each field a sunken
        // border.
        g.setColour(juce::Colours::white);
        g.fillRect(x, 1, w, 1);
        g.fillRect(x, 1, 1, getHeight() - 1);
        g.setColour(juce::Colours::black);
        g.fillRect(x, getHeight() - 1, w, 1);
        g.fillRect(x + w - 1, 1, 1, getHeight() - 1);
        if (fieldTexts[i].isNotEmpty())
        {
            // A zoom above 100, compared as the value passed to showZoom, is drawn in white on
            // green.
            if (i == 2 && shownZoom > 100.0)
            {
                g.setColour(juce::Colour(0, 255, 0));
                g.fillRect(x, 0, w - 1, getHeight() - 1);
                g.setColour(juce::Colours::white);
            }
            else
                g.setColour(juce::Colours::black);
            g.drawText(fieldTexts[i], x, 0, w, getHeight(), juce::Justification::centred, false);
        }
        x += w;
    }
}

juce::String StatusBarComp::describeForTrace() const
{
    return fieldTexts[0] + " | " + fieldTexts[1] + " | " + fieldTexts[2] + " | " + fieldTexts[3];
}
