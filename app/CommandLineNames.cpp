/*
 * Converts launch arguments to and from one command line. joinCommandLine quotes names holding
 * blanks so splitCommandLine keeps them whole, and namesToOpen splits the line and makes each
 * relative name absolute against the launch folder.
 */
#include "CommandLineNames.h"

#include "CommandLineSplitter.h"

namespace CommandLineNames
{
juce::String resolveName(const juce::String& name, const juce::File& baseFolder)
{
    // Empty names are returned as they are.
    if (name.isEmpty() || juce::File::isAbsolutePath(name) || name.contains("://"))
        return name;
    return baseFolder.getChildFile(name).getFullPathName();
}

juce::String joinCommandLine(const juce::StringArray& names)
{
    juce::StringArray parts;
    for (const auto& name : names)
        parts.add(name.containsAnyOf(" \t") ? name.quoted('"') : name);
    return parts.joinIntoString(" ");
}

juce::StringArray namesToOpen(const juce::String& commandLine, const juce::File& baseFolder)
{
    juce::StringArray names;
    for (const auto& name : splitCommandLine(commandLine))
        names.add(resolveName(name, baseFolder));
    return names;
}
} // namespace CommandLineNames
