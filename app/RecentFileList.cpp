/*
 * The list is kept in a StringArray with the oldest entry at index 0, while the settings keys and
 * getRecentFile count from 1. load passes every stored value through addRecentFile, so empty and
 * duplicate values are skipped.
 */
#include "RecentFileList.h"

void RecentFileList::addRecentFile(const juce::String& name)
{
    if (name.isEmpty() || entries.contains(name))
        return;
    entries.add(name);
    if (entries.size() > maxEntries)
        entries.remove(0);
}

juce::String RecentFileList::getRecentFile(int index) const
{
    if (index < 1 || index > entries.size())
        return {};
    return entries[index - 1];
}

void RecentFileList::load(const juce::PropertySet& settings)
{
    for (int i = 1; i <= maxEntries; ++i)
        addRecentFile(settings.getValue(keyFor(i)));
}

void RecentFileList::save(juce::PropertySet& settings) const
{
    for (int i = 0; i < entries.size(); ++i)
        settings.setValue(keyFor(i + 1), entries[i]);
}
