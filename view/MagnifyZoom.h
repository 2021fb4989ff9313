#pragma once

#include "ImageViewBase.h"
#include "MagnifierPlacement.h"
#include "ParamListener.h"
#include "ViewportAccessory.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// The magnifier: a small window in a document viewport showing the neighbourhood of the pointer
// two, three or four times larger, from a finer level where the slide has one (real detail, not
// stretched pixels) and otherwise from the document's own pixels with a cubic resize. It
// follows the document view's rotation, display mode, filters and zoom as its listener, can be
// dragged anywhere it stays grabbable, and offers "200%", "300%" and "400%" on a right click.
//
// Its view is a chain of its own on the document's decode threads, asking for tiles as the
// magnifier kind; painting never waits for a tile: what is missing is asked for and the picture
// is completed on later ticks.
//
// Use: the viewport owns it (setMagnifier) and calls attachView, layoutIn, pointerAt, tick,
// setFactor and setSmooth. Message thread only.
class MagnifyZoom : public juce::Component, public ViewportAccessory, public ParamListener
{
public:
    static constexpr int defaultWidth = 160;
    static constexpr int defaultHeight = 128;

    MagnifyZoom();
    ~MagnifyZoom() override;

    juce::Component& getComponent() override { return *this; }
    void attachView(ImageView* view) override;
    void layoutIn(juce::Rectangle<int> area) override;
    void tick() override;
    void pointerAt(juce::Point<int> imagePoint) override;
    void setFactor(int factor) override;
    void setSmooth(bool smooth) override;

    // ParamListener (rotationChanged also serves the viewport).
    void rotationChanged(int quarterTurns) override;
    void displayModeChanged(int mode, bool channelAsGray) override;
    void zoomChanged(double nominalPercent, double exactPercent) override;
    void filterAdded(ImageFilter* filter) override;
    void filterRemoved(ImageFilter* filter) override;
    void filterChanged(ImageFilter* filter) override;

    int getFactor() const { return factor; }
    juce::Point<int> getCentre() const { return centre; }
    bool isIncomplete() const { return incomplete; }
    // The magnifier's own view (null without a document), for tests.
    ImageViewBase* getMagView() const { return magView.get(); }
    // The level shown: finer than the document's by this many levels (0: its own pixels).
    int finerLevels() const;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    void detach();
    void selectLevel();
    void passToParent(const juce::MouseEvent& e);
    void showFactorMenu();
    void chooseFactor(int chosen);
    // Renders the document's neighbourhood into outputImage; false when nothing can be drawn.
    bool render();

    bool incomplete = false;
    std::unique_ptr<ImageViewBase> magView;
    vx_ptr<vx_tile_layer> chain;
    juce::Image scratchImage;
    juce::Image outputImage;
    int factor = 2;
    juce::Point<int> saved {MagnifierPlacement::never, MagnifierPlacement::never};
    juce::Point<int> centre {-120, -120};
    ImageView* sourceView = nullptr;
    bool dragging = false;
    juce::Point<int> dragStart;
    juce::Rectangle<int> area;
    juce::Rectangle<int> lastRendered; // in the magnifier view's pixels

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MagnifyZoom)
};
