// The menu bar of the main window, built from the menu layout and the commands.
#include "CommandIds.h"
#include "MainAppWindow.h"
#include "MainComponent.h"
#include "MenuLayout.h"
#include "RecentFileList.h"

namespace
{
// Appends each entry to `menu` in order and recurses into submenus. Command items take their text
// and enabled state from the command manager. A recentFiles entry expands into one item for each
// name the window returns, and stops at the first empty name, so the items never have a gap.
void addEntries(juce::PopupMenu& menu, const std::vector<MenuEntry>& entries,
                juce::ApplicationCommandManager* commands, const MainAppWindow& window)
{
    for (const auto& entry : entries)
        switch (entry.kind)
        {
        case MenuEntry::Kind::command:
            menu.addCommandItem(commands, entry.id);
            break;
        case MenuEntry::Kind::separator:
            menu.addSeparator();
            break;
        case MenuEntry::Kind::recentFiles:
            // The n-th recent file maps to command openRecentFirst + n - 1; for example, n = 3
            // runs command openRecentFirst + 2.
            for (int n = 1; n <= RecentFileList::maxEntries; ++n)
            {
                const juce::String name = window.getRecentFile(n);
                if (name.isEmpty())
                    break;
                menu.addCommandItem(commands, CommandIds::openRecentFirst + n - 1,
                                    MenuLayout::recentFileItemText(n, name));
            }
            break;
        case MenuEntry::Kind::submenu:
        {
            juce::PopupMenu submenu;
            addEntries(submenu, entry.children, commands, window);
            // Greyed like a command when nothing in it can run.
            menu.addSubMenu(entry.submenuName, submenu, submenu.containsAnyActiveItems());
            break;
        }
        }
}
} // namespace

// The position of each name in this list is the index that getMenuForIndex receives.
juce::StringArray MainComponent::getMenuBarNames()
{
    return MenuLayout::menuBarNames();
}

juce::PopupMenu MainComponent::getMenuForIndex(int index, const juce::String&)
{
    juce::PopupMenu menu;
    // The menu is rebuilt on each call, so the recent-file items follow the window's list as it
    // stands when the menu is asked for.
    addEntries(menu, MenuLayout::entries(index), &mainWindow.getCommandManager(), mainWindow);
    return menu;
}
