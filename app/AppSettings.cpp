/*
 * Holds the viewer's saved preferences. The constructor starts from the defaults in SettingsKeys,
 * load overlays whatever a property set holds, and save writes every value back under the same
 * keys, so a load after a save restores them.
 */
#include "AppSettings.h"

#include "SettingsKeys.h"

namespace
{
juce::File readFolder(const juce::PropertySet& settings, const char* key,
                      const juce::File& fallback)
{
    const auto path = settings.getValue(key);
    // The toolkit's File asserts on relative paths; a hand-edited value must not move the
    // dialogs somewhere unexpected either.
    if (!juce::File::isAbsolutePath(path))
        return fallback;
    return juce::File(path);
}
} // namespace

AppSettings::AppSettings()
    : thumbnailVisible(SettingsKeys::defaultThumbnailVisible),
      filmstripVisible(SettingsKeys::defaultFilmstripVisible),
      serverURL(SettingsKeys::defaultServerURL), jpegQuality(SettingsKeys::defaultJpegQuality),
      lastFolder(defaultFolder()), lastSaveFolder(defaultFolder()),
      lastExportFormat(SettingsKeys::defaultLastExportFormat),
      graphLineColour(static_cast<juce::uint8>(SettingsKeys::defaultGraphLineColor[0]),
                      static_cast<juce::uint8>(SettingsKeys::defaultGraphLineColor[1]),
                      static_cast<juce::uint8>(SettingsKeys::defaultGraphLineColor[2]),
                      static_cast<juce::uint8>(SettingsKeys::defaultGraphLineColor[3]))
{
}

// Both folder fields start at the user's documents folder.
juce::File AppSettings::defaultFolder()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
}

void AppSettings::load(const juce::PropertySet& settings)
{
    // Each value falls back to its current one, so a key missing from the settings keeps the
    // default or the value from an earlier load.
    thumbnailVisible = settings.getBoolValue(SettingsKeys::thumbnailVisible, thumbnailVisible);
    filmstripVisible = settings.getBoolValue(SettingsKeys::filmstripVisible, filmstripVisible);
    serverURL = settings.getValue(SettingsKeys::serverURL, serverURL);
    jpegQuality = settings.getIntValue(SettingsKeys::jpegQuality, jpegQuality);
    // A stored path that is not absolute keeps the current folder.
    lastFolder = readFolder(settings, SettingsKeys::lastFolderPath, lastFolder);
    lastSaveFolder = readFolder(settings, SettingsKeys::lastSaveFolderPath, lastSaveFolder);
    lastExportFormat = settings.getIntValue(SettingsKeys::lastExportFormat, lastExportFormat);
    // Each stored component is clamped to 0..255 before narrowing, so a hand-edited 300 reads as
    // 255 and -5 as 0, instead of wrapping.
    const auto component = [&settings](const char* key, juce::uint8 current)
    { return static_cast<juce::uint8>(juce::jlimit(0, 255, settings.getIntValue(key, current))); };
    graphLineColour =
        juce::Colour(component(SettingsKeys::graphLineColorR, graphLineColour.getRed()),
                     component(SettingsKeys::graphLineColorG, graphLineColour.getGreen()),
                     component(SettingsKeys::graphLineColorB, graphLineColour.getBlue()),
                     component(SettingsKeys::graphLineColorA, graphLineColour.getAlpha()));
}

void AppSettings::save(juce::PropertySet& settings) const
{
    settings.setValue(SettingsKeys::thumbnailVisible, thumbnailVisible);
    settings.setValue(SettingsKeys::filmstripVisible, filmstripVisible);
    settings.setValue(SettingsKeys::serverURL, serverURL);
    settings.setValue(SettingsKeys::jpegQuality, jpegQuality);
    // Folders are stored as full paths, which readFolder accepts on the next load because they are
    // absolute.
    settings.setValue(SettingsKeys::lastFolderPath, lastFolder.getFullPathName());
    settings.setValue(SettingsKeys::lastSaveFolderPath, lastSaveFolder.getFullPathName());
    settings.setValue(SettingsKeys::lastExportFormat, lastExportFormat);
    // The colour is stored as four separate integer components, the form that load reads back.
    settings.setValue(SettingsKeys::graphLineColorR, static_cast<int>(graphLineColour.getRed()));
    settings.setValue(SettingsKeys::graphLineColorG, static_cast<int>(graphLineColour.getGreen()));
    settings.setValue(SettingsKeys::graphLineColorB, static_cast<int>(graphLineColour.getBlue()));
    settings.setValue(SettingsKeys::graphLineColorA, static_cast<int>(graphLineColour.getAlpha()));
}
