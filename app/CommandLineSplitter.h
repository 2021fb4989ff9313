#pragma once

#include <juce_core/juce_core.h>

// Splits a command line held as one string into file names.
//
// The rules are those of the viewer's original platform: blanks and tabs separate names,
// double quotes group a name that holds blanks and are dropped, and backslashes stay in the
// names (they are path separators there), so a backslash only protects a following quote.
// Pure function; safe on any thread.
juce::StringArray splitCommandLine(const juce::String& commandLine);
