/*
 * Reads the strip layout of an untiled TIFF directory and plans a tile pyramid over it.
 * readFlatStripLayout refuses tiled directories, compressions other than none and LZW, unsupported
 * predictors, samples and planar configurations. It then derives the row size and whether 16-bit
 * samples need byte-swapping. readStrips loads the strip tables and checks each strip against the
 * file size. The outputs are written only on full success; each refusal returns false with a
 * reason.
 */
#include "loaders/flat_tiff_layout.h"

#include "core/vx_image_container_format.h"
#include "loaders/pyramid_slide_scale.h"
#include "loaders/pyramid_vendor_layout.h"
#include "tiff/vx_svs_ifdDir_read.h"
#include "tiff/vx_svs_stream_read.h"
#include "tiff/vx_tiff_tags.h"

#include <algorithm>
#include <bit>

namespace
{
constexpr uint16_t tagPlanarConfiguration = 284;

bool acceptedFormat(int32_t format)
{
    return format == PF_RGB || format == PF_GRAY || format == PF_GRAY16 || format == PF_RGB48;
}

// Lets each refusal set its reason and return false in one statement.
bool fail(std::string& reason, const char* text)
{
    reason = text;
    return false;
}

bool readStrips(vx_svs_stream_read& reader, vx_svs_ifdDir_read& directory, int64_t fileSize,
                FlatStripLayout& layout, std::string& reason)
{
    auto& rowsEntry = directory.findEntry(VX_TAG_ROWS_PER_STRIP);
    int64_t rowsPerStrip = 0;
    if (!rowsEntry.isValid() || rowsEntry.getCount() < 1 || !rowsEntry.getInt64At(0, rowsPerStrip))
        return fail(reason, "flat TIFF without RowsPerStrip");
    if (rowsPerStrip <= 0)
        return fail(reason, "flat TIFF with RowsPerStrip 0");
    // TIFF's default (2^32 - 1) and any larger value mean one strip for the whole image.
    layout.rowsPerStrip = std::min<int64_t>(rowsPerStrip, layout.height);

    auto& offsets = directory.findEntry(VX_TAG_STRIP_OFFSETS);
    auto& counts = directory.findEntry(VX_TAG_STRIP_BYTE_COUNTS);
    if (!offsets.isValid() || !counts.isValid())
        return fail(reason, "flat TIFF without strip offsets or byte counts");
    // Ceiling division. Example: 1000 rows at 256 rows per strip give (1000 + 255) / 256 = 4
    // strips.
    const int64_t strips = (layout.height + layout.rowsPerStrip - 1) / layout.rowsPerStrip;
    // Longer tables are accepted; only the first strips entries are read.
    if (offsets.getCount() < strips || counts.getCount() < strips)
        return fail(reason, "flat TIFF whose strips do not cover the image");
    offsets.loadValues(reader);
    counts.loadValues(reader);
    if (!offsets.isLoaded() || !counts.isLoaded())
        return fail(reason, "flat TIFF whose strip tables cannot be read");

    std::vector<uint64_t> starts;
    std::vector<uint64_t> sizes;
    // A huge strip count from the file becomes a refusal instead of an escaping allocation
    // exception.
    try
    {
        starts.resize(static_cast<size_t>(strips));
        sizes.resize(static_cast<size_t>(strips));
    }
    catch (const std::exception&)
    {
        return fail(reason, "flat TIFF with too many strips");
    }
    for (int64_t i = 0; i < strips; ++i)
    {
        int64_t offset = 0;
        int64_t count = 0;
        const auto index = static_cast<int32_t>(i);
        if (!offsets.getInt64At(index, offset) || !counts.getInt64At(index, count))
            return fail(reason, "flat TIFF with unreadable strip entries");
        // Rows in strip i. For the last strip of the example above this is min(256, 1000 - 3 *
        // 256) = 232.
        const int64_t rows = std::min(layout.rowsPerStrip, layout.height - i * layout.rowsPerStrip);
        // An LZW strip may be any size; only uncompressed ones must hold their rows.
        const int64_t needed =
            layout.compression == VX_COMPRESSION_NONE ? rows * layout.rowBytes : 1;
        // Comparing count with fileSize - offset checks the strip's end without forming offset +
        // count. An offset of 0 would point at the file header and is refused.
        if (offset <= 0 || count < needed || offset > fileSize || count > fileSize - offset)
            return fail(reason, "flat TIFF whose strips lie outside the file or are too short");
        starts[static_cast<size_t>(i)] = static_cast<uint64_t>(offset);
        sizes[static_cast<size_t>(i)] = static_cast<uint64_t>(count);
    }
    // The layout receives its tables only after every strip passed.
    layout.stripOffsets = std::move(starts);
    layout.stripBytes = std::move(sizes);
    return true;
}
} // namespace

bool readFlatStripLayout(vx_svs_stream_read& reader, vx_svs_ifdDir_read& directory,
                         int64_t fileSize, FlatStripLayout& out, FlatTiffInfo& info,
                         std::string& reason)
{
    // Any sign of tiling refuses the directory: its own tiled flag or either tile tag.
    if (directory.isTiled() || directory.findEntry(VX_TAG_TILE_OFFSETS).isValid() ||
        directory.findEntry(VX_TAG_TILE_WIDTH).isValid())
        return fail(reason, "tiled TIFF without a readable pyramid");
    const int32_t compression = directory.getCompression();
    if (compression != VX_COMPRESSION_NONE && compression != VX_COMPRESSION_LZW)
    {
        reason = "compressed flat TIFF (compression " + std::to_string(compression) +
                 "); only uncompressed and LZW strips are read";
        return false;
    }
    FlatStripLayout layout;
    layout.compression = compression;
    // Readers ignore a predictor on uncompressed strips; floating-point prediction is not read.
    const auto& predictor = directory.findEntry(VX_TAG_PREDICTOR);
    // Only LZW strips consult the predictor; TIFF's values 1 (none) and 2 (horizontal
    // differencing) are accepted.
    if (compression == VX_COMPRESSION_LZW && predictor.isValid() &&
        (!predictor.getInt32(layout.predictor) || (layout.predictor != 1 && layout.predictor != 2)))
        return fail(reason, "flat TIFF with an unsupported predictor");
    layout.pixelFormat = directory.derivePixelFormat(reader);
    if (!acceptedFormat(layout.pixelFormat))
        return fail(reason, "flat TIFF with unsupported samples (only 8 or 16-bit gray or RGB)");
    // Separate colour planes would be read as interleaved pixels.
    const auto& planar = directory.findEntry(tagPlanarConfiguration);
    // A missing tag counts as 1, interleaved samples, TIFF's default.
    int32_t planarValue = 1;
    if (planar.isValid() && (!planar.getInt32(planarValue) || planarValue != 1))
        return fail(reason, "flat TIFF with separate colour planes");
    layout.width = directory.getImageWidth();
    layout.height = directory.getImageLength();
    if (layout.width <= 0 || layout.height <= 0)
        return fail(reason, "flat TIFF without an image size");
    layout.bytesPerPixel = static_cast<int32_t>(formatBytesPerPixel(layout.pixelFormat));
    // Kept in int64_t so the row size cannot overflow. Example: 100000 pixels at 3 bytes each is
    // 300000 bytes.
    layout.rowBytes = int64_t {layout.width} * layout.bytesPerPixel;
    // Byte order matters only for 16-bit samples. They are swapped when the file's order differs
    // from the machine's.
    layout.swapSamples = formatBitsPerChannel(layout.pixelFormat) == 16 &&
                         reader.isLittleEndian() != (std::endian::native == std::endian::little);
    if (!readStrips(reader, directory, fileSize, layout, reason))
        return false;
    // The check uses the full strip height. Example: 4096 rows of 10000 pixels at 3 bytes each
    // give 122,880,000 bytes (about 117 MiB) to compare with maxLzwStripBytes.
    if (compression == VX_COMPRESSION_LZW &&
        layout.rowsPerStrip * layout.rowBytes > FlatStripLayout::maxLzwStripBytes)
        return fail(reason, "flat TIFF whose LZW strips are too large to read (more than 64 MiB "
                            "each decoded)");

    FlatTiffInfo found;
    found.description = readEntryText(directory.findEntry(VX_TAG_IMAGE_DESCRIPTION), reader);
    // Without a scale from the resolution tags, these fields keep their defaults. The one
    // pixels-per-inch value is used for both axes.
    if (const auto scale = scaleFromResolutionTags(directory, reader))
    {
        found.magnification = scale->magnification;
        found.resolution = {scale->pixelsPerInch, scale->pixelsPerInch};
    }
    // The outputs change only here, so a refused directory leaves out and info untouched.
    out = std::move(layout);
    info = std::move(found);
    return true;
}

// Level 0 is the full image. Each further level quarters both sides by integer division while the
// current grid exceeds 4 tiles in both directions. Example: an image of 20T x 10T pixels (T being
// flatTileSize) gives grid 20 x 10, then 5T x 2.5T with grid 5 x 3; since 3 is not above 4,
// planning stops there with scales 1 and 4.
std::vector<FlatLevel> planFlatLevels(int32_t width, int32_t height)
{
    const auto gridOf = [](ImageSize size)
    {
        return ImageSize {(size.width + flatTileSize - 1) / flatTileSize,
                          (size.height + flatTileSize - 1) / flatTileSize};
    };
    std::vector<FlatLevel> levels;
    FlatLevel level {{width, height}, gridOf({width, height}), 1};
    levels.push_back(level);
    while (level.grid.width > 4 && level.grid.height > 4)
    {
        level.size = {level.size.width / 4, level.size.height / 4};
        level.scale *= 4;
        level.grid = gridOf(level.size);
        levels.push_back(level);
    }
    return levels;
}

// Gives display names for some pyramid layout kinds, and null for any other kind.
const char* refusedLayoutName(int32_t kind)
{
    switch (kind)
    {
    case PYRAMID_LEICA_SCN:
        return "Leica SCN";
    case PYRAMID_VENTANA_BIF:
        return "Ventana BIF";
    case PYRAMID_MCU_OFFSETS:
        return "JPEG levels with MCU offsets";
    case PYRAMID_VENTANA:
        return "Ventana";
    case PYRAMID_PHILIPS:
        return "Philips";
    default:
        return nullptr;
    }
}
