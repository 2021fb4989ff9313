#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Lets the Open dialog's file-name box take the address of a slide on a web server: typed
// there, an http:// or https:// address closes the dialog (Return or the Open button) as a
// cancelled choice and is handed out by takeTypedUrl. Installed as the dialog's preview
// component, where it shows a short hint; it hooks the box and the button of the dialog it is
// placed in, so the toolkit's own dialog must be used (not the platform's).
//
// Message thread only. The dialog must not outlive it.
class OpenDialogUrlField : public juce::FilePreviewComponent
{
public:
    OpenDialogUrlField();

    // The address typed, once; empty when the dialog ended otherwise.
    juce::String takeTypedUrl();

    void selectedFileChanged(const juce::File&) override {}
    void parentHierarchyChanged() override;
    void paint(juce::Graphics& g) override;

private:
    juce::String typedText() const;
    void accept();

    juce::Component::SafePointer<juce::TextEditor> nameBox;
    juce::Component::SafePointer<juce::Button> openButton;
    juce::Component::SafePointer<juce::Component> dialog;
    juce::String typedUrl;
};
