#pragma once

#include <cstdint>
#include <juce_data_structures/juce_data_structures.h>
#include <memory>

// The per-image view-state file: one properties file per image and channel display mode in
// "Velaxis" under the user's application-data folder, XML, saved 250 ms after a change. Named
// by the 64-bit hash of the upper-cased full name (hash = hash × 101 + code point, from 0) in
// lower-case hex, the channel suffix and ".xml". Pure functions and a factory; the file
// belongs to the caller (the viewport) and is used on the message thread.
namespace ViewStateFile
{
std::uint64_t nameHash(const juce::String& fullName);
juce::String fileName(const juce::String& fullName, int displayMode);
juce::File folder();
juce::File fileFor(const juce::String& fullName, int displayMode);
// Opens the file (creating nothing until it is saved); one that cannot be read is set aside
// and the state starts from its defaults (SafePropertiesFile).
std::unique_ptr<juce::PropertiesFile> open(const juce::String& fullName, int displayMode);
} // namespace ViewStateFile
