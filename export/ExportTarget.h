#pragma once

#include <juce_core/juce_core.h>

// The file an export writes: the extension its format needs, and the files it must never
// replace. Plain functions; any thread.
namespace ExportTarget
{
// ".jpg" for JPEG (format 7) unless the name ends in ".jpg" or ".jpeg", ".tif" for the TIFF
// formats unless it ends in ".tif" or ".tiff", compared without regard to case.
juce::File withExtension(const juce::File& chosen, int format);

// The file dialog's pattern for the format: "*.jpg" or "*.tif".
juce::String patternFor(int format);

// Whether `target` is one of `protectedFiles` (the open slides and their annotation files),
// however it is spelt: the same path, or another name of the same file (a link).
bool isProtected(const juce::File& target, const juce::Array<juce::File>& protectedFiles);
} // namespace ExportTarget
