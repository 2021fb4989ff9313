/*
 * Fixed numeric identifiers of the application commands, grouped in blocks starting at 4096, 8192,
 * 12289, 16385, 20480, 24577 and 28672. The recent-file and raw-layer commands form first-to-last
 * ranges, and a command in such a range is told apart by its offset from the first id.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Identifiers of the application commands. They are stored nowhere, but toolbar layouts and
// key mappings refer to them, so the numbers never change.
namespace CommandIds
{
constexpr juce::CommandID openFile = 4096;
// A recent-file command's entry is its id minus openRecentFirst, plus 1, so 4099 is entry 3.
constexpr juce::CommandID openRecentFirst = 4097; // 4097..4101: recent-file entries 1..5
constexpr juce::CommandID openRecentLast = 4101;
// Some numbers between related ids, such as 4102, 4103 and 20486, are unused; a new command needs
// a number that no stored layout or mapping already names.
constexpr juce::CommandID closeFile = 4104;
constexpr juce::CommandID selectServerFile = 4105;
constexpr juce::CommandID exitApp = 4112;
constexpr juce::CommandID openSeparateRgb = 4113;
constexpr juce::CommandID fileProperties = 4128;
constexpr juce::CommandID splitRgb = 4129;
constexpr juce::CommandID rotateRight = 4130;
constexpr juce::CommandID rotateLeft = 4131;
constexpr juce::CommandID joystickMode = 4132;
constexpr juce::CommandID splitGray = 4133;
constexpr juce::CommandID closeChannels = 4134;
constexpr juce::CommandID zoomIn = 8192;
constexpr juce::CommandID zoomOut = 8193;
constexpr juce::CommandID viewThumbnail = 8194;
constexpr juce::CommandID viewFilmstrip = 8195;
constexpr juce::CommandID viewMagnifier = 8196;
constexpr juce::CommandID seamCarveThumbnail = 8964;
constexpr juce::CommandID copyToClipboard = 12289;
constexpr juce::CommandID slideAnnotations = 12290;
constexpr juce::CommandID rulerTool = 12291;
// The offset from rawLayerFirst is the stored level, so 16388 selects level 3.
constexpr juce::CommandID rawLayerFirst = 16385; // 16385..16393: stored levels 0..8
constexpr juce::CommandID rawLayerLast = 16393;
constexpr juce::CommandID windowedView = 20480;
constexpr juce::CommandID tabbedView = 20481;
constexpr juce::CommandID tileHorizontally = 20482;
constexpr juce::CommandID tileVertically = 20483;
constexpr juce::CommandID scrollLock = 20484;
constexpr juce::CommandID editAnnotations = 20485;
constexpr juce::CommandID markAnnotationsChanged = 20487;
constexpr juce::CommandID graphSelection = 20488;
constexpr juce::CommandID exportFile = 24577;
constexpr juce::CommandID advancedGraphing = 24580;
constexpr juce::CommandID labelTiles = 24581;
constexpr juce::CommandID smoothMagnified = 24582;
constexpr juce::CommandID viewPreferences = 24583;
constexpr juce::CommandID arrowTool = 24832;
constexpr juce::CommandID rectangleTool = 24833;
constexpr juce::CommandID ellipseTool = 24834;
constexpr juce::CommandID freehandTool = 24835;
constexpr juce::CommandID outputCropTool = 24836;
constexpr juce::CommandID adjustLevels = 28672;
} // namespace CommandIds
