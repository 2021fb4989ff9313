#pragma once

#include "core/display_modes.h"
#include "core/vx_image_container.h"

#include <juce_graphics/juce_graphics.h>

// What a display picture is built for: the view's zoom, smoothing, rotation and display mode.
struct DisplayParams
{
    int zoomPercent = 100;
    bool smooth = true;
    int rotation = 0;
    int mode = 3;
    bool channelAsGray = false;
};

// Turns a decoded tile into the picture paint draws: a 24-bit image in the toolkit's native
// byte order, turned by the rotation, scaled by zoom / 100 (bilinear at or below 100 % or when
// smoothing, else nearest neighbour), 8-bit gray spread over three channels, 16-bit samples
// mapped linearly to 8 bits, and the channel of a channel display mode isolated.
//
// `border` pixels on every side of the source feed the interpolation but are not shown (the
// bordered copy of a full-resolution tile). `image` is reused when it already has the target
// size. Message thread only (shared scratch rows); false, leaving `image` null, for a source
// format it cannot show or an empty result.
bool buildDisplayImage(imageContainer* source, int border, const DisplayParams& params,
                       juce::Image& image);

// Keeps one channel of a packed 24-bit picture (0 red, 1 green, 2 blue in meaning), copying it
// into the others (asGray) or zeroing them.
void isolateChannel(juce::Image& image, int channel, bool asGray);
