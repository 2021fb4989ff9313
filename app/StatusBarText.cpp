/*
 * Formats the status bar's field texts. fixed uses std::to_chars so that decimals always print
 * with a point, whatever the locale. zoom picks its precision from the size of the zoom and can
 * append the equivalent objective magnification.
 */
#include "StatusBarText.h"

#include <charconv>
#include <cmath>

juce::String StatusBarText::fixed(double value, int decimals)
{
    char text[64];
    // to_chars writes no terminator, so the length of the string comes from result.ptr.
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return juce::String(text, static_cast<size_t>(result.ptr - text));
}

juce::String StatusBarText::zoom(double z, double objective)
{
    if (z == 0.0)
        return {};
    juce::String text;
    const double whole = std::trunc(z);
    // Above 100 % or when the zoom is whole, the zoom shows as a truncated integer (250.7 gives
    // "250%"). Below 10 it shows two decimals (8.333 gives "8.33%"), and otherwise one (66.67
    // gives "66.7%").
    if (z > 100.0 || z == whole)
        text = juce::String(static_cast<int64_t>(whole)) + "%";
    else if (whole < 10.0)
        text = fixed(z, 2) + "%";
    else
        text = fixed(z, 1) + "%";
    if (objective != 0.0)
    {
        // Objective 20 at zoom 50 gives 10, shown as " (10X)". At zoom 66.7 it gives 13.34, shown
        // as " (13.3X)".
        const double v = objective * z / 100.0;
        if (v == std::trunc(v))
            text << " (" << static_cast<int64_t>(v) << "X)";
        else
            text << " (" << fixed(v, 1) << "X)";
    }
    return text;
}

juce::String StatusBarText::position(juce::Point<int> point, ImageSize size)
{
    return juce::String::formatted("X:%d (%d) / Y:%d (%d)", point.x, size.width, point.y,
                                   size.height);
}

juce::String StatusBarText::colour(juce::Colour c, int displayMode)
{
    if (displayMode == 4)
        return juce::String::formatted("Value:%3d", c.getGreen());
    return juce::String::formatted("R:%3d G:%3d B:%3d", c.getRed(), c.getGreen(), c.getBlue());
}

juce::String StatusBarText::samples(const uint16_t s[3], int displayMode)
{
    if (displayMode == 5)
        return juce::String::formatted("Value:%5d", s[1]);
    return juce::String::formatted("R:%5d G:%5d B:%5d", s[0], s[1], s[2]);
}
