/*
 * Drives a three-value JUCE slider and two increment fields as one black, gamma and white control.
 * Its own black, white, mid and gammaPosition fields hold the settings. Every listener callback
 * goes through sliderValueChanged, which does nothing while `updating` is set, so the code's own
 * setValue calls, all made under a ScopedValueSetter, do not feed back into it. Field edits go to
 * fieldChanged and handle moves to handlesChanged, and both report through changed. Drag start and
 * end narrow and restore a field's range and decide whether onDragEnded fires.
 */
#include "LevelSlider.h"

#include <cmath>

LevelSlider::LevelSlider(bool is16Bit, juce::Label& gamma, juce::Slider& minimumField,
                         juce::Slider& maximumField)
    : juce::Slider(juce::Slider::ThreeValueHorizontal, juce::Slider::NoTextBox), sixteen(is16Bit),
      gammaLabel(gamma), minField(minimumField), maxField(maximumField), white(maximum()),
      mid(maximum() / 2.0)
{
    setName("Levels");
    // A step of 1 keeps the handles on whole sample values.
    setRange(0.0, maximum(), 1.0);
    for (juce::Slider* field : {&minField, &maxField})
    {
        field->setSliderStyle(juce::Slider::IncDecButtons);
        field->setTextBoxStyle(juce::Slider::TextBoxLeft, false, 80, 16);
        field->setRange(0.0, maximum(), 1.0);
        field->addListener(this);
    }
    minField.setName("MinVal");
    maxField.setName("MaxVal");
    addListener(this);
    resetSlider();
}

LevelSlider::~LevelSlider()
{
    // The slider registered itself with itself and with fields it does not own; removing it here
    // stops those fields calling into a destroyed object.
    removeListener(this);
    minField.removeListener(this);
    maxField.removeListener(this);
}

juce::String LevelSlider::gammaText(double position)
{
    // This is the same formula as gammaOf: position 0 shows 10.00, 0.5 shows 1.00 and 1 shows
    // 0.10.
    return juce::String::formatted("%.2f", std::pow(10.0, (0.5 - position) * 2.0));
}

void LevelSlider::setFromChannel(const ChannelLevels& channel)
{
    black = channel.black;
    white = channel.white;
    mid = channel.mid;
    gammaPosition = channel.gammaPosition;
    // Held until the function returns, so the handle and field updates below never reach
    // fieldChanged or handlesChanged.
    const juce::ScopedValueSetter<bool> quiet(updating, true);
    showHandles();
    minField.setValue(black, juce::dontSendNotification);
    maxField.setValue(white, juce::dontSendNotification);
    showGamma();
}

void LevelSlider::resetSlider()
{
    setFromChannel(ChannelLevels::neutral(sixteen));
    gammaPosition = 0.5;
    showGamma();
}

void LevelSlider::showHandles()
{
    // The JUCE slider needs its minimum at or below its maximum, so reversed points are shown
    // swapped while black and white keep the order they were typed in.
    const double low = std::min(black, white);
    const double high = std::max(black, white);
    setMinAndMaxValues(low, high, juce::dontSendNotification);
    setValue(std::clamp(mid, low, high), juce::dontSendNotification);
}

void LevelSlider::showGamma()
{
    gammaLabel.setText(gammaText(gammaPosition), juce::dontSendNotification);
}

void LevelSlider::changed()
{
    dragChanged = true;
    if (onLevelsChanged)
        onLevelsChanged();
}

void LevelSlider::sliderValueChanged(juce::Slider* slider)
{
    if (updating)
        return;
    if (slider == &minField || slider == &maxField)
        fieldChanged(*slider);
    else if (slider == this)
        handlesChanged();
}

void LevelSlider::fieldChanged(juce::Slider& field)
{
    const double value = field.getValue();
    if (&field == &minField)
    {
        if (value == black)
            return;
        black = value;
    }
    else
    {
        if (value == white)
            return;
        white = value;
    }
    // Moving a point keeps the gamma: the middle handle follows.
    mid = black + (white - black) * gammaPosition;
    {
        const juce::ScopedValueSetter<bool> quiet(updating, true);
        showHandles();
    }
    changed();
}

void LevelSlider::handlesChanged()
{
    const double low = getMinValue();
    const double high = getMaxValue();
    // Points typed the wrong way round are shown swapped; a handle moved puts them in order.
    const bool pointsMoved = low != std::min(black, white) || high != std::max(black, white);
    {
        const juce::ScopedValueSetter<bool> quiet(updating, true);
        if (pointsMoved)
        {
            black = low;
            white = high;
            // The field being dragged is not set here; only the other field is updated.
            if (draggedField != &minField)
                minField.setValue(black, juce::dontSendNotification);
            if (draggedField != &maxField)
                maxField.setValue(white, juce::dontSendNotification);
            mid = black + (white - black) * gammaPosition;
            setValue(mid, juce::dontSendNotification);
        }
        else if (getValue() != mid)
        {
            mid = getValue();
            if (white > black)
            {
                // The handle's relative position becomes the gamma position; for example, mid 150
                // between black 100 and white 200 gives 0.5. With white at or below black the
                // gamma is left unchanged.
                gammaPosition = std::clamp((mid - black) / (white - black), 0.0, 1.0);
                showGamma();
            }
        }
        else
            return;
    }
    changed();
}

void LevelSlider::sliderDragStarted(juce::Slider* slider)
{
    if (slider == this)
    {
        // dragChanged records whether changed ran during this drag of the main slider, for the
        // check when the drag ends.
        dragChanged = false;
        return;
    }
    // While a field is dragged it cannot pass the other point.
    draggedField = slider;
    if (slider == &minField)
        minField.setRange(0.0, std::max(1.0, maxField.getValue()), 1.0);
    else if (slider == &maxField)
        maxField.setRange(std::min(maximum() - 1.0, minField.getValue()), maximum(), 1.0);
}

void LevelSlider::sliderDragEnded(juce::Slider* slider)
{
    if (slider == this)
    {
        if (dragChanged && onDragEnded)
            onDragEnded();
        dragChanged = false;
        return;
    }
    if (slider == &minField || slider == &maxField)
    {
        draggedField = nullptr;
        const juce::ScopedValueSetter<bool> quiet(updating, true);
        // Restores the full range while `updating` is set, so any value notification caused by the
        // range change is not treated as a user edit.
        slider->setRange(0.0, maximum(), 1.0);
    }
}
