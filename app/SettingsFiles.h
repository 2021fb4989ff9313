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

// Opens (or prepares, when missing or unreadable) the application settings.
std::unique_ptr<juce::PropertiesFile> openApplicationSettings();

// Hash of the full name of an image: 0, then hash * 101 + code point for each code point of
// the upper-cased name, modulo 2^64. Upper-casing covers a-z only, so that the name of a
// stored state never depends on the user's locale.
std::uint64_t imageNameHash(const juce::String& fullName);

// "_red", "_green", "_blue" for the channel display modes 0/7, 1/8, 2/9; empty otherwise.
juce::String channelSuffix(int displayMode);

// Lower-case hex hash without leading zeros + channel suffix + ".xml".
juce::String viewStateFileName(const juce::String& fullName, int displayMode);

// Opens the view-state file of one image in one display mode.
std::unique_ptr<juce::PropertiesFile> openViewStateFile(const juce::String& fullName,
                                                        int displayMode);
} // namespace SettingsFiles
