/*
 * Works out a command's enabled and ticked state from its table row and the current context. The
 * row's enable kind picks one condition from the context, which must hold together with the row's
 * ready flag, and its tick kind picks the tick condition. A value outside the switches reads as
 * false.
 */
#include "CommandStates.h"

namespace
{
bool enabledFor(CommandEnable enable, const CommandContext& c)
{
    switch (enable)
    {
    case CommandEnable::always:
        return true;
    case CommandEnable::viewWithImage:
        return c.viewHasImage;
    case CommandEnable::normalDocumentWithImage:
        return c.viewHasImage && c.normalDocument;
    case CommandEnable::anyImageView:
        return c.hasImageView;
    case CommandEnable::canZoomIn:
        return c.viewHasImage && c.canZoomIn;
    case CommandEnable::canZoomOut:
        return c.viewHasImage && c.canZoomOut;
    case CommandEnable::thumbnailToggle:
        return c.viewHasImage && c.thumbnailAvailable;
    case CommandEnable::magnifierToggle:
        return c.viewHasImage && c.magnifierAvailable;
    case CommandEnable::canSplitRgb:
        return c.canSplitRgb;
    case CommandEnable::canSplitGray:
        return c.canSplitGray;
    case CommandEnable::hasChannels:
        return c.hasChannels;
    case CommandEnable::anyDocument:
        return c.documentCount > 0;
    case CommandEnable::severalDocuments:
        return c.documentCount > 1;
    }
    return false;
}

bool tickedFor(CommandTick tick, juce::CommandID offset, const CommandContext& c)
{
    switch (tick)
    {
    case CommandTick::none:
        return false;
    case CommandTick::thumbnailShown:
        return c.thumbnailShown;
    case CommandTick::filmstripVisible:
        return c.filmstripVisible;
    case CommandTick::magnifierShown:
        return c.magnifierShown;
    case CommandTick::atRawLayer:
        // offset is the id minus the row's first id. Example: a row starting at 16385 ticks id
        // 16387 only when the view has an image at stored level 2.
        return c.viewHasImage && c.storedLevel == offset;
    case CommandTick::floatingLayout:
        return c.floatingLayout;
    case CommandTick::tabbedLayout:
        // The opposite of floatingLayout, so exactly one of the two layout entries is ticked.
        return !c.floatingLayout;
    case CommandTick::smoothZoom:
        return c.viewHasImage && c.smoothZoom;
    case CommandTick::cropToolSelected:
        return c.cropToolSelected;
    }
    return false;
}
} // namespace

CommandState commandState(const CommandRow& row, juce::CommandID id, const CommandContext& context)
{
    CommandState state;
    state.enabled = row.ready && enabledFor(row.enable, context);
    state.ticked = tickedFor(row.tick, id - row.id, context);
    return state;
}

bool canSplit(const SplitState& state, bool asGray)
{
    // With no channel views open, a colour image can be split either way. Once some exist, only a
    // split of the same kind as the first channel view is allowed: gray with gray, RGB with
    // non-gray.
    if (state.channelViews == 0)
        return state.colourImage;
    return state.firstChannelIsGray == asGray;
}
