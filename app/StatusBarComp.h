#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The status bar under the document area (component name "StatusBar"). Its readout fields are
// filled by the active viewport; until documents exist it stays blank. Message thread only;
// owned by the main window's content component.
class StatusBarComp : public juce::Component
{
public:
    StatusBarComp();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StatusBarComp)
};
