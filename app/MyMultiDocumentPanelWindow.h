#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

// The frame of one document in floating-window mode: light blue, with minimise, maximise and
// close buttons on the right. Minimising shrinks the frame to a 128-pixel strip of its title
// bar at the bottom of the document area, right of the strips already there, and activates the
// next document; minimising again (or maximising) brings back its bounds and scroll position.
// Maximising switches the area to tabs.
//
// Created by the document area (MainComponent::createNewDocumentWindow), which owns it as a
// child; its content is the document's ViewportHolder, not owned. Message thread only.
class MyMultiDocumentPanelWindow : public juce::MultiDocumentPanelWindow
{
public:
    static constexpr int minimisedWidth = 128;

    MyMultiDocumentPanelWindow();

    bool isMinimisedStrip() const { return minimised; }
    // Brings a minimised frame back to its saved bounds and scroll position.
    void restoreFromStrip();

    void minimiseButtonPressed() override;
    void maximiseButtonPressed() override;
    // The title-bar buttons answer the first click even on a window that is not the active
    // one (a minimised strip never is).
    void activeWindowStatusChanged() override;

    // Where a minimised strip goes: at the bottom of an area `areaHeight` high, right of the
    // right-most strip already there (at 0 without one).
    static juce::Rectangle<int> stripBounds(int areaHeight, int frameHeight,
                                            const std::vector<int>& otherStripRightEdges);

private:
    juce::Viewport* contentViewport() const;

    juce::Point<int> savedViewPosition;
    juce::Rectangle<int> savedBounds;
    bool minimised = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MyMultiDocumentPanelWindow)
};
