#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <memory>

// Opens one of the toolkit's properties files (application settings, per-image view state)
// with our own reading: the toolkit's object keeps the file's format, its saving and its
// interface, but its parser never sees the file.
//
// A file that cannot be read (no regular file, too large, not such a document, refused by
// the XML reader) is set aside under a ".bak" name beside it and the properties start empty,
// so every key takes its default; a file from which single unsafe values were dropped is kept
// as a ".bak" copy and the rest is used. Either way one line goes to stderr.
//
// Message thread (or any one thread that owns the result).
namespace SafePropertiesFile
{
std::unique_ptr<juce::PropertiesFile> open(const juce::File& file,
                                           const juce::PropertiesFile::Options& options);
} // namespace SafePropertiesFile
