#pragma once

#include "LevelCurve.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

// The levels dialog's three-handle slider ("Levels"): the minimum handle is the black point,
// the maximum handle the white point and the middle handle the gamma. It keeps the two number
// fields ("MinVal", "MaxVal") and the gamma text in step. Moving a point keeps the gamma (the
// middle handle follows); moving the middle handle changes the gamma.
//
// The fields and the label belong to the caller and must outlive the slider. Message thread
// only. `onLevelsChanged` runs after every change the user makes; `onDragEnded` when a drag of
// the slider that changed something ends.
class LevelSlider : public juce::Slider, private juce::Slider::Listener
{
public:
    LevelSlider(bool is16Bit, juce::Label& gammaLabel, juce::Slider& minField,
                juce::Slider& maxField);
    ~LevelSlider() override;

    // Shows a channel's settings; nothing is reported.
    void setFromChannel(const ChannelLevels& channel);
    // Neutral settings of the slider's depth.
    void resetSlider();

    double getBlack() const { return black; }
    double getWhite() const { return white; }
    double getMid() const { return mid; }
    double getGammaPosition() const { return gammaPosition; }
    double maximum() const { return sixteen ? 65535.0 : 255.0; }

    // "%.2f" of the gamma at a position.
    static juce::String gammaText(double gammaPosition);

    std::function<void()> onLevelsChanged;
    std::function<void()> onDragEnded;

private:
    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragStarted(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;
    void fieldChanged(juce::Slider& field);
    void handlesChanged();
    // Puts the three handles where black, mid and white say, without notification.
    void showHandles();
    void showGamma();
    void changed();

    bool sixteen;
    juce::Label& gammaLabel;
    juce::Slider& minField;
    juce::Slider& maxField;
    juce::Slider* draggedField = nullptr;
    double black = 0.0;
    double white;
    double mid;
    double gammaPosition = 0.5;
    bool dragChanged = false;
    bool updating = false;
};
