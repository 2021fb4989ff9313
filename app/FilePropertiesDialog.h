#pragma once

#include "PropertyTabs.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ImageView;

// The content of the "File Properties" dialog: the tabs over an "OK" button that closes it.
// Message thread only; owned by its dialog window.
class FilePropertiesDlg : public juce::Component
{
public:
    explicit FilePropertiesDlg(int titleBarHeight);

    PropertyTabs& getTabs() { return tabs; }
    void resized() override;

private:
    int titleBarHeight;
    PropertyTabs tabs;
    juce::TextButton okButton {"OK"};
};

// "File Properties": what the current document's loader reports about its image, with the
// slide's label and macro pictures. Modal, 640 x 480, centred, closed by "OK", its close
// button or Escape; it takes its data once and does not follow later changes.
//
// show() creates it; it deletes itself when dismissed. Message thread only.
class FilePropertiesDialog : public juce::DialogWindow
{
public:
    FilePropertiesDialog();

    // Shows the dialog for a view with an image; nothing without one.
    static void show(ImageView* view);

    FilePropertiesDlg& getContent() { return *content; }
    void closeButtonPressed() override;

private:
    FilePropertiesDlg* content; // owned by the window
};
