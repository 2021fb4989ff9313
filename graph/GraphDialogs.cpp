/*
 * Builds the graph window's modal dialogs from one pattern. A DialogContent subclass holds the
 * controls and sits, unowned, in a ModalWindow on the chooser's stack; the window runs a modal
 * loop until OK returns 1, or Cancel or the close button returns 0. After that the chooser reads
 * its result from the controls. RangeContent keeps a two-value slider and two number fields in
 * step through one listener, keeps the ends at least rangeGap apart, and uses openRangeGap to
 * decide where the slider's ends go when they are dragged too close.
 */
#include "GraphDialogs.h"

namespace
{
// A content with "Ok"/"OK" and "Cancel" that ends the modal state of its window.
class DialogContent : public juce::Component
{
public:
    DialogContent(const juce::String& okText) : okButton(okText)
    {
        okButton.onClick = [this] { finish(1); };
        cancelButton.onClick = [this] { finish(0); };
        addAndMakeVisible(okButton);
        addAndMakeVisible(cancelButton);
    }

protected:
    void finish(int result)
    {
        // Outside a DialogWindow nothing happens; inside one, the window's runModalLoop returns
        // result.
        if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState(result);
    }

    juce::TextButton okButton;
    juce::TextButton cancelButton {"Cancel"};
};

class ModalWindow : public juce::DialogWindow
{
public:
    ModalWindow(const juce::String& title, juce::Component& content, int width, int height)
        : juce::DialogWindow(title,
                             juce::LookAndFeel::getDefaultLookAndFeel().findColour(
                                 juce::ResizableWindow::backgroundColourId),
                             true, true)
    {
        setUsingNativeTitleBar(false);
        // The content is not owned, because it lives on the chooser's stack; the destructor's
        // clearContentComponent detaches it without deleting it.
        setContentNonOwned(&content, false);
        setSize(width, height);
        // Passing nullptr centres the window on the screen.
        centreAroundComponent(nullptr, width, height);
    }
    ~ModalWindow() override { clearContentComponent(); }

    // The title bar's close button counts as Cancel.
    void closeButtonPressed() override { exitModalState(0); }

    int run()
    {
        // Blocks until exitModalState and returns its value: 1 for OK, 0 otherwise.
        setVisible(true);
        return runModalLoop();
    }
};

// Integer-only number input with +/- buttons and an editable text box; the first value is set
// without notifying listeners.
void numberField(juce::Slider& field, double low, double high, double value)
{
    field.setSliderStyle(juce::Slider::IncDecButtons);
    field.setTextBoxStyle(juce::Slider::TextBoxLeft, false, 70, 16);
    field.setRange(low, high, 1.0);
    field.setValue(value, juce::dontSendNotification);
}

class RowContent : public DialogContent
{
public:
    RowContent(int row, int lastRow) : DialogContent("Ok")
    {
        numberField(field, 0.0, std::max(1, lastRow), row);
        field.setRange(0.0, lastRow, 1.0);
        addAndMakeVisible(field);
    }
    void resized() override
    {
        const auto* window = getParentComponent();
        // Positions are taken from the window's size when there is a parent, with the buttons kept
        // 64 px above its bottom edge.
        const int W = window ? window->getWidth() : getWidth();
        const int H = window ? window->getHeight() : getHeight();
        field.setBounds(16, 32, 120, 20);
        okButton.setBounds(16, H - 64, 64, 24);
        cancelButton.setBounds(W - 80, H - 64, 64, 24);
    }
    juce::Slider field;
};

class ColourContent : public DialogContent
{
public:
    explicit ColourContent(juce::Colour current)
        : DialogContent("OK"),
          selector(juce::ColourSelector::showAlphaChannel | juce::ColourSelector::showColourAtTop |
                   juce::ColourSelector::showSliders | juce::ColourSelector::showColourspace)
    {
        selector.setCurrentColour(current, juce::dontSendNotification);
        addAndMakeVisible(selector);
    }
    void resized() override
    {
        const auto* window = dynamic_cast<juce::DialogWindow*>(getParentComponent());
        const int W = window ? window->getWidth() : getWidth();
        const int H = window ? window->getHeight() : getHeight();
        // The title bar height is subtracted so the buttons and the selector stay below it.
        const int t = window ? window->getTitleBarHeight() : 0;
        okButton.setBounds(16, H - t - 40, 60, 24);
        cancelButton.setBounds(W - 76, H - t - 40, 60, 24);
        selector.setBounds(16, 8, W - 32, H - t - 64);
    }
    juce::ColourSelector selector;
};

class RangeContent : public DialogContent, private juce::Slider::Listener
{
public:
    RangeContent(int low, int high, int maximum)
        : DialogContent("Ok"), maxValue(maximum), gap(GraphDialogs::rangeGap(maximum)),
          range(juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox)
    {
        range.setRange(0.0, maxValue, 1.0);
        range.setMinAndMaxValues(low, high, juce::dontSendNotification);
        // The fields' limits leave room for one value on the other side: low stops one below the
        // maximum, and high stops one above 0.
        numberField(lowField, 0.0, maxValue - 1, low);
        numberField(highField, 1.0, maxValue, high);
        for (juce::Slider* s : {&range, &lowField, &highField})
        {
            s->addListener(this);
            addAndMakeVisible(*s);
        }
    }
    ~RangeContent() override
    {
        for (juce::Slider* s : {&range, &lowField, &highField})
            s->removeListener(this);
    }
    void resized() override
    {
        const auto* window = getParentComponent();
        const int W = window ? window->getWidth() : getWidth();
        const int H = window ? window->getHeight() : getHeight();
        range.setBounds(16, 24, W - 32, 24);
        lowField.setBounds(16, 80, 90, 16);
        highField.setBounds(W - 106, 80, 90, 16);
        okButton.setBounds(16, H - 64, 64, 24);
        cancelButton.setBounds(W - 80, H - 64, 64, 24);
    }

    juce::Slider lowField;
    juce::Slider highField;

private:
    void sliderValueChanged(juce::Slider* s) override
    {
        if (updating)
            return;
        // updating blocks re-entry while the controls below are adjusted.
        const juce::ScopedValueSetter<bool> quiet(updating, true);
        if (s == &lowField)
        {
            // A low value closer than gap to high is pushed down to high - gap; for example, with
            // high 100 and gap 2, a low of 99 becomes 98. The slider then follows, and may nudge
            // its other end.
            if (lowField.getValue() > highField.getValue() - gap)
                lowField.setValue(highField.getValue() - gap, juce::dontSendNotification);
            range.setMinValue(lowField.getValue(), juce::dontSendNotification, true);
            return;
        }
        if (s == &highField)
        {
            if (highField.getValue() < lowField.getValue() + gap)
                highField.setValue(lowField.getValue() + gap, juce::dontSendNotification);
            range.setMaxValue(highField.getValue(), juce::dontSendNotification, true);
            return;
        }
        // A move of the two-value slider copies its ends into the fields, after first opening them
        // to at least gap.
        double lo = range.getMinValue(), hi = range.getMaxValue();
        if (hi - lo < gap)
        {
            // The fields still hold their values from before the move, which lets openRangeGap
            // tell which end was dragged.
            const auto opened = GraphDialogs::openRangeGap(lo, hi, lowField.getValue(),
                                                           highField.getValue(), maxValue);
            lo = opened.first;
            hi = opened.second;
            range.setMinAndMaxValues(lo, hi, juce::dontSendNotification);
        }
        lowField.setValue(lo, juce::dontSendNotification);
        highField.setValue(hi, juce::dontSendNotification);
    }

    int maxValue;
    int gap;
    juce::Slider range;
    bool updating = false;
};
} // namespace

namespace GraphDialogs
{
int rangeGap(int maxValue)
{
    // Maxima of 64000 and above count as a 16-bit axis and get 8; all others get 2.
    return maxValue >= 64000 ? 8 : 2;
}

std::pair<double, double> openRangeGap(double lo, double hi, double lowField, double highField,
                                       double maxValue)
{
    // Cases are tried in order: pinned at 0, pinned at the maximum, low end unchanged (the top
    // came down, so high is pushed up), both ends changed (widen by half the gap on each side,
    // shifted at the edges), and otherwise the low end came up and is pushed down. For example,
    // with maximum 255 and fields 40/60, slider 55/56 gives {54, 57}, and slider 59/60 gives {57,
    // 60}.
    const double gap = rangeGap(static_cast<int>(maxValue));
    const double half = gap / 2.0;
    if (lo == 0.0)
        return {0.0, gap};
    if (hi == maxValue)
        return {hi - gap, hi};
    if (lo == lowField)
        return {lo, std::min(maxValue, hi + gap)};
    if (hi != highField)
    {
        if (lo < half)
            return {0.0, hi + half - lo};
        if (hi + half > maxValue)
            return {lo - (half - (maxValue - hi)), maxValue};
        return {lo - half, hi + half};
    }
    return {std::max(0.0, lo - gap), hi};
}

std::optional<int> chooseRow(int row, int lastRow)
{
    // window is declared after content, so it is destroyed first and detaches content before
    // content goes.
    RowContent content(row, lastRow);
    ModalWindow window("Set Current Location", content, 240, 160);
    window.setResizable(true, false);
    window.setResizeLimits(240, 160, 480, 320);
    if (window.run() != 1)
        return std::nullopt;
    // Read after the loop ends, while content still exists.
    return static_cast<int>(content.field.getValue());
}

std::optional<juce::Colour> chooseLineColour(juce::Colour current)
{
    ColourContent content(current);
    ModalWindow window("Choose Line Color", content, 300, 300);
    if (window.run() != 1)
        return std::nullopt;
    return content.selector.getCurrentColour();
}

std::optional<std::pair<int, int>> chooseValueRange(int low, int high, int maxValue)
{
    RangeContent content(low, high, maxValue);
    ModalWindow window("Set Horizontal Scale", content, 420, 200);
    window.setResizable(true, false);
    window.setResizeLimits(420, 200, 840, 400);
    if (window.run() != 1)
        return std::nullopt;
    return std::pair<int, int>(static_cast<int>(content.lowField.getValue()),
                               static_cast<int>(content.highField.getValue()));
}
} // namespace GraphDialogs
