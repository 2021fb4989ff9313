#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The recently opened files (paths or image-server URLs), oldest first, at most five.
//
// Stored in the application settings as "MRU1" (the oldest) to "MRU5". Saving writes only as
// many keys as there are entries; keys past the list's length keep whatever they held.
// Not thread-safe: the main window uses it on the message thread.
class RecentFileList
{
public:
    static constexpr int maxEntries = 5;

    // Ignores an empty name and one already listed (that entry keeps its place); otherwise
    // appends it and drops the oldest entry when the list grows past maxEntries.
    void addRecentFile(const juce::String& name);

    // The entry at a position counted from 1 (the oldest), or an empty string.
    juce::String getRecentFile(int index) const;

    int size() const { return entries.size(); }
    const juce::StringArray& getEntries() const { return entries; }

    // Reads "MRU1" to "MRU5" in order through addRecentFile.
    void load(const juce::PropertySet& settings);

    // Writes entry n under "MRU" + n.
    void save(juce::PropertySet& settings) const;

    static juce::String keyFor(int index) { return "MRU" + juce::String(index); }

private:
    juce::StringArray entries;
};
