/*
 * A vertical slider whose range runs over the view's nominal zoom steps. juce::Slider calls the
 * two-argument snapValue with the drag mode, and snapping happens only when not dragging. A drag
 * release is snapped by ZoomControl through the one-argument form.
 */
#include "ZoomSlider.h"

#include "ImageViewBase.h"

ZoomSlider::ZoomSlider() : juce::Slider(juce::Slider::LinearVertical, juce::Slider::NoTextBox)
{
    // A default range and skew until steps arrive.
    setRange(0.0, 300.0, 0.01);
    setSkewFactorFromMidPoint(50.0);
}

void ZoomSlider::rebuildSteps()
{
    setSteps(view ? view->zoomSteps() : std::vector<double> {});
}

void ZoomSlider::setSteps(std::vector<double> ascending)
{
    steps = std::move(ascending);
    // Fewer than two steps, or steps not ascending, keep the previous range.
    if (steps.size() < 2 || steps.front() >= steps.back())
        return;
    setRange(steps.front(), steps.back(), 0.01);
    // A skew centred on 50 % only exists when 50 % lies inside the range (one-level images
    // run from 100 to 300); otherwise the track stays linear.
    if (steps.front() < 50.0 && steps.back() > 50.0)
        setSkewFactorFromMidPoint(50.0);
    else
        setSkewFactor(1.0);
}

double ZoomSlider::snapValue(double v)
{
    if (steps.empty())
        return v;
    // Values below the first step snap up to it. Values above the last fall through the loop
    // unchanged.
    if (v <= steps.front())
        return steps.front();
    for (size_t i = 0; i + 1 < steps.size(); ++i)
    {
        const double a = steps[i], b = steps[i + 1];
        if (v == b)
            return b;
        if (a < v && v < b)
            return (v - a) < (b - v) ? a : b;
    }
    return v;
}

double ZoomSlider::snapValue(double attemptedValue, DragMode dragMode)
{
    return dragMode == notDragging ? snapValue(attemptedValue) : attemptedValue;
}

juce::String ZoomSlider::formatZoom(double percent)
{
    // Trailing zeros go before the dot is tested: "100.00" becomes "100." and then "100", so
    // integer zeros survive.
    juce::String text = juce::String::formatted("%.2f", percent);
    while (text.endsWithChar('0'))
        text = text.dropLastCharacters(1);
    if (text.endsWithChar('.'))
        text = text.dropLastCharacters(1);
    return text + "%";
}
