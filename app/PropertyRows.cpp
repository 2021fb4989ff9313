/*
 * Turns a tile loader's answers into (name, value) rows in a fixed order: file name, wrapped
 * description, size, format, compression, dimensions, tile size, DPI, magnification, layers and
 * thumbnail. Rows whose number is zero are left out, and so is an empty description. Format,
 * compression, width and height always appear once there is a loader. Every number goes through
 * number() with the locale the caller passes.
 */
#include "PropertyRows.h"

#include "core/vx_image_container.h"

#include <sstream>

namespace
{
// The stream is imbued with the locale, so digit grouping follows it; for example, 1234567 may
// read "1,234,567", while the classic locale gives "1234567".
template <class Number> juce::String number(Number value, const std::locale& locale)
{
    std::ostringstream out;
    out.imbue(locale);
    out << value;
    return juce::String::fromUTF8(out.str().c_str());
}

// The thumbnail's size is learned by loading it. Any failure gives a default ImageSize, which
// build skips unless both dimensions are nonzero.
ImageSize thumbnailSize(vx_tileloader_base& loader, int imageIndex)
{
    vx_ptr<imageContainer> picture = vx_createImageContainer();
    if (!picture ||
        !loader.loadTile(0, 0, ASSOCIATED_THUMBNAIL, imageIndex, picture.get(), PF_BGR) ||
        !picture->isAllocated())
        return {};
    return {picture->getWidth(), picture->getHeight()};
}
} // namespace

std::locale PropertyRows::userLocale()
{
    try
    {
        // std::locale("") throws when the environment names a locale that is not available.
        return std::locale("");
    }
    catch (const std::exception&)
    {
        return std::locale::classic();
    }
}

juce::String PropertyRows::imageFormatName(int pixelFormat)
{
    // Codes 1 and 4 share one name; any code not listed gives "Unknown".
    switch (pixelFormat)
    {
    case 1:
    case 4:
        return "24 bit RGB";
    case 3:
        return "24 bit YCbCr";
    case 6:
        return "8 bit grayscale";
    case 11:
        return "16 bit grayscale";
    case 12:
        return "48 bit RGB";
    default:
        return "Unknown";
    }
}

juce::String PropertyRows::compressionName(int compression, bool ycbcrJpeg)
{
    // A code that is not listed gives an empty name, so the Compression row appears with an empty
    // value.
    switch (compression)
    {
    case 1:
        return "Uncompressed";
    case 5:
        return "LZW";
    case 7:
        return ycbcrJpeg ? "JPEG-YCbCr" : "JPEG-RGB";
    case 33003:
        return "JPEG 2000";
    default:
        return {};
    }
}

std::vector<PropertyRow>
PropertyRows::build(const juce::String& filePath, vx_tileloader_base* loader, int imageIndex,
                    bool hideTileRows, const std::locale& locale,
                    const std::function<juce::StringArray(const juce::String&)>& wrapDescription)
{
    std::vector<PropertyRow> rows;
    if (loader == nullptr)
        return rows;
    // The thumbnail is read before any rows are made.
    const ImageSize thumbnail = thumbnailSize(*loader, imageIndex);
    const juce::String pixels = " pixels";

    rows.push_back({"File Name", filePath});
    const juce::String description = juce::String::fromUTF8(loader->getDescription().c_str());
    if (description.isNotEmpty())
    {
        // Only the first wrapped line is labelled "Description"; the others have an empty name, so
        // they read as its continuation.
        const juce::StringArray lines = wrapDescription(description);
        for (int i = 0; i < lines.size(); ++i)
            rows.push_back({i == 0 ? "Description" : "", lines[i]});
    }
    if (const int64_t size = loader->getFileSize(); size != 0)
        rows.push_back({"File Size", number(size, locale) + " bytes"});
    rows.push_back({"Image Format", imageFormatName(loader->getPixelFormat(0, imageIndex))});
    rows.push_back({"Compression", compressionName(loader->getCompression(imageIndex),
                                                   loader->isYCbCrJPEG(imageIndex))});
    const ImageSize full = loader->getLevelSize(0, imageIndex);
    rows.push_back({"Image Width", number(full.width, locale) + pixels});
    rows.push_back({"Image Height", number(full.height, locale) + pixels});
    const ImageSize tile = loader->getTileSize(imageIndex);
    // Both tile dimensions must be nonzero.
    if (tile.width != 0 && tile.height != 0 && !hideTileRows)
    {
        rows.push_back({"Tile Width", number(tile.width, locale) + pixels});
        rows.push_back({"Tile Height", number(tile.height, locale) + pixels});
    }
    if (const double dpi = loader->getResolution().x; dpi != 0.0)
        rows.push_back({"DPI", number(dpi, locale)});
    if (const double magnification = loader->getMagnification(imageIndex); magnification != 0.0)
        rows.push_back({"Magnification", number(magnification, locale) + "X"});
    if (!hideTileRows)
    {
        // Layers are numbered from 1 in the order the loader returns them.
        int n = 1;
        for (const ImageSize& level : loader->getLevelSizes(imageIndex))
            rows.push_back(
                {"Layer " + juce::String(n++),
                 number(level.width, locale) + " x " + number(level.height, locale) + pixels});
    }
    if (thumbnail.width != 0 && thumbnail.height != 0)
        rows.push_back({"Thumbnail", number(thumbnail.width, locale) + " x " +
                                         number(thumbnail.height, locale) + pixels});
    return rows;
}
