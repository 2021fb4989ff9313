#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

class MyViewport;

// The content of "Set Locked Views": one row per listed document with a "Locked" toggle and
// its file name, a "Check All" toggle, "OK" (regroups the listed views: the ticked ones scroll,
// zoom and turn together) and "Cancel".
//
// The viewports must stay open while the dialog runs (it is modal). Message thread only; owned
// by its dialog window.
class LockListDlg : public juce::Component, public juce::TableListBoxModel
{
public:
    // `rows` in the dialog's order (see LockGrouping::rowOrder).
    LockListDlg(int titleBarHeight, std::vector<MyViewport*> rows);

    int getNumRows() override { return static_cast<int>(viewports.size()); }
    void paintRowBackground(juce::Graphics& g, int row, int width, int height,
                            bool selected) override;
    void paintCell(juce::Graphics& g, int row, int column, int width, int height,
                   bool selected) override;
    juce::Component* refreshComponentForCell(int row, int column, bool selected,
                                             juce::Component* existing) override;

    void resized() override;

    // The file name shown for a view: its path, with ":Red", ":Green" or ":Blue" for a channel.
    static juce::String rowName(const MyViewport& viewport);

private:
    void applyAndClose();
    void close();

    int titleBarHeight;
    std::vector<juce::Component::SafePointer<MyViewport>> viewports;
    std::vector<bool> ticked;
    juce::TableListBox table;
    juce::ToggleButton checkAll {"Check All"};
    juce::TextButton okButton {"OK"};
    juce::TextButton cancelButton {"Cancel"};
};

// "Set Locked Views": modal, resizable, 800 x 600. show() creates it; it deletes itself when
// dismissed. Message thread only.
class LockListDialog : public juce::DialogWindow
{
public:
    LockListDialog(std::vector<MyViewport*> rows);

    // The dialog for the active viewport among all open ones (document order).
    static void show(MyViewport* active, const std::vector<MyViewport*>& documents);
    void closeButtonPressed() override;
};
