/*
 * Holds each toolbar drawing as an SVG document in a string literal. Each one is assembled at
 * compile time from adjacent literals, with shared macros for the opening tag and for the two
 * stroke styles. The drawings are file-local constants that only svgFor hands out, by command id,
 * and any other id gets null.
 */
#include "ToolbarIcons.h"

#include "CommandIds.h"

// Palette: ink #1e3342 (outlines, 3 px), teal #1b8a8f (tools), paper #ffffff, pale #dcecef.
#define SVG_OPEN                                                                                   \
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" viewBox=\"0 0 48 48\">"
// INK and TEAL are attribute text, not elements. Each goes after a shape's other attributes (the
// preceding literal ends in a space) and is followed by "/>" to close the element. The stroke is 3
// units wide with round joins and caps on the 48-unit grid. Drawn at 32 pixels, it comes out 2
// pixels wide (3 × 32 / 48).
#define INK                                                                                        \
    "stroke=\"#1e3342\" stroke-width=\"3\" stroke-linejoin=\"round\" stroke-linecap=\"round\""
// TEAL differs from INK only in colour. It outlines the shape tools and the text lines in the copy
// and annotation drawings. All three macros are undefined at the end of the file, so they stay
// local to it.
#define TEAL                                                                                       \
    "stroke=\"#1b8a8f\" stroke-width=\"3\" stroke-linejoin=\"round\" stroke-linecap=\"round\""

namespace
{
// A folder with a glass slide in it.
const char* const openImage = SVG_OPEN
    "<path d=\"M5 12 h13 l4 5 h21 v23 h-38 z\" fill=\"#e9b949\" " INK "/>"
    "<rect x=\"12\" y=\"7\" width=\"25\" height=\"15\" rx=\"1.5\" fill=\"#ffffff\" " INK "/>"
    "<rect x=\"14\" y=\"10\" width=\"7\" height=\"9\" fill=\"#c94f7c\"/>"
    "<path d=\"M5 40 l6 -17 h34 l-6 17 z\" fill=\"#f5d27a\" " INK "/>"
    "</svg>";

// A page with an "i".
const char* const fileProperties =
    SVG_OPEN "<path d=\"M10 4 h20 l9 9 v31 h-29 z\" fill=\"#ffffff\" " INK "/>"
             "<path d=\"M30 4 v9 h9\" fill=\"#dcecef\" " INK "/>"
             "<circle cx=\"24.5\" cy=\"19\" r=\"2.6\" fill=\"#1b8a8f\"/>"
             "<path d=\"M24.5 25 v12\" fill=\"none\" stroke=\"#1b8a8f\" stroke-width=\"4.5\" "
             "stroke-linecap=\"round\"/>"
             "</svg>";

// Red, green and blue discs overlapping.
const char* const splitRgb =
    SVG_OPEN "<circle cx=\"17\" cy=\"18\" r=\"11\" fill=\"#e03b3b\" fill-opacity=\"0.85\" " INK "/>"
             "<circle cx=\"31\" cy=\"18\" r=\"11\" fill=\"#2fa84f\" fill-opacity=\"0.85\" " INK "/>"
             "<circle cx=\"24\" cy=\"31\" r=\"11\" fill=\"#2f6fe0\" fill-opacity=\"0.85\" " INK "/>"
             "</svg>";

// The same discs in three greys.
const char* const splitGray =
    SVG_OPEN "<circle cx=\"17\" cy=\"18\" r=\"11\" fill=\"#3c3c3c\" fill-opacity=\"0.9\" " INK "/>"
             "<circle cx=\"31\" cy=\"18\" r=\"11\" fill=\"#8a8a8a\" fill-opacity=\"0.9\" " INK "/>"
             "<circle cx=\"24\" cy=\"31\" r=\"11\" fill=\"#d0d0d0\" fill-opacity=\"0.9\" " INK "/>"
             "</svg>";

// A histogram over a level scale with black, grey and white points.
const char* const adjustLevels = SVG_OPEN
    "<path d=\"M6 34 v-6 h5 v-9 h5 v-12 h5 v8 h5 v10 h5 v-6 h5 v9 h6 v6 z\" fill=\"#1b8a8f\" " INK
    "/>"
    "<path d=\"M5 34 h38\" fill=\"none\" " INK "/>"
    "<path d=\"M8 44 l4 -7 l4 7 z\" fill=\"#1e3342\" " INK "/>"
    "<path d=\"M20 44 l4 -7 l4 7 z\" fill=\"#8a8a8a\" " INK "/>"
    "<path d=\"M32 44 l4 -7 l4 7 z\" fill=\"#ffffff\" " INK "/>"
    "</svg>";

// A ruler laid diagonally, with ticks.
const char* const ruler =
    SVG_OPEN "<path d=\"M4 33 l29 -29 l11 11 l-29 29 z\" fill=\"#f5d27a\" " INK "/>"
             "<path d=\"M12 25 l4 4 M17 20 l3 3 M22 15 l4 4 M27 10 l3 3\" fill=\"none\" " INK "/>"
             "</svg>";

// Two pages, one over the other.
const char* const copy = SVG_OPEN
    "<rect x=\"6\" y=\"5\" width=\"23\" height=\"28\" rx=\"2\" fill=\"#dcecef\" " INK "/>"
    "<rect x=\"18\" y=\"15\" width=\"23\" height=\"28\" rx=\"2\" fill=\"#ffffff\" " INK "/>"
    "<path d=\"M23 24 h13 M23 30 h13 M23 36 h8\" fill=\"none\" " TEAL "/>"
    "</svg>";

// Crop marks around a dashed frame.
const char* const outputCrop =
    SVG_OPEN "<rect x=\"13\" y=\"13\" width=\"22\" height=\"22\" fill=\"#dcecef\" "
             "stroke=\"#1b8a8f\" stroke-width=\"2\" stroke-dasharray=\"4,3\"/>"
             "<path d=\"M13 4 v31 h31\" fill=\"none\" " INK "/>"
             "<path d=\"M4 13 h31 v31\" fill=\"none\" " INK "/>"
             "</svg>";

// A speech bubble with lines of text.
const char* const slideAnnotations =
    SVG_OPEN "<path d=\"M6 8 h36 v24 h-20 l-9 9 v-9 h-7 z\" fill=\"#ffffff\" " INK "/>"
             "<path d=\"M13 16 h22 M13 24 h15\" fill=\"none\" " TEAL "/>"
             "</svg>";

// A magnifying glass with a plus.
const char* const zoomIn =
    SVG_OPEN "<path d=\"M29 29 l13 13\" fill=\"none\" stroke=\"#1e3342\" stroke-width=\"6\" "
             "stroke-linecap=\"round\"/>"
             "<circle cx=\"20\" cy=\"20\" r=\"13\" fill=\"#dcecef\" " INK "/>"
             "<path d=\"M13 20 h14 M20 13 v14\" fill=\"none\" stroke=\"#1b8a8f\" "
             "stroke-width=\"4\" stroke-linecap=\"round\"/>"
             "</svg>";

// A magnifying glass with a minus.
const char* const zoomOut =
    SVG_OPEN "<path d=\"M29 29 l13 13\" fill=\"none\" stroke=\"#1e3342\" stroke-width=\"6\" "
             "stroke-linecap=\"round\"/>"
             "<circle cx=\"20\" cy=\"20\" r=\"13\" fill=\"#dcecef\" " INK "/>"
             "<path d=\"M13 20 h14\" fill=\"none\" stroke=\"#1b8a8f\" stroke-width=\"4\" "
             "stroke-linecap=\"round\"/>"
             "</svg>";

// A slide with an arrow turning clockwise around it.
const char* const rotateRight = SVG_OPEN
    "<rect x=\"17\" y=\"21\" width=\"14\" height=\"10\" rx=\"1.5\" fill=\"#ffffff\" " INK "/>"
    "<path d=\"M11 36 A15 15 0 1 1 38 25\" fill=\"none\" stroke=\"#1b8a8f\" stroke-width=\"4\" "
    "stroke-linecap=\"round\"/>"
    "<path d=\"M31 23 h14 l-7 10 z\" fill=\"#1b8a8f\" stroke=\"#1b8a8f\" stroke-width=\"2\" "
    "stroke-linejoin=\"round\"/>"
    "</svg>";

// The mirror image: counter-clockwise.
const char* const rotateLeft = SVG_OPEN
    "<rect x=\"17\" y=\"21\" width=\"14\" height=\"10\" rx=\"1.5\" fill=\"#ffffff\" " INK "/>"
    "<path d=\"M37 36 A15 15 0 1 0 10 25\" fill=\"none\" stroke=\"#1b8a8f\" stroke-width=\"4\" "
    "stroke-linecap=\"round\"/>"
    "<path d=\"M3 23 h14 l-7 10 z\" fill=\"#1b8a8f\" stroke=\"#1b8a8f\" stroke-width=\"2\" "
    "stroke-linejoin=\"round\"/>"
    "</svg>";

// A joystick: base, stick, knob.
const char* const joystick =
    SVG_OPEN "<path d=\"M6 38 h36 v5 h-36 z\" fill=\"#8a8a8a\" " INK "/>"
             "<ellipse cx=\"24\" cy=\"37\" rx=\"13\" ry=\"4\" fill=\"#dcecef\" " INK "/>"
             "<path d=\"M24 36 l5 -20\" fill=\"none\" stroke=\"#1e3342\" stroke-width=\"4\" "
             "stroke-linecap=\"round\"/>"
             "<circle cx=\"30\" cy=\"12\" r=\"7\" fill=\"#e03b3b\" " INK "/>"
             "</svg>";

// An arrow pointing up-left, as drawn on a slide.
const char* const arrowTool =
    SVG_OPEN "<path d=\"M42 42 l-26 -26\" fill=\"none\" stroke=\"#1b8a8f\" stroke-width=\"5\" "
             "stroke-linecap=\"round\"/>"
             "<path d=\"M6 6 l20 4 l-16 16 z\" fill=\"#1b8a8f\" stroke=\"#1b8a8f\" "
             "stroke-width=\"3\" stroke-linejoin=\"round\"/>"
             "</svg>";

// An outlined box 36 × 28 placed at (6, 10). It spans 6 to 42 across and 10 to 38 down, which
// centres it on the 48-unit grid with 6 units at each side and 10 above and below.
const char* const rectangleTool =
    SVG_OPEN "<rect x=\"6\" y=\"10\" width=\"36\" height=\"28\" fill=\"#dcecef\" " TEAL "/>"
             "</svg>";

// Centre (24, 24) with radii 19 and 14, so the ellipse spans 5 to 43 across and 10 to 38 down.
// That is the same height as the rectangle tool's box and one unit wider on each side.
const char* const ellipseTool =
    SVG_OPEN "<ellipse cx=\"24\" cy=\"24\" rx=\"19\" ry=\"14\" fill=\"#dcecef\" " TEAL "/>"
             "</svg>";

// A free outline, as drawn around a tumour.
const char* const freehandTool =
    SVG_OPEN "<path d=\"M10 26 C6 14 18 6 27 9 C36 12 44 17 40 27 C37 35 31 33 26 39 C20 45 13 37 "
             "10 26 z\" fill=\"#dcecef\" " TEAL "/>"
             "</svg>";
} // namespace

// The result points into a string literal, so it stays valid for the whole run and must not be
// freed or written to. No two cases return the same string, so no two items share a drawing.
const char* ToolbarIcons::svgFor(int itemId)
{
    namespace C = CommandIds;
    // The case labels are the command ids, so they must be distinct integral constants; a
    // duplicate would not compile. An id with no case here falls through to the default and gets
    // null.
    switch (itemId)
    {
    // The drawing for the open command is named openImage, not after the command.
    case C::openFile:
        return openImage;
    case C::fileProperties:
        return fileProperties;
    // splitRgb and splitGray draw the same three discs, centred at (17, 18), (31, 18) and (24, 31)
    // with radius 11. Only the fills and their opacity differ (0.85 against 0.9).
    case C::splitRgb:
        return splitRgb;
    case C::splitGray:
        return splitGray;
    // The histogram's bars stand on a baseline at y = 34 drawn from 5 to 43. The three level
    // triangles sit below it, between y = 37 and y = 44.
    case C::adjustLevels:
        return adjustLevels;
    // Here and in the next case, the command and its drawing have different names: rulerTool
    // returns ruler, and copyToClipboard returns copy.
    case C::rulerTool:
        return ruler;
    case C::copyToClipboard:
        return copy;
    // The dashed frame breaks the common line weight: a 2-unit teal stroke with a 4, 3 dash
    // pattern, set apart from the 3-unit crop marks.
    case C::outputCropTool:
        return outputCrop;
    case C::slideAnnotations:
        return slideAnnotations;
    // zoomIn and zoomOut share the handle and the lens. zoomIn adds the vertical stroke from (20,
    // 13) to (20, 27), which turns the minus into a plus.
    case C::zoomIn:
        return zoomIn;
    case C::zoomOut:
        return zoomOut;
    // The two rotations mirror each other about x = 24, so each x becomes 48 − x. The arc from
    // (11, 36) to (38, 25) becomes one from (37, 36) to (10, 25), with the sweep flag turned from
    // 1 to 0. The arrowhead's span of 31 to 45 across becomes 3 to 17.
    case C::rotateRight:
        return rotateRight;
    case C::rotateLeft:
        return rotateLeft;
    // The joystickMode command gets the joystick drawing, whose knob is the only shape drawn above
    // its stick.
    case C::joystickMode:
        return joystick;
    // The four shape tools (arrow, rectangle, ellipse, freehand) are drawn in the tool colour
    // instead of the outline colour, which sets them apart from the command buttons.
    case C::arrowTool:
        return arrowTool;
    case C::rectangleTool:
        return rectangleTool;
    case C::ellipseTool:
        return ellipseTool;
    case C::freehandTool:
        return freehandTool;
    // Any other id, including commands shown in menus only, has no drawing.
    default:
        return nullptr;
    }
}

#undef SVG_OPEN
#undef INK
#undef TEAL
