/*
 * Builds two modal dialog windows that own themselves: the colour chooser wraps a private content
 * component whose OK button reports an opaque colour, and the annotations dialog wraps a
 * LayerTable over the given set. Each show() allocates its window, makes it visible and enters the
 * modal state with deletion on dismissal, so the window is freed when it is dismissed.
 */
#include "AnnotationsDialog.h"

#include "LayerTable.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace
{
// The content of "Choose Layer Color": the selector with the current colour at the top, and
// "OK" / "Cancel".
class ColorDlg : public juce::Component
{
public:
    ColorDlg(juce::Colour current, std::function<void(juce::Colour)> chosen)
        : selector(juce::ColourSelector::showColourAtTop | juce::ColourSelector::showSliders),
          done(std::move(chosen))
    {
        selector.setCurrentColour(current, juce::dontSendNotification);
        okButton.onClick = [this]
        {
            // The selector shows no alpha slider, yet the colour is still forced opaque so the
            // reported layer colour carries no transparency.
            const auto colour = selector.getCurrentColour().withAlpha(1.0f);
            // close() ends the modal state of a window that deletes itself on dismissal, so the
            // callback is copied to a local first and nothing of this object is used after
            // close().
            auto callback = done;
            close();
            if (callback)
                callback(colour);
        };
        cancelButton.onClick = [this] { close(); };
        for (auto* child :
             std::initializer_list<juce::Component*> {&selector, &okButton, &cancelButton})
            addAndMakeVisible(child);
        setName("ColorDlg");
        setSize(300, 300);
    }

    void resized() override
    {
        const int w = getWidth(), h = getHeight();
        selector.setBounds(0, 0, w, h - 40);
        okButton.setBounds(w - 160, h - 32, 60, 24);
        cancelButton.setBounds(w - 84, h - 32, 60, 24);
    }

private:
    void close()
    {
        // Does nothing when the content is not inside a dialog window.
        if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
            dialog->exitModalState(0);
    }

    juce::ColourSelector selector;
    juce::TextButton okButton {"OK"};
    juce::TextButton cancelButton {"Cancel"};
    std::function<void(juce::Colour)> done;
};
} // namespace

ColorDialog::ColorDialog(juce::Colour current, std::function<void(juce::Colour)> done)
    : juce::DialogWindow("Choose Layer Color", juce::Colours::white, true, true)
{
    setUsingNativeTitleBar(true);
    setResizable(false, false);
    // false keeps the window from taking the content's size; centreWithSize sets the size instead.
    setContentOwned(new ColorDlg(current, std::move(done)), false);
    centreWithSize(300, 300);
}

void ColorDialog::closeButtonPressed()
{
    exitModalState(0);
}

void ColorDialog::show(juce::Colour current, std::function<void(juce::Colour)> done)
{
    auto* dialog = new ColorDialog(current, std::move(done));
    dialog->setVisible(true);
    dialog->enterModalState(true, nullptr, true);
}

AnnotationsDialog::AnnotationsDialog(AnnotationSet& set, std::function<void()> onChanged)
    : juce::DialogWindow("Annotations", juce::Colours::white, true, true)
{
    setUsingNativeTitleBar(true);
    setResizable(true, false);
    setContentOwned(new LayerTable(set, std::move(onChanged)), false);
    centreWithSize(800, 600);
}

void AnnotationsDialog::closeButtonPressed()
{
    exitModalState(0);
}

void AnnotationsDialog::show(AnnotationSet& set, std::function<void()> onChanged)
{
    auto* dialog = new AnnotationsDialog(set, std::move(onChanged));
    dialog->setVisible(true);
    dialog->enterModalState(true, nullptr, true);
}
