/*
 * Turns an untiled strip directory into one whole picture in two phases. gatherAssociatedStrips
 * checks size, compression and sample layout, checks each strip's offset and count against the
 * file, and copies the stored bytes into an AssociatedStrips. buildAssociatedPicture then needs no
 * reader: it joins JPEG strips into one stream, or decodes each strip into its own band of packed
 * red-green-blue rows. The split lets the reading phase run under the reader's lock and the
 * decoding phase run outside it.
 */
#include "loaders/pyramid_associated_image.h"

#include "core/vx_image_container_format.h"
#include "core/vx_raw_tile.h"
#include "tiff/jpeg_strip_join.h"
#include "tiff/vx_svs_ifdDir_read.h"
#include "tiff/vx_svs_stream_read.h"
#include "tiff/vx_tiff_tags.h"

#include <algorithm>
#include <cstring>

namespace
{
// TIFF planar configuration 2 stores each sample in its own plane; only interleaved samples are
// accepted.
constexpr int32_t planarSeparate = 2;
constexpr uint16_t tagPlanarConfiguration = 284;

// An absent tag gives the fallback and succeeds; a present tag that cannot be read as an integer
// fails.
bool readInteger(const vx_svs_ifdItem_read& entry, int64_t fallback, int64_t& out)
{
    if (!entry.isValid())
    {
        out = fallback;
        return true;
    }
    return entry.getInt64At(0, out);
}
} // namespace

bool gatherAssociatedStrips(vx_svs_ifdDir_read& dir, vx_svs_stream_read& reader, int64_t fileSize,
                            AssociatedStrips& out, std::string& reason)
{
    out = AssociatedStrips {};
    out.width = dir.getImageWidth();
    out.height = dir.getImageLength();
    // The product is formed in 64 bits, so a claimed 70000 x 70000 is compared to maxPixels (2^26
    // = 67,108,864) without overflowing 32 bits.
    if (out.width <= 0 || out.height <= 0 ||
        int64_t {out.width} * out.height > AssociatedStrips::maxPixels)
    {
        reason = "picture size missing or too large";
        return false;
    }

    out.samples.compression = dir.getCompression();
    // JPEG strips are kept as stored and joined later, so the sample layout checks below apply
    // only to the other compressions.
    const bool jpeg = out.samples.compression == 7;
    if (!jpeg)
    {
        if (!isSampleBlockCompression(out.samples.compression))
        {
            reason = "compression " + std::to_string(out.samples.compression) + " not supported";
            return false;
        }
        int64_t planar = 1, predictor = 1;
        // The format must derive to PF_RGB, and PlanarConfiguration and Predictor default to 1
        // when absent; any unreadable tag refuses the picture.
        if (dir.derivePixelFormat(reader) != PF_RGB ||
            !readInteger(dir.findEntry(tagPlanarConfiguration), 1, planar) ||
            planar == planarSeparate || !readInteger(dir.findEntry(VX_TAG_PREDICTOR), 1, predictor))
        {
            reason = "only 8-bit red-green-blue pictures are read";
            return false;
        }
        out.samples.samplesPerPixel = 3;
        out.samples.bitsPerSample = 8;
        out.samples.predictor = static_cast<int32_t>(predictor);
        // The file's byte order goes into the layout the decoder receives.
        out.samples.bigEndian = !reader.isLittleEndian();
    }

    // TIFF's default RowsPerStrip (2^32 - 1) and anything beyond the height mean one strip.
    int64_t rowsPerStrip = out.height;
    // Height 1000 with RowsPerStrip 300 keeps 300; a missing, unreadable, zero or negative value,
    // or one over the height, gives one strip of all rows.
    if (!readInteger(dir.findEntry(VX_TAG_ROWS_PER_STRIP), out.height, rowsPerStrip) ||
        rowsPerStrip <= 0 || rowsPerStrip > out.height)
        rowsPerStrip = out.height;
    out.rowsPerStrip = static_cast<int32_t>(rowsPerStrip);
    // Rounds up: 1000 rows at 300 per strip is 4 strips, the last holding 100 rows.
    const int64_t stripCount = (out.height + rowsPerStrip - 1) / rowsPerStrip;

    auto& offsets = dir.findEntry(VX_TAG_STRIP_OFFSETS);
    auto& counts = dir.findEntry(VX_TAG_STRIP_BYTE_COUNTS);
    // The values must be loaded before getCount and getInt64At can be used; entries beyond
    // stripCount are ignored.
    offsets.loadValues(reader);
    counts.loadValues(reader);
    if (offsets.getCount() < stripCount || counts.getCount() < stripCount)
    {
        reason = "strip offsets or byte counts missing";
        return false;
    }

    // Strips of a sound file do not overlap, so together they fit in the file.
    const int64_t rowBytes = int64_t {out.width} * 3;
    int64_t total = 0;
    out.strips.resize(static_cast<size_t>(stripCount));
    for (int64_t i = 0; i < stripCount; ++i)
    {
        int64_t offset = 0, count = 0;
        // count > fileSize - offset is tested instead of offset + count > fileSize, so a huge
        // count cannot overflow the sum.
        if (!offsets.getInt64At(static_cast<int32_t>(i), offset) ||
            !counts.getInt64At(static_cast<int32_t>(i), count) || offset <= 0 || count <= 0 ||
            offset > fileSize || count > fileSize - offset)
        {
            reason = "strip " + std::to_string(i) + " lies outside the file";
            return false;
        }
        // Uncompressed strips are cut to their nominal size: width 100 and 64 rows keep at most
        // 19,200 bytes.
        if (out.samples.compression == 1)
            count = std::min(count, rowBytes * rowsPerStrip);
        total += count;
        // The running total bounds the memory of all strips together, not just of each one.
        if (total > fileSize || total > vx_raw_tile::maxBytes)
        {
            reason = "strips larger than the file";
            return false;
        }
        auto& strip = out.strips[static_cast<size_t>(i)];
        strip.resize(static_cast<size_t>(count));
        if (!reader.seek(static_cast<uint64_t>(offset)) || !reader.readBytes(strip))
        {
            reason = "strip " + std::to_string(i) + " cannot be read";
            return false;
        }
    }

    // JPEGTables are optional; without the tag jpegTables stays empty.
    if (jpeg)
    {
        auto& tables = dir.findEntry(VX_TAG_JPEG_TABLES);
        if (tables.isValid())
        {
            tables.loadValues(reader);
            const auto bytes = tables.getValues();
            out.jpegTables.assign(bytes.begin(), bytes.end());
        }
    }
    return true;
}

bool buildAssociatedPicture(const AssociatedStrips& strips, vx_ptr<vx_raw_tile>& out,
                            std::string& reason)
{
    // Cleared first, so every failure below leaves the caller with null.
    out = nullptr;
    const ImageSize size {strips.width, strips.height};
    vx_ptr<vx_raw_tile> tile = vx_createRawTile();
    if (!tile)
    {
        reason = "out of memory";
        return false;
    }

    if (strips.samples.compression == 7)
    {
        // The spans view the gathered strips without copying them.
        std::vector<std::span<const uint8_t>> parts;
        parts.reserve(strips.strips.size());
        for (const auto& strip : strips.strips)
            parts.emplace_back(strip);
        // The height is passed along with the strips and tables; an empty result counts as
        // failure.
        const std::vector<uint8_t> joined = joinJPEGStrips(parts, strips.jpegTables, strips.height);
        if (joined.empty() || joined.size() > static_cast<size_t>(vx_raw_tile::maxBytes) ||
            !tile->allocate(static_cast<int32_t>(joined.size()), size))
        {
            reason = "JPEG strips cannot be joined";
            return false;
        }
        std::memcpy(tile->getData(), joined.data(), joined.size());
        tile->setCompression(7);
        out = std::move(tile);
        return true;
    }

    // A 400 x 300 picture has 1,200-byte rows and 360,000 bytes in all; the size is checked
    // against maxBytes before it is narrowed to int32.
    const int64_t rowBytes = int64_t {strips.width} * 3;
    const int64_t bytes = rowBytes * strips.height;
    if (bytes > vx_raw_tile::maxBytes || !tile->allocate(static_cast<int32_t>(bytes), size))
    {
        reason = "out of memory";
        return false;
    }
    const std::span<uint8_t> picture(tile->getData(), static_cast<size_t>(bytes));
    for (size_t i = 0; i < strips.strips.size(); ++i)
    {
        // The last strip may be short: height 1000 with 300 rows per strip gives strip 3 rows 900
        // to 999, 100 rows.
        const int64_t firstRow = static_cast<int64_t>(i) * strips.rowsPerStrip;
        const int64_t rows = std::min<int64_t>(strips.rowsPerStrip, strips.height - firstRow);
        // Each strip is decoded into its own slice of rows, so it cannot write outside its band;
        // any status except ok stops the build and names the strip.
        const auto status =
            decodeSampleBlock(strips.strips[i], strips.samples, rowBytes,
                              picture.subspan(static_cast<size_t>(firstRow * rowBytes),
                                              static_cast<size_t>(rows * rowBytes)));
        if (status != SampleBlockStatus::ok)
        {
            reason = "strip " + std::to_string(i) + ": " + describeSampleBlockStatus(status);
            return false;
        }
    }
    // Compression 1 marks the tile as decoded red-green-blue pixels, not stored data.
    tile->setCompression(1);
    out = std::move(tile);
    return true;
}
