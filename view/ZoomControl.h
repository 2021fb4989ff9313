#pragma once

#include "ParamListener.h"
#include "ZoomSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class MyViewport;

// The zoom overlay of a viewport: a label with the nominal zoom over a vertical slider of the
// view's zoom steps. Follows the view's zoom as a ParamListener; a released slider drag snaps
// to a step and zooms the viewport there. Mouse events outside a drag go on to the viewport.
//
// Owned by its viewport; message thread only. setViewport(nullptr) before the view goes away.
class ZoomControl : public juce::Component, public ParamListener, private juce::Slider::Listener
{
public:
    static constexpr int width = 60;
    static constexpr int height = 240;

    ZoomControl();
    ~ZoomControl() override;

    void setViewport(MyViewport* viewport);
    ZoomSlider& getSlider() { return *slider; }
    juce::String getLabelText() const { return label->getText(); }

    // ParamListener
    void zoomChanged(double nominalPercent, double exactPercent) override;
    void rotationChanged(int) override {}
    void displayModeChanged(int, bool) override {}
    void filterAdded(ImageFilter*) override {}
    void filterRemoved(ImageFilter*) override {}
    void filterChanged(ImageFilter*) override {}

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;

private:
    void sliderValueChanged(juce::Slider* s) override;
    void sliderDragStarted(juce::Slider* s) override;
    void sliderDragEnded(juce::Slider* s) override;
    void showValue(double percent);

    std::unique_ptr<ZoomSlider> slider;
    std::unique_ptr<juce::Label> label;
    bool dragging = false;
    MyViewport* viewport = nullptr;
    ImageViewBase* listenedView = nullptr;
};
