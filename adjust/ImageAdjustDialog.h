#pragma once

#include "HistogramCollector.h"
#include "LUTFilter.h"
#include "LevelSlider.h"
#include "ParamListener.h"

#include <array>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// The content of "Adjust Image Levels": the histogram of one level of the slide (counted in
// the background, with a progress bar), the levels slider with its number fields and gamma
// text, the "Channels" box (colour images), "Auto", "Reset", "OK" and "Cancel". Every edit goes
// to the filter at once and the view re-renders; edits arriving faster than the view can paint
// are coalesced into one application. "Cancel" (and any other way of closing but "OK") puts the
// filter's settings and tables back exactly as they were at opening.
//
// Message thread only. Holds the filter (counted) and the level; the owner view is watched and
// not told anything once it is gone.
class ImageAdjustDlg : public juce::Component,
                       private juce::Button::Listener,
                       private juce::ComboBox::Listener,
                       private juce::Timer,
                       private juce::AsyncUpdater
{
public:
    // outerSize: the dialog window's size, which the layout refers to. The histogram is
    // counted from `histogramSource` (histogramSourceFor(chooseHistogramLevel(level))).
    ImageAdjustDlg(ParamListenerHandler* owner, vx_ptr<LUTFilter> filter,
                   std::unique_ptr<HistogramSource> histogramSource, juce::Point<int> outerSize);
    ~ImageAdjustDlg() override;

    // Called with 1 for "OK" and 0 for "Cancel" once the settings are final.
    std::function<void(int)> onFinished;

    // The buttons' actions (also reachable by tests).
    void confirm();
    void cancel();
    void resetLevels();
    void autoLevels();
    void selectChannel(int channel);

    int getCurrentChannel() const { return currentChannel; }
    bool isHistogramComplete() const { return collector.done(); }
    const LevelHistograms& getHistograms() const { return collector.histograms(); }
    LevelSlider& getSlider() { return *slider; }
    juce::Slider& getMinField() { return minField; }
    juce::Slider& getMaxField() { return maxField; }
    juce::Button& getAutoButton() { return autoButton; }
    // Runs one histogram step now (tests step without the timer).
    void collectStep() { timerCallback(); }
    // Applies a coalesced edit that is still waiting.
    void flushPending() { handleUpdateNowIfNeeded(); }

    void resized() override;

private:
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void timerCallback() override;
    void handleAsyncUpdate() override;

    ChannelLevels channelFromSlider() const;
    void applyLive();
    void applyToFilter();
    void showHistogram();
    void notifyOwner();

    ParamListenerHandler* owner;
    juce::Component::SafePointer<juce::Component> ownerComponent;
    bool ownerWatched;
    vx_ptr<LUTFilter> filter;
    int displayMode;
    bool is16Bit;
    int currentChannel = 0;
    bool hasChannelBox;
    juce::Point<int> outer;
    HistogramCollector collector;
    double progress = 0.0;
    juce::Image histogramImage;
    std::array<ChannelLevels, 4> workingChannels;
    std::array<ChannelLevels, 4> savedChannels;
    LevelTables savedTables;
    bool finished = false;

    juce::TextButton okButton {"OK"};
    juce::TextButton cancelButton {"Cancel"};
    juce::TextButton resetButton {"Reset"};
    juce::TextButton autoButton {"Auto"};
    juce::ComboBox channelBox {"Channels"};
    juce::ImageComponent histogramView {"Histogram"};
    juce::Label gammaTitle {"GammaLabel", "Gamma:"};
    juce::Label gammaValue {"GammaValue", "1.00"};
    juce::Slider minField;
    juce::Slider maxField;
    std::unique_ptr<LevelSlider> slider;
    juce::ProgressBar progressBar {progress};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ImageAdjustDlg)
};

// The modal window "Adjust Image Levels" (288 x 260, 544 x 260 for 16-bit images, centred, not
// resizable). Closing it, Escape, or the end of the application's message loop count as
// "Cancel".
class ImageAdjustDialog : public juce::DialogWindow
{
public:
    ImageAdjustDialog(ParamListenerHandler* owner, vx_ptr<LUTFilter> filter,
                      const vx_ptr<vx_tile_layer>& level);
    ~ImageAdjustDialog() override;

    static juce::Point<int> sizeFor(bool is16Bit) { return {is16Bit ? 544 : 288, 260}; }
    // Shows the dialog modally; true when it ended with "OK".
    static bool run(ParamListenerHandler* owner, vx_ptr<LUTFilter> filter,
                    const vx_ptr<vx_tile_layer>& level);

    ImageAdjustDlg& getContent() { return *content; }
    void closeButtonPressed() override;

private:
    std::unique_ptr<ImageAdjustDlg> content;
};
