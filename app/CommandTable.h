#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// When a command may run, judged from the state of the document area (CommandStates).
enum class CommandEnable
{
    always,
    viewWithImage,           // the current viewport's view has an image loaded
    normalDocumentWithImage, // the same, and the document is not a channel view
    anyImageView,            // the current viewport has a view, loaded or not
    canZoomIn,
    canZoomOut,
    thumbnailToggle, // view with image and a thumbnail navigator to show
    magnifierToggle, // view with image and a magnifier to show
    canSplitRgb,
    canSplitGray,
    hasChannels, // the current viewport has channel views or is one
    anyDocument,
    severalDocuments
};

// What a command's tick mark shows.
enum class CommandTick
{
    none,
    thumbnailShown,
    filmstripVisible,
    magnifierShown,
    atRawLayer, // the current view shows the stored level of the command
    floatingLayout,
    tabbedLayout,
    smoothZoom,
    cropToolSelected
};

// One row of the command table; a row with `count` > 1 stands for a range of identifiers
// (recent files, raw layers) that share its texts.
struct CommandRow
{
    juce::CommandID id;
    int count;
    const char* name;
    const char* description;
    const char* category;
    CommandEnable enable;
    CommandTick tick;
    // A default key with the command modifier (Ctrl), 0 for none.
    char key;
    // False for a command that is performed but not offered to the command manager's lists.
    bool listed;
    // False while the command's feature has not landed: it is shown in menus and on the
    // toolbar, greyed, and never performed.
    bool ready;
};

// Every command of the viewer, in the order the command manager lists them. Immutable; safe
// from any thread.
namespace CommandTable
{
const std::vector<CommandRow>& rows();
// The row of an identifier (the range's row for a ranged one), or null.
const CommandRow* find(juce::CommandID id);
// The listed identifiers in table order, ranges expanded.
juce::Array<juce::CommandID> listedIds();
} // namespace CommandTable
