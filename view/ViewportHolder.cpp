/*
 * Lays out a viewport above an optional panel, owning both. setContent and setPanel each replace
 * one child and then re-run resized.
 */
#include "ViewportHolder.h"

#include "MyViewport.h"

ViewportHolder::ViewportHolder() = default;

ViewportHolder::~ViewportHolder()
{
    // The panel goes first, so onPanelRemoved still runs while the viewport exists.
    setPanel(nullptr);
    content.reset();
}

void ViewportHolder::setContent(std::unique_ptr<MyViewport> viewport)
{
    if (content)
        removeChildComponent(content.get());
    content = std::move(viewport);
    if (content)
        addAndMakeVisible(*content);
    // Re-laying here gives a new viewport its bounds at once, with or without a panel.
    resized();
}

void ViewportHolder::setPanel(std::unique_ptr<juce::Component> newPanel)
{
    if (panel)
    {
        if (onPanelRemoved)
            onPanelRemoved(*panel);
        removeChildComponent(panel.get());
    }
    panel = std::move(newPanel);
    if (panel)
        addAndMakeVisible(*panel);
    resized();
}

void ViewportHolder::resized()
{
    int contentHeight = getHeight();
    if (panel)
    {
        // The panel keeps its own height; the viewport takes the rest.
        const int panelHeight = juce::jmin(panel->getHeight(), getHeight());
        panel->setBounds(0, getHeight() - panelHeight, getWidth(), panelHeight);
        contentHeight -= panelHeight;
    }
    if (content)
        content->setBounds(0, 0, getWidth(), contentHeight);
}
