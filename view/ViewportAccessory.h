#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ImageView;

// Something a document viewport carries over its image: the thumbnail navigator and the
// magnifier. The viewport owns it, shows its component on top of the image and calls it on the
// events below; every hook but getComponent may be left as it is.
//
// Message thread only.
class ViewportAccessory
{
public:
    virtual ~ViewportAccessory() = default;

    virtual juce::Component& getComponent() = 0;
    // The viewport shows this view (null: the view is being detached).
    virtual void attachView(ImageView* /*view*/) {}
    // The viewport changed size; its inner area (without scroll bars) in viewport pixels.
    virtual void layoutIn(juce::Rectangle<int> /*area*/) {}
    // Every 100 ms, from the viewport's tick.
    virtual void tick() {}
    virtual void rotationChanged(int /*quarterTurns*/) {}

    // Thumbnail: the visible region in pixels of the current level, the margin offsets and the
    // level's scale; and, after the user clicked or dragged in it, where the viewport should
    // go (a point of the current level).
    virtual void visibleRegionChanged(juce::Rectangle<int> /*levelRegion*/,
                                      juce::Point<int> /*marginOffset*/, int /*levelScale*/)
    {
    }
    virtual bool takeJumpTarget(juce::Point<int>& /*levelPoint*/) { return false; }

    // Magnifier: the pointer in view pixels relative to the image origin, the factor, and
    // smoothing.
    virtual void pointerAt(juce::Point<int> /*imagePoint*/) {}
    virtual void setFactor(int /*factor*/) {}
    virtual void setSmooth(bool /*smooth*/) {}
};
