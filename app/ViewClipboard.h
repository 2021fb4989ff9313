#pragma once

#include "ClipboardOwner.h"

class MyViewport;

// "Copy to Clipboard": the visible part of the viewport's view, rendered as it is shown
// (decoding what is not decoded yet), offered as "image/png" and "image/bmp".
namespace ViewClipboard
{
// False, with the reason in `error`, when the picture could not be made or the clipboard not
// taken.
bool copy(MyViewport& viewport, ClipboardOwner& clipboard, juce::String& error);
} // namespace ViewClipboard
