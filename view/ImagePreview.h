#pragma once

#include "NavigatorRect.h"
#include "PreviewView.h"
#include "ViewportAccessory.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// The thumbnail navigator in a document viewport's top-right corner: the whole image, turned
// as the document is, with a green rectangle over the part the viewport shows. A click outside
// the rectangle centres it there, a drag inside moves it; the viewport follows on its next tick
// (takeJumpTarget).
//
// Use: the viewport owns it (setThumbnail) and calls attachView, layoutIn, tick,
// rotationChanged and visibleRegionChanged. Its picture shares the document's decode threads.
// Message thread only.
class ImagePreview : public juce::Component, public ViewportAccessory
{
public:
    static constexpr int maxSize = 160;

    ImagePreview();
    ~ImagePreview() override;

    juce::Component& getComponent() override { return *this; }
    void attachView(ImageView* view) override;
    void layoutIn(juce::Rectangle<int> area) override;
    void tick() override;
    void rotationChanged(int quarterTurns) override;
    void visibleRegionChanged(juce::Rectangle<int> levelRegion, juce::Point<int> marginOffset,
                              int levelScale) override;
    bool takeJumpTarget(juce::Point<int>& levelPoint) override;

    // The visible-area rectangle in thumbnail pixels (empty until a region arrived).
    juce::Rectangle<int> getDisplayRect() const { return displayRect; }
    PreviewView* getPreviewView() const { return previewView.get(); }

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    void sizeToPreview();
    void moveRectTo(juce::Point<int> topLeft);

    std::unique_ptr<PreviewView> previewView;
    NavigatorRect mapping;
    juce::Rectangle<int> region; // last received, in level pixels
    int levelScale = 1;
    juce::Rectangle<int> displayRect;
    juce::Rectangle<int> regionRect; // displayRect as the region put it, before any move
    bool jumped = false;
    bool dragging = false;
    juce::Point<int> grabOffset;
    juce::Rectangle<int> parentArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ImagePreview)
};
