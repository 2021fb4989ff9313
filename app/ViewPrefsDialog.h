#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The content of "Viewer Preferences": the two defaults new document windows take, "Smooth
// Magnified Pixels" and "Show Magnifier". "OK" stores them in the settings file as "SmoothZoom"
// and "ShowMagnifier" and saves it; "Cancel", the close button and Escape store nothing.
// Message thread only; owned by its dialog window; the settings file is not owned.
class ViewPrefsDlg : public juce::Component
{
public:
    ViewPrefsDlg(int titleBarHeight, juce::PropertiesFile& settings);

    void resized() override;

private:
    void store();
    static void close(juce::Component& inside);

    int titleBarHeight;
    juce::TextButton cancelButton {"Cancel"};
    juce::TextButton okButton {"OK"};
    bool showMagnifier;
    bool smoothZoom;
    juce::PropertiesFile& settingsFile;
    juce::ToggleButton showMagnifierToggle {"Show Magnifier"};
    juce::ToggleButton smoothZoomToggle {"Smooth Magnified Pixels"};
};

// "Viewer Preferences": modal, 300 x 240, centred. Windows already open keep their state; the
// settings are read when a document window is made.
//
// show() creates it; it deletes itself when dismissed. Message thread only.
class ViewPrefsDialog : public juce::DialogWindow
{
public:
    explicit ViewPrefsDialog(juce::PropertiesFile& settings);

    static void show(juce::PropertiesFile& settings);
    void closeButtonPressed() override;
};
