#pragma once

#include <cstdint>
#include <juce_data_structures/juce_data_structures.h>
#include <memory>

// Where and how the viewer keeps its two kinds of properties file.
//
// Both live in "Velaxis" inside the user's application-data folder (~/.config on Linux), in
// the toolkit's XML form, written 250 ms after the last change and again when closed. The
// toolkit's own default location on Linux would be ~/Velaxis, so the files are always given
// explicitly. Pure functions plus file factories; the files themselves belong to the caller
// and are used on the message thread.
namespace SettingsFiles
{
// "Velaxis" in the user's application-data folder.
juce::File settingsFolder();

// Name "Pyravue", suffix ".xml", folder "Velaxis", XML storage, 250 ms save delay.
juce::PropertiesFile::Options propertiesOptions();

// settingsFolder()/Pyravue.xml
juce::File applicationSettingsFile();

// Opens (or prepares, when missing) the application settings; a file that cannot be read is
// set aside and every key takes its default (SafePropertiesFile).
std::unique_ptr<juce::PropertiesFile> openApplicationSettings();

// The per-image view-state naming rule, kept with the view (ViewStateFile): the 64-bit hash of
// the upper-cased full name, and the file name "hex hash + channel suffix + .xml".
std::uint64_t imageNameHash(const juce::String& fullName);
juce::String viewStateFileName(const juce::String& fullName, int displayMode);
} // namespace SettingsFiles
