/*
 * Derives the file that stores one image's view state from the image's full name and channel
 * display mode, and opens it. fileName joins the hex of nameHash, a channel suffix and ".xml".
 * fileFor places that name in folder(), and open hands the file and its options to
 * SafePropertiesFile.
 */
#include "ViewStateFile.h"

#include "SafePropertiesFile.h"

namespace ViewStateFile
{
namespace
{
// Only a-z are upper-cased, so a stored state's name never depends on the user's locale.
juce::juce_wchar upper(juce::juce_wchar c)
{
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

juce::String channelSuffix(int displayMode)
{
    // Modes 0/7, 1/8 and 2/9 get per-channel files. Every other mode gets no suffix and so shares
    // one file per image.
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
} // namespace

std::uint64_t nameHash(const juce::String& fullName)
{
    std::uint64_t hash = 0;
    // Unsigned arithmetic wraps modulo 2^64. An empty name hashes to 0.
    for (auto p = fullName.getCharPointer(); !p.isEmpty();)
        hash = hash * 101u + static_cast<std::uint64_t>(upper(p.getAndAdvance()));
    return hash;
}

juce::String fileName(const juce::String& fullName, int displayMode)
{
    // The cast keeps the 64 bits unchanged, only to match toHexString's parameter type.
    return juce::String::toHexString(static_cast<juce::int64>(nameHash(fullName))) +
           channelSuffix(displayMode) + ".xml";
}

juce::File folder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Velaxis");
}

juce::File fileFor(const juce::String& fullName, int displayMode)
{
    return folder().getChildFile(fileName(fullName, displayMode));
}

std::unique_ptr<juce::PropertiesFile> open(const juce::String& fullName, int displayMode)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Pyravue";
    options.filenameSuffix = ".xml";
    options.folderName = "Velaxis";
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // Changes within 250 ms are written together in one save.
    options.millisecondsBeforeSaving = 250;
    return SafePropertiesFile::open(fileFor(fullName, displayMode), options);
}
} // namespace ViewStateFile
