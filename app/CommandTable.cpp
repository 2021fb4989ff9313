/*
 * Holds every viewer command as one row of a constant table and answers lookups over it. rows()
 * hands out the whole table, find() maps an identifier to the row whose range contains it, and
 * listedIds() expands the listed rows into the identifiers the command manager offers. Each row
 * carries the texts, category, enabling and tick rules, default key, listed flag and ready flag
 * that the command states and the command manager read. The table is built once at static
 * initialisation and never modified, so the references and pointers these functions return stay
 * valid for the rest of the program.
 */
#include "CommandTable.h"

#include "CommandIds.h"

namespace
{
using E = CommandEnable;
using T = CommandTick;
namespace C = CommandIds;

// A feature that lands on a later branch keeps `pending` in its rows until then; enabling it
// is flipping that one word to `ready` and giving the command its action in perform.
constexpr bool ready = true;
constexpr bool pending = false;

// clang-format off
const std::vector<CommandRow> table = {
    {C::fileProperties, 1, "File Properties", "View properties of current open image", "File", E::viewWithImage, T::none, 0, true, ready},
    {C::copyToClipboard, 1, "Copy to Clipboard", "Copy current view to clipboard", "Edit", E::viewWithImage, T::none, 'c', true, ready},
    {C::openFile, 1, "Open File", "Choose a file to open", "File", E::always, T::none, 'o', true, ready},
    {C::closeFile, 1, "Close File", "Close the current open file", "File", E::viewWithImage, T::none, 0, true, ready},
    {C::exitApp, 1, "Exit", "Exits the application", "File", E::always, T::none, 0, true, ready},
    {C::zoomIn, 1, "Zoom In", "Zooms in on the current image", "View", E::canZoomIn, T::none, 0, true, ready},
    {C::zoomOut, 1, "Zoom Out", "Zooms out on the current image", "View", E::canZoomOut, T::none, 0, true, ready},
    {C::selectServerFile, 1, "Select Image Server File", "Choose a file to open from Image Server", "File", E::always, T::none, 0, true, ready},
    {C::viewThumbnail, 1, "View Image Thumbnail", "Toggle thumbnail view of the current image", "View", E::thumbnailToggle, T::thumbnailShown, 0, true, ready},
    {C::viewFilmstrip, 1, "View Filmstrip", "Toggle view of open image thumbnails", "View", E::always, T::filmstripVisible, 0, true, ready},
    {C::viewMagnifier, 1, "View Magnifier", "Toggle magnifier view of the current image", "View", E::magnifierToggle, T::magnifierShown, 0, true, ready},
    {C::openRecentFirst, C::openRecentLast - C::openRecentFirst + 1, "Open MRU File", "Choose a recently open file to open", "File", E::always, T::none, 0, true, ready},
    {C::rawLayerFirst, C::rawLayerLast - C::rawLayerFirst + 1, "View Raw Layer", "Zoom to a particular raw layer", "Raw Layers", E::always, T::atRawLayer, 0, true, ready},
    {C::seamCarveThumbnail, 1, "Seam Carve Thumbnail", "Test seam carving", "Raw Layers", E::anyImageView, T::none, 0, true, ready},
    {C::splitRgb, 1, "Split into RGB channels", "Split image into RGB channels", "Image", E::canSplitRgb, T::none, 0, true, ready},
    {C::rotateRight, 1, "Rotate Right", "Rotate current view 90 degrees clockwise", "View", E::viewWithImage, T::none, 0, true, ready},
    {C::rotateLeft, 1, "Rotate Left", "Rotate current view 90 degrees counter-clockwise", "View", E::viewWithImage, T::none, 0, true, ready},
    {C::windowedView, 1, "Windowed view", "Show images in individual windows", "Windows", E::anyDocument, T::floatingLayout, 0, true, ready},
    {C::tabbedView, 1, "Tabbed view", "Show images using document tabs", "Windows", E::anyDocument, T::tabbedLayout, 0, true, ready},
    {C::adjustLevels, 1, "Adjust Image Levels", "Perform image adjustments", "Image", E::viewWithImage, T::none, 0, true, ready},
    {C::rulerTool, 1, "Ruler Tool", "Draw annotation ruler", "View", E::normalDocumentWithImage, T::none, 0, true, ready},
    {C::tileHorizontally, 1, "Tile Horizontally", "Arrange windows horizontally", "Windows", E::anyDocument, T::none, 0, true, ready},
    {C::tileVertically, 1, "Tile Vertically", "Arrange windows vertically", "Windows", E::anyDocument, T::none, 0, true, ready},
    {C::scrollLock, 1, "Scroll lock", "Lock current view to other views", "Windows", E::severalDocuments, T::none, 0, true, ready},
    {C::joystickMode, 1, "Joystick Mode", "Toggle joystick mouse operation mode", "View", E::viewWithImage, T::none, 0, true, ready},
    {C::slideAnnotations, 1, "Slide Annotations", "Make notes on current image", "Edit", E::viewWithImage, T::none, 0, true, ready},
    {C::arrowTool, 1, "Arrow Tool", "Draw annotation arrow", "Annotations", E::normalDocumentWithImage, T::none, 0, true, ready},
    {C::rectangleTool, 1, "Rectangle Tool", "Draw annotation rectangle", "Annotations", E::normalDocumentWithImage, T::none, 0, true, ready},
    {C::ellipseTool, 1, "Ellipse Tool", "Draw annotation ellipse", "Annotations", E::normalDocumentWithImage, T::none, 0, true, ready},
    {C::editAnnotations, 1, "Edit Annotations...", "Edit document annotations", "View", E::viewWithImage, T::none, 0, true, ready},
    {C::freehandTool, 1, "Freehand Tool", "Draw annotation freehand", "Annotations", E::normalDocumentWithImage, T::none, 0, true, ready},
    {C::markAnnotationsChanged, 1, "Hidden", "Hidden Cmd", "View", E::viewWithImage, T::none, 0, true, ready},
    {C::splitGray, 1, "Split into grayscale channels", "Split image into grayscale channels", "Image", E::canSplitGray, T::none, 0, true, ready},
    {C::closeChannels, 1, "Close image channels", "Close image channels views", "Image", E::hasChannels, T::none, 0, true, ready},
    {C::exportFile, 1, "Export to file...", "Exports current image to another file", "File", E::anyImageView, T::none, 0, true, ready},
    {C::openSeparateRgb, 1, "Open from separate RGB", "Merges separate R, G, and B channels to create a single image", "File", E::always, T::none, 0, true, ready},
    {C::outputCropTool, 1, "Output Crop Tool", "Adjust output cropping rectangle", "Edit", E::viewWithImage, T::cropToolSelected, 0, true, ready},
    {C::advancedGraphing, 1, "Advanced graphing", "Graph single row or column", "Image", E::viewWithImage, T::none, 0, true, ready},
    {C::labelTiles, 1, "Label Tiles", "Label tiles", "View", E::always, T::none, 0, true, ready},
    {C::smoothMagnified, 1, "Smooth magnified pixels", "Smooth scaling of magnified pixels", "View", E::viewWithImage, T::smoothZoom, 0, true, ready},
    {C::viewPreferences, 1, "View Preferences...", "Set default viewer preferences", "View", E::always, T::none, 0, true, ready},
    {C::undoAnnotation, 1, "Undo", "Undo the last change to the annotations", "Edit", E::canUndo, T::none, 'z', true, ready},
    {C::redoAnnotation, 1, "Redo", "Redo the last change undone", "Edit", E::canRedo, T::none, 0, true, ready},
    {C::graphSelection, 1, "Hidden", "Hidden Cmd", "View", E::viewWithImage, T::none, 0, false, ready},
};
// clang-format on
} // namespace

// The one static vector, in the order the command manager lists the commands; callers must not
// rely on a copy being made.
const std::vector<CommandRow>& CommandTable::rows()
{
    return table;
}

// Linear scan over the rows; a row covers the half-open range [id, id + count).
const CommandRow* CommandTable::find(juce::CommandID id)
{
    // For example, a row with id 100 and count 3 matches 100, 101 and 102 but not 103. A ranged
    // row such as the recent-file row, whose count is last - first + 1, covers both of its ends.
    // If two ranges overlapped, the earlier row in the table would win.
    for (const auto& row : table)
        if (id >= row.id && id < row.id + row.count)
            return &row;
    // An identifier outside every row gives null, so callers must check before reading the row.
    return nullptr;
}

// Rows with `listed` false are skipped, so a command such as the graph-selection row can still be
// performed and found but is never offered. Every other row adds `count` identifiers in table
// order; a row with id 100 and count 3 adds 100, 101 and 102.
juce::Array<juce::CommandID> CommandTable::listedIds()
{
    juce::Array<juce::CommandID> ids;
    for (const auto& row : table)
        if (row.listed)
            for (int k = 0; k < row.count; ++k)
                ids.add(row.id + k);
    return ids;
}
