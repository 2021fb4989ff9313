#pragma once

#include "core/vx_image_container.h"

#include <juce_graphics/juce_graphics.h>

// A container's 8-bit colour or gray pixels as a 24-bit toolkit image (software, so its bytes
// can be read back). Invalid for an empty container or another pixel format.
juce::Image imageOfContainer(imageContainer* container);
