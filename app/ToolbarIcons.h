#pragma once

// The toolbar's icons: our own drawings as SVG text on a 48 x 48 grid, one line weight and one
// palette for all, shapes bold enough to read at 32 pixels. Pure data.
namespace ToolbarIcons
{
// The SVG text of a toolbar item's icon, or null for an id without one.
const char* svgFor(int itemId);
} // namespace ToolbarIcons
