#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A component that tells the UI trace what it shows beyond its name and title (the status
// bar's fields, a table's rows). Message thread only.
class TraceDescribed
{
public:
    virtual ~TraceDescribed() = default;
    virtual juce::String describeForTrace() const = 0;
};

// The window tree for the GUI tests. When the environment variable CORVANE_TRACE_UI names a
// file, snapshot() (called every 100 ms by the main window) writes every visible component of
// every window on the desktop, pop-up menus and dialogs included, one JSON object a line:
//     {"window": n, "depth": d, "class": "...", "name": "...", "title": "...", "text": "...",
//      "tip": "...", "enabled": 0/1, "ticked": 0/1, "x": .., "y": .., "w": .., "h": ..}
// with screen bounds; "title" is the accessible title (a menu item's text, a button's text),
// "text" what a TraceDescribed component (or a label) shows, "tip" its tooltip. The file is
// replaced whole, and only when the tree changed, so a reader never sees half a snapshot. Disabled,
// snapshot() is one test of a cached flag. Message thread only.
namespace UiTrace
{
bool enabled();
void snapshot();
// The lines snapshot() would write (for tests).
juce::String describeDesktop();
} // namespace UiTrace
