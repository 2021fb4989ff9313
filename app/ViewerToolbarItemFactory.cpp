/*
 * Turns command ids into toolbar buttons, using one fixed table that pairs each id with its label.
 * labelFor scans that table, and getAllToolbarItemIds offers its ids plus the three spacer kinds.
 * getDefaultItemSet lays out a subset of them in groups, leaving out slideAnnotations. createItem
 * builds a button only for ids that have both a label here and an icon in ToolbarIcons.
 */
#include "ViewerToolbarItemFactory.h"

#include "CommandIds.h"
#include "ToolbarIcons.h"

namespace
{
namespace C = CommandIds;

struct Item
{
    int id;
    const char* label;
};

// In the order getAllToolbarItemIds lists them.
const Item items[] = {
    {C::openFile, "Open Image"},
    {C::fileProperties, "File Properties"},
    {C::splitRgb, "Split Image into RGB Channels"},
    {C::splitGray, "Split Image into Grayscale Channels"},
    {C::adjustLevels, "Adjust Image Levels"},
    {C::rulerTool, "Ruler Tool"},
    {C::copyToClipboard, "Copy to Clipboard"},
    {C::outputCropTool, "Output Crop Tool"},
    {C::slideAnnotations, "Slide Annotations"},
    {C::zoomIn, "Zoom In"},
    {C::zoomOut, "Zoom Out"},
    {C::rotateRight, "Rotate Right"},
    {C::rotateLeft, "Rotate Left"},
    {C::joystickMode, "Joystick Mode"},
    {C::arrowTool, "Arrow Tool"},
    {C::rectangleTool, "Rectangle Tool"},
    {C::ellipseTool, "Ellipse Tool"},
    {C::freehandTool, "Freehand Tool"},
};

// A short alias so the default layout below stays readable.
constexpr int separator = juce::ToolbarItemFactory::separatorBarId;
} // namespace

ViewerToolbarItemFactory::ViewerToolbarItemFactory(juce::ApplicationCommandManager& commandManager)
    : commands(commandManager)
{
}

// A linear scan in which the first match wins, so separator and spacer ids get null.
const char* ViewerToolbarItemFactory::labelFor(int itemId)
{
    for (const auto& item : items)
        if (item.id == itemId)
            return item.label;
    return nullptr;
}

void ViewerToolbarItemFactory::getAllToolbarItemIds(juce::Array<int>& ids)
{
    for (const auto& item : items)
        ids.add(item.id);
    // These are appended after the commands, so every command comes before the separator and
    // spacers.
    ids.add(separatorBarId);
    ids.add(spacerId);
    ids.add(flexibleSpacerId);
}

void ViewerToolbarItemFactory::getDefaultItemSet(juce::Array<int>& ids)
{
    ids.addArray({C::openFile,     separator,         C::copyToClipboard, C::outputCropTool,
                  separator,       C::fileProperties, C::splitRgb,        C::splitGray,
                  C::adjustLevels, separator,         C::zoomIn,          C::zoomOut,
                  separator,       C::rotateLeft,     C::rotateRight,     C::joystickMode,
                  separator,       C::arrowTool,      C::rectangleTool,   C::ellipseTool,
                  C::freehandTool, C::rulerTool});
}

juce::ToolbarItemComponent* ViewerToolbarItemFactory::createItem(int itemId)
{
    const char* label = labelFor(itemId);
    const char* svg = ToolbarIcons::svgFor(itemId);
    // Ids without a label or an icon produce no button.
    if (label == nullptr || svg == nullptr)
        return nullptr;
    auto drawing = juce::Drawable::createFromSVG(*juce::parseXML(svg));
    if (drawing == nullptr)
        return nullptr;
    // The button takes ownership of the drawing; null means no separate image when toggled on.
    auto* button = new juce::ToolbarButton(itemId, label, std::move(drawing), nullptr);
    button->setTooltip(label);
    // The false stops the command manager from generating a tooltip, so the label set above stays.
    button->setCommandToTrigger(&commands, itemId, false);
    return button;
}
