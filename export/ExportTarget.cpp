/*
 * Settles the export file's name and whether it names a protected file. isProtected compares the
 * target with each protected file through sameFile.
 */
#include "ExportTarget.h"

#include <sys/stat.h>

namespace
{
// Files count as the same when the paths match, when their link targets match, or when stat finds
// the same device and inode. A path that stat cannot read counts as different.
bool sameFile(const juce::File& a, const juce::File& b)
{
    if (a == b || a.getLinkedTarget() == b.getLinkedTarget())
        return true;
    struct stat first
    {
    };
    struct stat second
    {
    };
    return ::stat(a.getFullPathName().toRawUTF8(), &first) == 0 &&
           ::stat(b.getFullPathName().toRawUTF8(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}
} // namespace

namespace ExportTarget
{
juce::File withExtension(const juce::File& chosen, int format)
{
    const juce::String name = chosen.getFileName();
    // Only format 7 gets the JPEG extension; every other format gets ".tif".
    if (format == 7)
        return name.endsWithIgnoreCase(".jpg") || name.endsWithIgnoreCase(".jpeg")
                   ? chosen
                   : chosen.getSiblingFile(name + ".jpg");
    return name.endsWithIgnoreCase(".tif") || name.endsWithIgnoreCase(".tiff")
               ? chosen
               : chosen.getSiblingFile(name + ".tif");
}

juce::String patternFor(int format)
{
    return format == 7 ? "*.jpg" : "*.tif";
}

bool isProtected(const juce::File& target, const juce::Array<juce::File>& protectedFiles)
{
    for (const auto& file : protectedFiles)
        if (sameFile(target, file))
            return true;
    return false;
}
} // namespace ExportTarget
