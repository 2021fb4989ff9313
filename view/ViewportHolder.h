#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class MyViewport;

// A document window's content: the viewport, with an optional panel (the graph window) below
// it. Owns both. Message thread only.
class ViewportHolder : public juce::Component
{
public:
    ViewportHolder();
    ~ViewportHolder() override;

    void setContent(std::unique_ptr<MyViewport> viewport);
    MyViewport* getContent() const { return content.get(); }
    // Null removes the panel; `onPanelRemoved` runs first (it saves the panel's settings and
    // removes the view's graph line).
    void setPanel(std::unique_ptr<juce::Component> panel);
    juce::Component* getPanel() const { return panel.get(); }
    std::function<void(juce::Component& panel)> onPanelRemoved;

    void resized() override;

private:
    std::unique_ptr<MyViewport> content;
    std::unique_ptr<juce::Component> panel;
};
