/*
 * Holds the fixed layout of the menu bar: the names of its menus and, for each menu index, the
 * ordered MenuEntry values that the main component turns into popup menus. Entries carry only
 * command ids and structure, except for the recent-file items, whose text recentFileItemText
 * builds. The order of menuBarNames must match the index cases of entries, because the menu bar
 * pairs a name with the entries of the same index.
 */
#include "MenuLayout.h"

#include "CommandIds.h"

namespace
{
// A command entry has no submenu name and no children.
MenuEntry item(juce::CommandID id)
{
    return {MenuEntry::Kind::command, id, {}, {}};
}

// The id of a separator is 0 and is never read.
MenuEntry separator()
{
    return {MenuEntry::Kind::separator, 0, {}, {}};
}
} // namespace

juce::StringArray MenuLayout::menuBarNames()
{
    return {"File", "Edit", "View", "Image", "Windows"};
}

std::vector<MenuEntry> MenuLayout::entries(int index)
{
    namespace C = CommandIds;
    switch (index)
    {
    case 0:
        // The recentFiles entry is a placeholder between the separator and Exit; it is expanded
        // into items only when the menu is built.
        return {item(C::openFile),
                item(C::closeFile),
                item(C::openSeparateRgb),
                item(C::exportFile),
                item(C::fileProperties),
                separator(),
                {MenuEntry::Kind::recentFiles, 0, {}, {}},
                item(C::exitApp)};
    case 1:
        return {item(C::undoAnnotation), item(C::redoAnnotation), separator(),
                item(C::copyToClipboard)};
    case 2:
        return {item(C::zoomIn),          item(C::zoomOut),         separator(),
                item(C::viewThumbnail),   item(C::viewFilmstrip),   item(C::viewMagnifier),
                item(C::editAnnotations), item(C::smoothMagnified), item(C::viewPreferences)};
    case 3:
        return {{MenuEntry::Kind::submenu,
                 0,
                 "Split into channels",
                 {item(C::splitRgb), item(C::splitGray)}},
                item(C::closeChannels),
                item(C::advancedGraphing),
                item(C::adjustLevels)};
    case 4:
        return {item(C::windowedView),     item(C::tabbedView),     separator(),
                item(C::tileHorizontally), item(C::tileVertically), separator(),
                item(C::scrollLock)};
    // An unknown index gives an empty menu rather than failing.
    default:
        return {};
    }
}

juce::String MenuLayout::recentFileItemText(int n, const juce::String& entry)
{
    juce::String shown = entry;
    if (entry.startsWithIgnoreCase("http:") || entry.startsWithIgnoreCase("https:"))
    {
        const int slash = entry.indexOf(entry.startsWithIgnoreCase("https:") ? 8 : 7, "/");
        shown = slash >= 0 ? entry.substring(slash + 1) : juce::String();
    }
    return juce::String(n) + "\t " + shown;
}
