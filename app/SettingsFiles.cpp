/*
 * Both settings files come from one options set. applicationSettingsFile joins settingsFolder with
 * the options' name and suffix, so the path follows propertiesOptions, and opening goes through
 * SafePropertiesFile. The view-state naming functions only forward to ViewStateFile.
 */
#include "SettingsFiles.h"

#include "SafePropertiesFile.h"
#include "ViewStateFile.h"

namespace SettingsFiles
{
juce::File settingsFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Velaxis");
}

juce::PropertiesFile::Options propertiesOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Pyravue";
    options.filenameSuffix = ".xml";
    options.folderName = "Velaxis";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.millisecondsBeforeSaving = 250;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

juce::File applicationSettingsFile()
{
    const auto options = propertiesOptions();
    return settingsFolder().getChildFile(options.applicationName + options.filenameSuffix);
}

std::unique_ptr<juce::PropertiesFile> openApplicationSettings()
{
    // The explicit file sets the location, while the options still supply the storage format and
    // the save delay.
    return SafePropertiesFile::open(applicationSettingsFile(), propertiesOptions());
}

std::uint64_t imageNameHash(const juce::String& fullName)
{
    return ViewStateFile::nameHash(fullName);
}

juce::String viewStateFileName(const juce::String& fullName, int displayMode)
{
    return ViewStateFile::fileName(fullName, displayMode);
}
} // namespace SettingsFiles
