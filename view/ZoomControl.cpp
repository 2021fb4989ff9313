/*
 * Keeps a zoom slider and its label in step with a viewport's image view, and zooms the viewport
 * when a slider drag ends. As a ParamListener of the view, zoomChanged rebuilds the slider's steps
 * when the view's steps differ and shows the new zoom. During a drag only the label follows the
 * track. On release the value snaps to a step, the viewport zooms there, and the control shows the
 * zoom the view actually reports. Mouse events on the control are forwarded to the viewport in its
 * own coordinates.
 */
#include "ZoomControl.h"

#include "MyViewport.h"

ZoomControl::ZoomControl()
    : slider(std::make_unique<ZoomSlider>()), label(std::make_unique<juce::Label>())
{
    setSize(width, height);
    label->setJustificationType(juce::Justification::centred);
    // Drawn over the slide: dark text on a light plate stays readable on any tissue.
    label->setColour(juce::Label::textColourId, juce::Colours::black);
    label->setColour(juce::Label::backgroundColourId, juce::Colours::white.withAlpha(0.7f));
    // Clicks pass through the label to this component, which forwards them.
    label->setInterceptsMouseClicks(false, false);
    addAndMakeVisible(*label);
    label->setBounds(0, 0, 60, 20);
    addAndMakeVisible(*slider);
    slider->setBounds(20, 20, 15, 220);
    slider->addListener(this);
}

ZoomControl::~ZoomControl()
{
    // Detaches from the view before the slider is torn down, so the view holds no dangling
    // listener.
    setViewport(nullptr);
    slider->removeListener(this);
}

void ZoomControl::setViewport(MyViewport* newViewport)
{
    // The old view is released before the new viewport is read, so one control listens to at most
    // one view.
    if (listenedView)
        listenedView->removeListener(this);
    listenedView = nullptr;
    viewport = newViewport;
    ImageView* view = viewport ? viewport->getImageView() : nullptr;
    slider->setView(view);
    if (!view)
        return;
    // Steps are rebuilt before showValue, so the value lands inside the new range.
    slider->rebuildSteps();
    listenedView = view;
    view->addListener(this);
    showValue(view->nominalZoom());
}

void ZoomControl::zoomChanged(double nominalPercent, double)
{
    // Steps change only when the view's zoom steps do, e.g. after a level count change.
    if (listenedView && slider->getSteps() != listenedView->zoomSteps())
        slider->rebuildSteps();
    showValue(nominalPercent);
}

void ZoomControl::showValue(double percent)
{
    // No notification, so a programmatic value does not reach the viewport or the drag label path.
    slider->setValue(percent, juce::dontSendNotification);
    label->setText(ZoomSlider::formatZoom(percent), juce::dontSendNotification);
}

void ZoomControl::sliderValueChanged(juce::Slider*)
{
    // Changes outside a drag come from showValue, which already set the label.
    if (!dragging)
        return;
    label->setText(ZoomSlider::formatZoom(slider->getValue()), juce::dontSendNotification);
}

void ZoomControl::sliderDragStarted(juce::Slider*)
{
    dragging = true;
}

void ZoomControl::sliderDragEnded(juce::Slider*)
{
    dragging = false;
    // The one-argument overload snaps unconditionally to the nearest step.
    const double value = slider->snapValue(slider->getValue());
    if (viewport)
        viewport->zoomTo(value, true);
    if (listenedView)
        showValue(listenedView->nominalZoom());
}

void ZoomControl::mouseDown(const juce::MouseEvent& e)
{
    if (viewport)
        viewport->mouseDown(e.getEventRelativeTo(viewport));
}

void ZoomControl::mouseDrag(const juce::MouseEvent& e)
{
    if (viewport)
        viewport->mouseDrag(e.getEventRelativeTo(viewport));
}

void ZoomControl::mouseUp(const juce::MouseEvent& e)
{
    if (viewport)
        viewport->mouseUp(e.getEventRelativeTo(viewport));
}

void ZoomControl::mouseMove(const juce::MouseEvent& e)
{
    if (viewport)
        viewport->mouseMove(e.getEventRelativeTo(viewport));
}
