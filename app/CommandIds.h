#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Identifiers of the application commands. They are stored nowhere, but toolbar layouts and
// key mappings refer to them, so the numbers never change.
namespace CommandIds
{
constexpr juce::CommandID openFile = 4096;
constexpr juce::CommandID openRecentFirst = 4097; // 4097..4101: recent-file entries 1..5
constexpr juce::CommandID openRecentLast = 4101;
constexpr juce::CommandID closeFile = 4104;
constexpr juce::CommandID exitApp = 4112;
constexpr juce::CommandID rotateRight = 4130;
constexpr juce::CommandID rotateLeft = 4131;
constexpr juce::CommandID joystickMode = 4132;
constexpr juce::CommandID zoomIn = 8192;
constexpr juce::CommandID zoomOut = 8193;
constexpr juce::CommandID rawLayerFirst = 16385; // 16385..16393: stored levels 0..8
constexpr juce::CommandID rawLayerLast = 16393;
constexpr juce::CommandID exportFile = 24577; // also invoked once a crop rectangle is drawn
} // namespace CommandIds
