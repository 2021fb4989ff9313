/*
 * Gives each tab button of the panel's tabbed component a close button, and shows the button only
 * on the current tab. update can be called again and again: it adds buttons only to tabs that have
 * none yet.
 */
#include "TabCloseButtons.h"

TabCloseButtons::TabCloseButtons(juce::MultiDocumentPanel& owner,
                                 std::function<void()> closeCallback)
    : panel(owner), onClose(std::move(closeCallback))
{
}

juce::TabbedComponent* TabCloseButtons::findTabs(juce::MultiDocumentPanel& panel)
{
    // Only the panel's direct children are searched, and the first TabbedComponent found is
    // returned.
    for (auto* child : panel.getChildren())
        if (auto* tabs = dynamic_cast<juce::TabbedComponent*>(child))
            return tabs;
    return nullptr;
}

void TabCloseButtons::update()
{
    auto* tabs = findTabs(panel);
    if (tabs == nullptr)
        return;
    auto& bar = tabs->getTabbedButtonBar();
    bool added = false;
    for (int i = 0; i < bar.getNumTabs(); ++i)
    {
        juce::TabBarButton* tab = bar.getTabButton(i);
        if (tab == nullptr)
            continue;
        // A tab that already has an extra component is left as it is, so repeated calls add
        // nothing to it. The new button passes to the tab.
        if (tab->getExtraComponent() == nullptr)
        {
            juce::Button* close =
                tab->getLookAndFeel().createDocumentWindowButton(juce::DocumentWindow::closeButton);
            close->setSize(buttonSize, buttonSize);
            close->setName("TabClose");
            close->setTitle("Close " + tab->getButtonText());
            close->setTooltip("Close this image");
            // Every button shares one callback that is given no tab index. This works because only
            // the current tab's button is visible and clickable.
            close->onClick = onClose;
            tab->setExtraComponent(close, juce::TabBarButton::afterText);
            added = true;
        }
        if (auto* close = tab->getExtraComponent())
            close->setVisible(i == bar.getCurrentTabIndex());
    }
    // The tabs are wider now.
    if (added)
        bar.resized();
}
