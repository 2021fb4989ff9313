#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

// What the menu bar holds: its menus and, in each, the command items in order. The items take
// their names and states from the commands; only the recent-file items have texts of their
// own. Pure data; safe from any thread.
struct MenuEntry
{
    enum class Kind
    {
        command,
        separator,
        recentFiles, // one item per recent-file entry
        submenu
    };
    Kind kind = Kind::command;
    juce::CommandID id = 0;
    juce::String submenuName;
    std::vector<MenuEntry> children;
};

namespace MenuLayout
{
// "File", "Edit", "View", "Image", "Windows".
juce::StringArray menuBarNames();
// The entries of menu `index` (empty for an unknown index).
std::vector<MenuEntry> entries(int index);
// The text of recent-file item n (from 1): "n", a tab and a space, then the entry; of an
// "http:" entry only the part after the first "/" from character 7 on.
juce::String recentFileItemText(int n, const juce::String& entry);
} // namespace MenuLayout
