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
      lastExportFormat(SettingsKeys::defaultLastExportFormat)
{
}

juce::File AppSettings::defaultFolder()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
}

void AppSettings::load(const juce::PropertySet& settings)
{
    thumbnailVisible = settings.getBoolValue(SettingsKeys::thumbnailVisible, thumbnailVisible);
    filmstripVisible = settings.getBoolValue(SettingsKeys::filmstripVisible, filmstripVisible);
    serverURL = settings.getValue(SettingsKeys::serverURL, serverURL);
    jpegQuality = settings.getIntValue(SettingsKeys::jpegQuality, jpegQuality);
    lastFolder = readFolder(settings, SettingsKeys::lastFolderPath, lastFolder);
    lastSaveFolder = readFolder(settings, SettingsKeys::lastSaveFolderPath, lastSaveFolder);
    lastExportFormat = settings.getIntValue(SettingsKeys::lastExportFormat, lastExportFormat);
}

void AppSettings::save(juce::PropertySet& settings) const
{
    settings.setValue(SettingsKeys::thumbnailVisible, thumbnailVisible);
    settings.setValue(SettingsKeys::filmstripVisible, filmstripVisible);
    settings.setValue(SettingsKeys::serverURL, serverURL);
    settings.setValue(SettingsKeys::jpegQuality, jpegQuality);
    settings.setValue(SettingsKeys::lastFolderPath, lastFolder.getFullPathName());
    settings.setValue(SettingsKeys::lastSaveFolderPath, lastSaveFolder.getFullPathName());
    settings.setValue(SettingsKeys::lastExportFormat, lastExportFormat);
}
