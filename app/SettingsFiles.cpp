#include "SettingsFiles.h"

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
    return std::make_unique<juce::PropertiesFile>(applicationSettingsFile(), propertiesOptions());
}

std::uint64_t imageNameHash(const juce::String& fullName)
{
    std::uint64_t hash = 0;
    for (auto p = fullName.getCharPointer(); !p.isEmpty(); ++p)
    {
        auto c = static_cast<std::uint32_t>(*p);
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        hash = hash * 101u + c;
    }
    return hash;
}

juce::String channelSuffix(int displayMode)
{
    switch (displayMode)
    {
    case 0:
    case 7:
        return "_red";
    case 1:
    case 8:
        return "_green";
    case 2:
    case 9:
        return "_blue";
    default:
        return {};
    }
}

juce::String viewStateFileName(const juce::String& fullName, int displayMode)
{
    static constexpr char digits[] = "0123456789abcdef";
    auto hash = imageNameHash(fullName);
    char text[17];
    int pos = 16;
    text[pos] = 0;
    do
    {
        text[--pos] = digits[hash & 15u];
        hash >>= 4;
    } while (hash != 0);
    return juce::String(text + pos) + channelSuffix(displayMode) + ".xml";
}

std::unique_ptr<juce::PropertiesFile> openViewStateFile(const juce::String& fullName,
                                                        int displayMode)
{
    return std::make_unique<juce::PropertiesFile>(
        settingsFolder().getChildFile(viewStateFileName(fullName, displayMode)),
        propertiesOptions());
}
} // namespace SettingsFiles
