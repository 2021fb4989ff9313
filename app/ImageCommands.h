#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ImageView;
class MyViewport;
class ViewportHolder;
struct AppSettings;

// The "Image" commands that work on one document: the levels adjustment and the docked graph.
// Message thread only.
namespace ImageCommands
{
// Lets stored view states recreate the levels filter.
void registerFilters();

// "Adjust Image Levels": the view's levels filter (made and added when it has none) runs its
// dialog; when confirmed its state is kept with the view for the per-image settings file.
// A filter made for this dialog is taken off again when the dialog is cancelled.
void adjustLevels(ImageView& view);

// "Advanced graphing": opens the graph under the document's viewport for the row in the middle
// of the visible part of the image, or closes it (saving its state) when it is open.
void toggleGraph(ViewportHolder& holder, AppSettings& settings);
bool hasGraph(const ViewportHolder& holder);
// Closes the document's graph, saving its state, before the view goes.
void closeGraph(ViewportHolder& holder);
// The hidden selection command: the view's edited graph line re-targets the graph.
void handGraphSelection(ViewportHolder& holder);

// The visible part of the image in a viewport, in full-resolution pixels.
juce::Rectangle<int> visibleImageRect(const MyViewport& viewport);
} // namespace ImageCommands
