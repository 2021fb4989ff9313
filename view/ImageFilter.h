#pragma once

#include "core/vx_image_container.h"
#include "core/vx_ptr.h"
#include "core/vx_refcount.h"
#include "core/vx_stream.h"

#include <juce_core/juce_core.h>

class ParamListenerHandler;
class vx_tile_layer;

// A per-tile image filter kept in a view's ordered filter list and run on every tile the view
// renders (the levels adjustment is the one implementation). The view binds it to the image
// (attach), passes display-mode and level changes on, and runs apply on its scratch container,
// which holds the tile in the tile's own pixel format.
//
// Message thread only. Counted: the views holding it in their lists keep it alive.
class ImageFilter : public vx_refcount
{
public:
    virtual juce::String getName() const = 0;
    // 36 characters in the form of a GUID, upper-case hex; the key of its saved state.
    virtual juce::String getId() const = 0;
    virtual bool attach(ImageSize imageSize, ImageSize tileSize, int pixelFormat) = 0;
    virtual void reserved() {}
    virtual void reset() = 0;
    // Larger priorities come first in a view's list.
    virtual int getPriority() const = 0;
    virtual int getPixelFormat() const = 0;
    virtual int getDisplayMode() const = 0;
    virtual void setLevel(const vx_ptr<vx_tile_layer>& level) = 0;
    virtual void setDisplayMode(int mode) = 0;
    // Filters the container's pixels in place.
    virtual bool apply(imageContainer* container, int column, int row) = 0;
    // Shows the settings dialog modally; true when it was confirmed.
    virtual bool runDialog(ParamListenerHandler* owner) = 0;
    virtual bool writeState(vx_stream* stream) = 0;
    virtual bool readState(vx_stream* stream) = 0;
};
