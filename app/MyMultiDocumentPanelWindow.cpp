/*
 * Implements the frame of one floating document. Minimising saves the frame's bounds and the
 * content viewport's scroll position, then shrinks the frame to a strip at the bottom of its
 * parent area, placed after the sibling strips. restoreFromStrip reverses that using the saved
 * values. The `minimised` flag is the state that both title-bar buttons and restoreFromStrip test.
 * Maximising restores the frame first, then asks the MainComponent panel to leave floating layout,
 * or falls back to the base behaviour.
 */
#include "MyMultiDocumentPanelWindow.h"

#include "MainComponent.h"
#include "MyViewport.h"
#include "ViewportHolder.h"

namespace
{
const juce::Colour lightBlue(173, 216, 230);
} // namespace

MyMultiDocumentPanelWindow::MyMultiDocumentPanelWindow() : juce::MultiDocumentPanelWindow(lightBlue)
{
    // Calling activeWindowStatusChanged here enables the buttons from the start, before any change
    // of the active window.
    setTitleBarButtonsRequired(allButtons, false);
    activeWindowStatusChanged();
}

void MyMultiDocumentPanelWindow::activeWindowStatusChanged()
{
    // The base handler runs first; the loop then enables every button that exists, whatever state
    // the base left it in.
    juce::MultiDocumentPanelWindow::activeWindowStatusChanged();
    for (auto* button : {getMinimiseButton(), getMaximiseButton(), getCloseButton()})
        if (button != nullptr)
            button->setEnabled(true);
}

// For example, with area height 600, frame height 24 and other right edges {128, 256}, the strip
// is (256, 576, 128, 24). Because the strip goes after the right-most edge, a gap left by a
// restored strip is not refilled.
juce::Rectangle<int> MyMultiDocumentPanelWindow::stripBounds(int areaHeight, int frameHeight,
                                                             const std::vector<int>& otherRights)
{
    int x = 0;
    for (const int right : otherRights)
        x = std::max(x, right);
    return {x, areaHeight - frameHeight, minimisedWidth, frameHeight};
}

juce::Viewport* MyMultiDocumentPanelWindow::contentViewport() const
{
    // Content that is not a ViewportHolder gives null, so no scroll position is saved or restored
    // for it.
    auto* holder = dynamic_cast<ViewportHolder*>(getContentComponent());
    return holder != nullptr ? holder->getContent() : nullptr;
}

void MyMultiDocumentPanelWindow::restoreFromStrip()
{
    // Only a minimised frame has bounds saved that are worth restoring.
    if (!minimised)
        return;
    minimised = false;
    setBounds(savedBounds);
    if (auto* viewport = contentViewport())
        viewport->setViewPosition(savedViewPosition);
}

void MyMultiDocumentPanelWindow::minimiseButtonPressed()
{
    // Pressing minimise on a strip toggles it back.
    if (minimised)
    {
        restoreFromStrip();
        return;
    }
    auto* area = getParentComponent();
    // Without a parent area there is nowhere to put a strip, so the frame is left unchanged.
    if (area == nullptr)
        return;
    // The scroll position and bounds are saved before setBounds changes them.
    if (auto* viewport = contentViewport())
        savedViewPosition = viewport->getViewPosition();
    savedBounds = getBounds();
    std::vector<int> rights;
    for (auto* child : area->getChildren())
        if (auto* other = dynamic_cast<MyMultiDocumentPanelWindow*>(child);
            other != nullptr && other != this && other->minimised)
            rights.push_back(other->getRight());
    // The frame's top and bottom borders plus 2 pixels, so the strip shows the frame but none of
    // the content.
    const int frameHeight = getContentComponentBorder().getTopAndBottom() + 2;
    setBounds(stripBounds(area->getHeight(), frameHeight, rights));
    minimised = true;

    // The next document (the first after the last) becomes the active one.
    if (auto* panel = findParentComponentOfClass<juce::MultiDocumentPanel>())
    {
        const int count = panel->getNumDocuments();
        for (int i = 0; i < count; ++i)
            if (panel->getDocument(i) == getContentComponent())
            {
                // For example, with 3 documents and this one at index 2, index (2 + 1) % 3 = 0
                // becomes active. A lone document stays as it is.
                if (count > 1)
                    panel->setActiveDocument(panel->getDocument((i + 1) % count));
                break;
            }
    }
}

void MyMultiDocumentPanelWindow::maximiseButtonPressed()
{
    // The saved bounds are restored before the layout changes, so the frame does not stay
    // strip-sized.
    restoreFromStrip();
    if (auto* main =
            dynamic_cast<MainComponent*>(findParentComponentOfClass<juce::MultiDocumentPanel>()))
        main->setFloatingLayout(false);
    else
        juce::MultiDocumentPanelWindow::maximiseButtonPressed();
}
