/*
 * Builds the modal Viewer Preferences window. ViewPrefsDialog is the dialog with a native title
 * bar, and it owns a ViewPrefsDlg content holding two toggles plus OK and Cancel. The content
 * reads both settings when it is built. OK writes them back to the properties file and saves
 * before closing, while Cancel and the title-bar close button leave the file untouched. show
 * creates the dialog on the heap and has the modal state delete it when it is dismissed.
 */
#include "ViewPrefsDialog.h"

#include "SettingsKeys.h"

#include <iostream>

ViewPrefsDlg::ViewPrefsDlg(int titleBar, juce::PropertiesFile& settings)
    : titleBarHeight(titleBar),
      showMagnifier(
          settings.getBoolValue(SettingsKeys::showMagnifier, SettingsKeys::defaultShowMagnifier)),
      smoothZoom(settings.getBoolValue(SettingsKeys::smoothZoom, SettingsKeys::defaultSmoothZoom)),
      settingsFile(settings)
{
    for (auto* child : std::initializer_list<juce::Component*> {
             &cancelButton, &okButton, &showMagnifierToggle, &smoothZoomToggle})
        addAndMakeVisible(child);
    // The dialog's background is white; the look-and-feel's toggle text is meant for dark ones.
    for (auto* toggle : {&showMagnifierToggle, &smoothZoomToggle})
    {
        toggle->setColour(juce::ToggleButton::textColourId, juce::Colours::black);
        toggle->setColour(juce::ToggleButton::tickColourId, juce::Colours::black);
        toggle->setColour(juce::ToggleButton::tickDisabledColourId, juce::Colours::darkgrey);
    }
    showMagnifierToggle.setToggleState(showMagnifier, juce::dontSendNotification);
    smoothZoomToggle.setToggleState(smoothZoom, juce::dontSendNotification);
    // Storing comes first, so the toggle states are saved before the dialog is dismissed.
    okButton.onClick = [this]
    {
        store();
        close(*this);
    };
    cancelButton.onClick = [this] { close(*this); };
    setSize(300, 240);
}

void ViewPrefsDlg::close(juce::Component& inside)
{
    // Walks up to the enclosing DialogWindow. When the content sits in none, nothing happens.
    if (auto* dialog = inside.findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState(0);
}

void ViewPrefsDlg::store()
{
    showMagnifier = showMagnifierToggle.getToggleState();
    smoothZoom = smoothZoomToggle.getToggleState();
    settingsFile.setValue(SettingsKeys::showMagnifier, showMagnifier);
    settingsFile.setValue(SettingsKeys::smoothZoom, smoothZoom);
    // The two values are set first and then saved. If saving fails, the failure is only reported
    // on stderr, and the dialog still closes.
    if (!settingsFile.saveIfNeeded())
        std::cerr << "corvane: cannot save the settings to "
                  << settingsFile.getFile().getFullPathName() << '\n';
}

void ViewPrefsDlg::resized()
{
    // Rows start at the title-bar height t, and the buttons sit t + 40 above the bottom edge. With
    // t = 0 in the 300 × 240 content, OK spans x 140 to 200 and Cancel 224 to 284, both at y =
    // 200.
    const int w = getWidth(), h = getHeight(), t = titleBarHeight;
    smoothZoomToggle.setBounds(16, t, w - 32, 24);
    showMagnifierToggle.setBounds(16, t + 32, w - 32, 24);
    okButton.setBounds(w - 160, h - t - 40, 60, 24);
    cancelButton.setBounds(w - 76, h - t - 40, 60, 24);
}

ViewPrefsDialog::ViewPrefsDialog(juce::PropertiesFile& settings)
    : juce::DialogWindow("Viewer Preferences", juce::Colours::white, true, true)
{
    setUsingNativeTitleBar(true);
    setTitleBarButtonsRequired(closeButton, false);
    setResizable(false, false);
    // The content is given the title-bar height for its layout. Passing false means the window
    // does not resize to fit the content; centreWithSize sets the window's size instead.
    setContentOwned(new ViewPrefsDlg(getTitleBarHeight(), settings), false);
    centreWithSize(300, 240);
}

void ViewPrefsDialog::closeButtonPressed()
{
    // The title-bar close button acts as Cancel: it ends the modal state without storing.
    exitModalState(0);
}

void ViewPrefsDialog::show(juce::PropertiesFile& settings)
{
    auto* dialog = new ViewPrefsDialog(settings);
    dialog->setVisible(true);
    // The last argument has the dialog deleted when its modal state ends, so nothing else keeps or
    // frees the pointer.
    dialog->enterModalState(true, nullptr, true);
}
