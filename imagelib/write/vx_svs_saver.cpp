/*
 * Writes one image as a flat, strip-organised TIFF with a single directory, choosing plain or
 * BigTIFF layout only at the end. Set resolution and compression first, then call beginStripImage,
 * which builds the directory with strip offset and byte-count tables sized for every strip. The
 * first strip to be written puts a header and that directory at offset 16. Each strip, raw or
 * already encoded, is then appended at the stream's end and its slot in the tables is filled.
 * finish checks that every slot is filled, then rewrites the header and directory with the final
 * offsets.
 */
#include "write/vx_svs_saver.h"

#include "core/vx_image_container.h"
#include "tiff/vx_tiff_tags.h"
#include "tiff/vx_tiff_types.h"
#include "write/horizontal_predictor.h"
#include "write/lzw_encode.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace
{
constexpr uint16_t tagPlanarConfiguration = 284;
constexpr uint16_t tagOrientation = 274;
constexpr uint16_t tagImageDepth = 32997;
constexpr int32_t resolutionUnitInch = 2;
constexpr int32_t predictorHorizontal = 2;

// One export writes at a time; these serialise the directory and the strip appends.
std::mutex directoryLock;
std::mutex fileWriteLock;

bool supportedFormat(int32_t format)
{
    return format == PF_RGB || format == PF_GRAY || format == PF_GRAY16 || format == PF_RGB48;
}

vx_svs_ifdItem shortEntry(uint16_t tag, std::initializer_list<uint16_t> values)
{
    vx_svs_ifdItem entry(tag, VX_TIFF_SHORT);
    for (const uint16_t value : values)
        entry.appendShort(value);
    return entry;
}

vx_svs_ifdItem longEntry(uint16_t tag, uint32_t value)
{
    vx_svs_ifdItem entry(tag, VX_TIFF_LONG);
    entry.appendLong(value);
    return entry;
}
} // namespace

vx_svs_saver::vx_svs_saver(vx_ptr<vx_stream> output)
    : stream(vx_make<vx_svs_stream>(std::move(output)))
{
    header.firstOffset = 16;
    mainDirectory.kindId = 0;
}

void vx_svs_saver::setResolution(double x, double y)
{
    xResolution = x;
    yResolution = y;
}

bool vx_svs_saver::setCompression(int32_t code)
{
    if (code != VX_COMPRESSION_NONE && code != VX_COMPRESSION_LZW)
        return false;
    compression = code;
    return true;
}

// Rounds up so a short last strip still counts, in 64 bits so height plus rows cannot overflow;
// e.g. height 1000 with 256 rows per strip gives (1000 + 255) / 256 = 4 strips, the last one 232
// rows.
int32_t vx_svs_saver::stripCount() const
{
    if (rowsPerStrip <= 0)
        return 0;
    return static_cast<int32_t>((int64_t {imageHeight} + rowsPerStrip - 1) / rowsPerStrip);
}

// Refused once the header is on the stream, since the directory written there could no longer
// change; rows above the height are clamped, so 512 rows for a height of 300 gives a single
// 300-row strip.
bool vx_svs_saver::beginStripImage(int32_t width, int32_t height, int32_t format, int32_t rows)
{
    if (width <= 0 || height <= 0 || rows <= 0 || !supportedFormat(format) || headerWritten)
        return false;
    imageWidth = width;
    imageHeight = height;
    pixelFormat = format;
    rowsPerStrip = std::min(rows, height);
    mainDirectory.rowsPerStrip = rowsPerStrip;
    mainDirectory.pixelFormat = format;
    return buildDirectory();
}

// Entries go through add, which skips a tag already present, so a second build keeps the first
// values; the closing count check then fails if an earlier build reserved a different number of
// strips.
bool vx_svs_saver::buildDirectory()
{
    const bool colour = pixelFormat == PF_RGB || pixelFormat == PF_RGB48;
    const uint16_t bits = static_cast<uint16_t>(formatBitsPerChannel(pixelFormat));
    vx_svs_ifdDir& dir = mainDirectory;
    // A later build keeps what exists; addEntry refuses the duplicates quietly enough.
    const auto add = [&dir](vx_svs_ifdItem entry)
    {
        if (!dir.findEntry(entry.getTag()).isValid())
            dir.addEntry(std::move(entry));
    };
    add(longEntry(VX_TAG_NEW_SUBFILE_TYPE, 0));
    add(longEntry(VX_TAG_IMAGE_WIDTH, static_cast<uint32_t>(imageWidth)));
    add(longEntry(VX_TAG_IMAGE_LENGTH, static_cast<uint32_t>(imageHeight)));
    add(colour ? shortEntry(VX_TAG_BITS_PER_SAMPLE, {bits, bits, bits})
               : shortEntry(VX_TAG_BITS_PER_SAMPLE, {bits}));
    add(shortEntry(VX_TAG_SAMPLES_PER_PIXEL, {static_cast<uint16_t>(colour ? 3 : 1)}));
    add(shortEntry(VX_TAG_COMPRESSION, {static_cast<uint16_t>(compression)}));
    add(shortEntry(
        VX_TAG_PHOTOMETRIC,
        {static_cast<uint16_t>(colour ? VX_PHOTOMETRIC_RGB : VX_PHOTOMETRIC_MINISBLACK)}));
    add(shortEntry(tagPlanarConfiguration, {1}));
    add(shortEntry(tagOrientation, {1}));

    std::string description = "Created by Velaxis Services";
    // The magnification is truncated to an integer, so 40.0 adds "|AppMag = 40"; values below 1
    // add nothing.
    if (appMag >= 1.0 && appMag < 1e9)
        description += "|AppMag = " + std::to_string(static_cast<int64_t>(appMag));
    vx_svs_ifdItem text(VX_TAG_IMAGE_DESCRIPTION, VX_TIFF_ASCII);
    text.setString(description, false);
    add(std::move(text));
    add(longEntry(tagImageDepth, 1));
    // A SHORT holds up to 65535 rows; larger strips need a LONG entry.
    if (rowsPerStrip <= std::numeric_limits<uint16_t>::max())
        add(shortEntry(VX_TAG_ROWS_PER_STRIP, {static_cast<uint16_t>(rowsPerStrip)}));
    else
        add(longEntry(VX_TAG_ROWS_PER_STRIP, static_cast<uint32_t>(rowsPerStrip)));

    // Offsets are 64-bit so the same table serves a BigTIFF; byte counts stay 32-bit, which is why
    // writeEncodedStrip refuses larger strips.
    vx_svs_ifdItem offsets(VX_TAG_STRIP_OFFSETS, VX_TIFF_LONG8);
    vx_svs_ifdItem counts(VX_TAG_STRIP_BYTE_COUNTS, VX_TIFF_LONG);
    if (!offsets.reserveCount(stripCount()) || !counts.reserveCount(stripCount()))
        return false;
    add(std::move(offsets));
    add(std::move(counts));
    // The horizontal predictor is only ever applied before LZW, so the tag appears only for LZW.
    if (compression == VX_COMPRESSION_LZW)
        add(shortEntry(VX_TAG_PREDICTOR, {predictorHorizontal}));

    if (xResolution > 0.0 && yResolution > 0.0)
    {
        vx_svs_ifdItem x(VX_TAG_X_RESOLUTION, VX_TIFF_RATIONAL);
        vx_svs_ifdItem y(VX_TAG_Y_RESOLUTION, VX_TIFF_RATIONAL);
        // A resolution 32-bit rationals cannot hold is left out rather than written wrapped.
        if (x.appendRational(xResolution) && y.appendRational(yResolution))
        {
            add(std::move(x));
            add(std::move(y));
            add(shortEntry(VX_TAG_RESOLUTION_UNIT, {resolutionUnitInch}));
            dir.xResolution = xResolution;
            dir.yResolution = yResolution;
        }
    }
    return dir.findEntry(VX_TAG_STRIP_OFFSETS).getCount() == stripCount();
}

// Idempotent under directoryLock, so strips arriving at once write the header only once. The
// directory must land at offset 16 where the header points; any failure sets failed so finish
// refuses.
bool vx_svs_saver::writeHeaderAndDirectory()
{
    const std::lock_guard guard(directoryLock);
    if (headerWritten)
        return true;
    header.bigTiff = false;
    header.firstOffset = 16;
    mainDirectory.setOffset(0);
    mainDirectory.setBigTiff(false);
    if (rowsPerStrip <= 0 || !stream->writeHeader(header) ||
        !mainDirectory.writeDirectory(*stream) || mainDirectory.getOffset() != 16)
    {
        std::fputs("Failed to write header and directories\n", stderr);
        failed = true;
        return false;
    }
    headerWritten = true;
    return true;
}

// For no compression the rows are copied straight into out. For LZW they are gathered into a
// per-thread buffer that later calls on the same thread reuse, differenced row by row and then
// encoded into out. Takes everything as arguments, so workers can encode strips in parallel.
bool vx_svs_saver::encodeStrip(std::span<const uint8_t* const> rows, int32_t width, int32_t format,
                               int32_t code, std::vector<uint8_t>& out)
{
    const int64_t bytesPerPixel = formatBytesPerPixel(format);
    const auto rowCount = static_cast<int32_t>(rows.size());
    if (width <= 0 || rowCount <= 0 || bytesPerPixel == 0 ||
        (code != VX_COMPRESSION_NONE && code != VX_COMPRESSION_LZW))
        return false;
    // Rows are packed without padding, e.g. 3 bytes per pixel at width 1000 gives 3000 bytes a
    // row, whatever the caller's stride.
    const auto rowBytes = static_cast<size_t>(width * bytesPerPixel);
    const size_t total = rowBytes * static_cast<size_t>(rowCount);
    // The predictor works on a copy; the rows belong to the caller.
    thread_local std::vector<uint8_t> gathered;
    std::vector<uint8_t>& target = code == VX_COMPRESSION_NONE ? out : gathered;
    try
    {
        target.resize(total);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    for (int32_t i = 0; i < rowCount; ++i)
        std::memcpy(target.data() + rowBytes * static_cast<size_t>(i), rows[size_t(i)], rowBytes);
    if (code == VX_COMPRESSION_NONE)
        return true;
    const int channels = formatChannels(format);
    const int bits = formatBitsPerChannel(format);
    // The predictor runs per row, so each row's first pixel is stored as it is.
    for (int32_t i = 0; i < rowCount; ++i)
        if (!applyHorizontalPredictor(target.data() + rowBytes * static_cast<size_t>(i), rowBytes,
                                      channels, bits))
            return false;
    return vx_lzw_encode(target, out);
}

// firstRow must start a strip and the image must match the strip exactly; the last strip is
// shorter, e.g. 232 rows for height 1000 with 256 rows per strip.
bool vx_svs_saver::writeStrip(int32_t firstRow, imageContainer* image)
{
    if (!image || !image->isAllocated() || rowsPerStrip <= 0 || firstRow < 0 ||
        firstRow % rowsPerStrip != 0 || image->getType() != pixelFormat)
        return false;
    const int32_t expectedRows = std::min(rowsPerStrip, imageHeight - firstRow);
    if (image->getWidth() != imageWidth || image->getHeight() != expectedRows)
        return false;
    std::vector<uint8_t> encoded;
    {
        // The pixel lock is held only for encoding and released before the file write.
        const ContainerLock pixels(image);
        if (!pixels.data())
            return false;
        std::vector<const uint8_t*> rows;
        for (int32_t i = 0; i < expectedRows; ++i)
            rows.push_back(pixels.data() + ptrdiff_t {i} * pixels.stride());
        if (!encodeStrip(rows, imageWidth, pixelFormat, compression, encoded))
            return false;
    }
    return writeEncodedStrip(firstRow / rowsPerStrip, encoded);
}

// A slot still at offset 0 marks a strip not yet written, so a second write of the same strip is
// refused.
bool vx_svs_saver::writeEncodedStrip(int32_t stripIndex, std::span<const uint8_t> bytes)
{
    if (stripIndex < 0 || stripIndex >= stripCount() || bytes.empty() ||
        bytes.size() > std::numeric_limits<uint32_t>::max())
        return false;
    if (!writeHeaderAndDirectory())
        return false;
    const std::lock_guard guard(fileWriteLock);
    vx_svs_ifdItem& offsets = mainDirectory.findEntry(VX_TAG_STRIP_OFFSETS);
    vx_svs_ifdItem& counts = mainDirectory.findEntry(VX_TAG_STRIP_BYTE_COUNTS);
    int64_t previous = 0;
    if (!offsets.isValid() || !counts.isValid() || !offsets.getInt64At(stripIndex, previous) ||
        previous != 0)
        return false;
    // Strips are appended in the order they arrive, not by index; the tables record where each one
    // went. The position must be past the header.
    const int64_t at = stream->seekEnd();
    if (at <= 0 || !stream->writeBytes(bytes))
    {
        failed = true;
        return false;
    }
    return offsets.setLong8At(stripIndex, static_cast<uint64_t>(at)) &&
           counts.setLongAt(stripIndex, static_cast<uint32_t>(bytes.size()));
}

// Checks failed and headerWritten before taking directoryLock; every strip must already be
// written, or finish fails.
bool vx_svs_saver::finish()
{
    if (failed || !headerWritten)
        return false;
    const std::lock_guard guard(directoryLock);
    // A missing strip would leave an offset of 0: the file would claim image data in its header.
    const vx_svs_ifdItem& offsets = mainDirectory.findEntry(VX_TAG_STRIP_OFFSETS);
    for (int32_t i = 0; i < stripCount(); ++i)
    {
        int64_t offset = 0;
        if (!offsets.getInt64At(i, offset) || offset == 0)
            return false;
    }
    const int64_t end = stream->seekEnd();
    if (end <= 0)
        return false;
    // Switches to BigTIFF once the data plus the directory's reserved size reaches threshold, so
    // no offset of the finished file overflows 32 bits; the header and directory are then written
    // again in that layout.
    header.bigTiff = static_cast<uint64_t>(end) + mainDirectory.reservedSize() >= threshold;
    header.firstOffset = 16;
    mainDirectory.setBigTiff(header.bigTiff);
    // A single image: no further directory follows.
    mainDirectory.setNextOffset(0);
    return stream->writeHeader(header) && mainDirectory.writeWithData(*stream) &&
           mainDirectory.writeDirectory(*stream);
}

// Returns null for a null stream or when allocation fails.
vx_ptr<vx_svs_saver> vx_createSvsSaver(vx_ptr<vx_stream> stream)
{
    if (!stream)
        return nullptr;
    auto* saver = new (std::nothrow) vx_svs_saver(std::move(stream));
    return vx_ptr<vx_svs_saver>(saver);
}
