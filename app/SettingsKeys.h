/*
 * Holds only constants: the string keys and the default values paired with them, used by whatever
 * code reads or writes each file. A key's text is the name stored in the file, so renaming one
 * leaves the values saved under the old name unread.
 */
#pragma once

// Keys of the two kinds of settings file and their defaults where they are fixed numbers.
// The application file holds the first group, each image's view-state file the second.
namespace SettingsKeys
{
// Application settings.
inline constexpr const char* thumbnailVisible = "ThumbnailVisible";
inline constexpr const char* filmstripVisible = "FilmstripVisible";
inline constexpr const char* serverURL = "ServerURL";
inline constexpr const char* jpegQuality = "JPEGQuality";
inline constexpr const char* lastFolderPath = "LastFolderPath";
inline constexpr const char* lastSaveFolderPath = "LastSaveFolderPath";
inline constexpr const char* lastExportFormat = "LastExportFormat";
inline constexpr const char* showMagnifier = "ShowMagnifier";
inline constexpr const char* smoothZoom = "SmoothZoom";
inline constexpr const char* graphLineColorR = "GraphLineColorR";
inline constexpr const char* graphLineColorG = "GraphLineColorG";
inline constexpr const char* graphLineColorB = "GraphLineColorB";
inline constexpr const char* graphLineColorA = "GraphLineColorA";

// Defaults are paired with keys by name only, so a new key with a fixed numeric default needs its
// constant added here as well.
inline constexpr bool defaultThumbnailVisible = true;
inline constexpr bool defaultFilmstripVisible = true;
inline constexpr const char* defaultServerURL = "localhost/server";
inline constexpr int defaultJpegQuality = 50;
inline constexpr int defaultLastExportFormat = 1;
inline constexpr bool defaultShowMagnifier = true;
inline constexpr bool defaultSmoothZoom = true;
// Indexed in the same order as the graphLineColorR, G, B and A keys.
inline constexpr int defaultGraphLineColor[4] = {120, 120, 120, 128};

// Per-image view state.
inline constexpr const char* magFactor = "MagFactor";
inline constexpr const char* mag = "Mag";
inline constexpr const char* magSmooth = "MagSmooth";
inline constexpr const char* rotation = "Rot";
// A prefix rather than a whole key; text appended to it forms each key.
inline constexpr const char* filterPrefix = "Filter:";
inline constexpr const char* graphIsValid = "GraphIsValid";
inline constexpr const char* graphViewX = "GraphViewX";
inline constexpr const char* graphViewY = "GraphViewY";
inline constexpr const char* graphWidth = "GraphWidth";
inline constexpr const char* graphHeight = "GraphHeight";
inline constexpr const char* graphRow = "GraphRow";
inline constexpr const char* graphHScale = "GraphHScale";
inline constexpr const char* graphVScale = "GraphVScale";
inline constexpr const char* graphVOffset = "GraphVOffset";
inline constexpr const char* graphVStart = "GraphVStart";
inline constexpr const char* graphVEnd = "GraphVEnd";
inline constexpr const char* graphVSize = "GraphVSize";

inline constexpr int defaultMagFactor = 2;
inline constexpr int defaultRotation = 0;
inline constexpr int defaultGraphIsValid = 0;
// One default shared by the integer graph keys that have no constant of their own.
inline constexpr int defaultGraphInt = 0;
inline constexpr double defaultGraphHScale = 1.0;
inline constexpr double defaultGraphVScale = 1.0;
inline constexpr double defaultGraphVOffset = 0.0;
inline constexpr double defaultGraphVStart = 0.0;
inline constexpr double defaultGraphVEnd = 255.0;
inline constexpr double defaultGraphVSize = 255.0;
} // namespace SettingsKeys
