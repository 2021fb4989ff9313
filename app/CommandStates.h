#pragma once

#include "CommandTable.h"

// What the enabled and ticked states of the commands depend on: a snapshot of the document
// area taken when the command manager asks. Plain value type.
struct CommandContext
{
    bool hasImageView = false;   // the current viewport has a view
    bool viewHasImage = false;   // ... with an image loaded
    bool normalDocument = false; // ... and it is not a channel view
    bool canZoomIn = false;
    bool canZoomOut = false;
    bool thumbnailAvailable = false;
    bool thumbnailShown = false;
    bool magnifierAvailable = false;
    bool magnifierShown = false;
    bool smoothZoom = false;
    bool cropToolSelected = false;
    bool canSplitRgb = false;
    bool canSplitGray = false;
    bool hasChannels = false;
    bool filmstripVisible = false;
    bool floatingLayout = false;
    int documentCount = 0;
    // The stored level the current view shows (0 = full resolution), -1 for none.
    int storedLevel = -1;
};

struct CommandState
{
    bool enabled = false;
    bool ticked = false;
};

// The state of command `id` of `row`. A row that is not ready is never enabled.
CommandState commandState(const CommandRow& row, juce::CommandID id, const CommandContext& context);

// Split states of the document to split (the current one, or the parent of a current channel
// view): a colour image not split yet may be split either way; once split, only the way its
// first channel view was made stays on.
struct SplitState
{
    bool colourImage = false; // display mode 3 or 6
    int channelViews = 0;
    bool firstChannelIsGray = false;
};
bool canSplit(const SplitState& state, bool asGray);
