#pragma once

#include "core/vx_tileloader_base.h"

#include <functional>
#include <juce_core/juce_core.h>
#include <locale>
#include <vector>

// The rows of the "File Properties" table: what the document's loader reports about its image,
// as (name, value) texts. Numbers are written in the user's locale (digit grouping included),
// as the user reads numbers elsewhere. Pure apart from the loader's queries, which read the
// file (the thumbnail is decoded to learn its size).
struct PropertyRow
{
    juce::String name;
    juce::String value;
};

namespace PropertyRows
{
// The user's locale from the environment; "C" when it names a locale that is not installed.
std::locale userLocale();

// The rows for image `imageIndex` of `loader` (none without a loader). `wrapDescription` cuts a
// long description into the values of its rows; `hideTileRows` leaves out the tile-size and
// layer rows (levels that are synthesised, not stored).
std::vector<PropertyRow>
build(const juce::String& filePath, vx_tileloader_base* loader, int imageIndex, bool hideTileRows,
      const std::locale& locale,
      const std::function<juce::StringArray(const juce::String&)>& wrapDescription);

// "24 bit RGB", "8 bit grayscale", ... "Unknown".
juce::String imageFormatName(int pixelFormat);
// "Uncompressed", "LZW", "JPEG-RGB", "JPEG-YCbCr", "JPEG 2000", or empty.
juce::String compressionName(int compression, bool ycbcrJpeg);
} // namespace PropertyRows
