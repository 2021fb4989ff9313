#pragma once

#include <juce_core/juce_core.h>

// Turning a launch's arguments into the command line handed to the running viewer and back
// into file names to open.
//
// A second launch may start in another folder than the running viewer, so relative names are
// made absolute where the launch happened, before the hand-over. Pure functions.
namespace CommandLineNames
{
// Full path of a name relative to baseFolder; absolute paths and URLs ("scheme://...") stay.
juce::String resolveName(const juce::String& name, const juce::File& baseFolder);

// Joins names into one command line for splitCommandLine: a name holding a blank or a tab is
// put in double quotes.
juce::String joinCommandLine(const juce::StringArray& names);

// splitCommandLine, then resolveName on each name.
juce::StringArray namesToOpen(const juce::String& commandLine, const juce::File& baseFolder);
} // namespace CommandLineNames
