#include "ForegroundRepair.h"

#include <juce_gui_basics/juce_gui_basics.h>

void repairForeground(juce::Component& window)
{
    // The flag is read first: the focus query is a round trip to the server.
    if (juce::Process::isForegroundProcess())
        return;
    if (auto* peer = window.getPeer(); peer != nullptr && peer->isFocused())
        peer->grabFocus();
}
