#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

// Close buttons on the document tabs. The toolkit's panel builds its tabbed component and tab
// buttons itself, so each tab button is given a 16 x 16 close button (the look-and-feel's
// document-window close button) as its extra component; the toolkit then widens the tab by
// 16 pixels and places the button at its right end. Only the current tab shows its button.
//
// update() after anything that may have made, removed or switched tabs; it is cheap when
// nothing changed. The buttons belong to their tab buttons. Message thread only.
class TabCloseButtons
{
public:
    static constexpr int buttonSize = 16;

    // `onClose` runs when a close button is clicked (the current tab's document is to close).
    TabCloseButtons(juce::MultiDocumentPanel& panel, std::function<void()> onClose);

    void update();

    // The tabbed component of the panel in tabbed mode, or null.
    static juce::TabbedComponent* findTabs(juce::MultiDocumentPanel& panel);

private:
    juce::MultiDocumentPanel& panel;
    std::function<void()> onClose;
};
