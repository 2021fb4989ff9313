#pragma once

namespace juce
{
class Component;
}

// The toolkit keeps one flag for "this application has the keyboard focus", cleared by the
// focus-out of any of its windows and set by a focus-in. A closing pop-up menu's focus-out can
// be handled after the main window's focus-in, leaving the flag clear while the main window has
// the focus; every menu then closes itself within milliseconds of opening and the next click on
// the menu bar seems lost. Called from a short timer: when the window has the focus but the
// flag says otherwise, the window takes the focus again, which sets the flag.
void repairForeground(juce::Component& window);
