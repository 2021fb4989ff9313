#include "SafePropertiesFile.h"

#include "core/atomic_file_writer.h"
#include "PropertiesReader.h"
#include "core/regular_file.h"

#include <cstdio>
#include <iostream>

namespace SafePropertiesFile
{
namespace
{
void report(const std::string& path, const std::string& why, const std::string& kept,
            const char* outcome)
{
    std::cerr << "corvane: settings file " << path << " " << why;
    if (!kept.empty())
        std::cerr << "; kept as " << kept;
    std::cerr << "; " << outcome << '\n';
}

// The toolkit's object reads its file while it is made, so the file is moved to a hidden name
// beside it for that moment and back at once. Where that cannot be done the object is made
// without a file: the values still apply, but nothing is saved (the folder refused a rename,
// it would refuse the save as well).
std::unique_ptr<juce::PropertiesFile>
makeWithoutReading(const juce::File& file, const juce::PropertiesFile::Options& options)
{
    if (!file.existsAsFile())
        return std::make_unique<juce::PropertiesFile>(file, options);
    const std::string path = file.getFullPathName().toStdString();
    const std::string hidden =
        file.getSiblingFile("." + file.getFileName() + ".reading").getFullPathName().toStdString();
    if (std::rename(path.c_str(), hidden.c_str()) != 0)
    {
        std::cerr << "corvane: settings file " << path
                  << " cannot be renamed for reading; changes will not be saved\n";
        return std::make_unique<juce::PropertiesFile>(juce::File(), options);
    }
    auto properties = std::make_unique<juce::PropertiesFile>(file, options);
    if (std::rename(hidden.c_str(), path.c_str()) != 0)
        std::cerr << "corvane: settings file " << path << " was left as " << hidden << '\n';
    return properties;
}

// A hidden copy left by a process that ended in the middle of makeWithoutReading.
void recoverHiddenFile(const juce::File& file)
{
    const auto hidden = file.getSiblingFile("." + file.getFileName() + ".reading");
    if (!file.exists() && hidden.existsAsFile())
        std::rename(hidden.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8());
}
} // namespace

std::unique_ptr<juce::PropertiesFile> open(const juce::File& file,
                                           const juce::PropertiesFile::Options& options)
{
    recoverHiddenFile(file);
    const std::string path = file.getFullPathName().toStdString();
    std::string bytes;
    std::string why;
    bool missing = false;
    PropertiesReader::Result read;
    if (readRegularFile(path, PropertiesReader::maxBytes, bytes, why, &missing))
    {
        read = PropertiesReader::read(std::move(bytes));
        if (!read.ok)
            why = "cannot be read (" + read.error + ")";
    }
    else if (!missing)
        why = why.rfind("is ", 0) == 0 ? why : "cannot be read (" + why + ")";

    if (!missing && !read.ok)
    {
        std::string kept;
        std::string error;
        if (AtomicFileWriter::setAside(path, kept, error))
            report(path, why, kept, "defaults are used");
        else
        {
            report(path, why, {}, "defaults are used and nothing is saved");
            auto options2 = options;
            options2.doNotSave = true;
            return std::make_unique<juce::PropertiesFile>(juce::File(), options2);
        }
        return std::make_unique<juce::PropertiesFile>(file, options);
    }

    if (read.droppedValues > 0)
    {
        std::string kept;
        std::string error;
        AtomicFileWriter::keepCopy(path, kept, error);
        report(path,
               "holds " + std::to_string(read.droppedValues) +
                   " value(s) that are not safe XML, left out",
               kept, "the other values are used");
    }
    auto properties = makeWithoutReading(file, options);
    auto& all = properties->getAllProperties();
    for (const auto& [key, value] : read.entries)
        all.set(juce::String::fromUTF8(key.data(), static_cast<int>(key.size())),
                juce::String::fromUTF8(value.data(), static_cast<int>(value.size())));
    return properties;
}
} // namespace SafePropertiesFile
