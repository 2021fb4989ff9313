/*
 * Builds the file side of an export from its settings. Format 7 gives a JpegSink, which plans row
 * bands with planJpegSegments, compresses each band with encodeJpegSegment and joins them through
 * a JpegSegmentWriter. The uncompressed and LZW TIFF formats give a TiffSink, which starts a strip
 * image on an svs saver and passes strips to it. In both sinks, encode is const and reads only a
 * copied plan or settings, while write and finish move the backend forward. A settings problem
 * returns null and fills `reason` before any sink exists.
 */
#include "write/export_sink.h"

#include "core/vx_image_container_format.h"
#include "tiff/vx_tiff_tags.h"
#include "write/jpeg_segments.h"
#include "write/vx_svs_saver.h"

namespace
{
// JPEG chunks: 64 rows (eight MCU rows) keep every core busy and the headers negligible.
constexpr int32_t jpegSegmentRows = 64;

// The chunks are the saver's strips. Encoding calls a static function of vx_svs_saver with the
// copied settings and never uses the saver object, so it can run on any thread while write runs on
// one.
class TiffSink : public ExportSink
{
public:
    TiffSink(const ExportSinkSettings& s, vx_ptr<vx_svs_saver> writer)
        : settings(s), saver(std::move(writer))
    {
    }

    int32_t chunkRows() const override { return saver->getRowsPerStrip(); }
    int32_t chunkCount() const override { return saver->stripCount(); }
    bool encode(int32_t, std::span<const uint8_t* const> rows,
                std::vector<uint8_t>& out) const override
    {
        return vx_svs_saver::encodeStrip(rows, settings.width, settings.pixelFormat,
                                         settings.format, out);
    }
    bool write(int32_t chunk, std::span<const uint8_t> bytes) override
    {
        return saver->writeEncodedStrip(chunk, bytes);
    }
    bool finish() override { return saver->finish(); }

private:
    ExportSinkSettings settings;
    vx_ptr<vx_svs_saver> saver;
};

class JpegSink : public ExportSink
{
public:
    // The members are declared plan, stream, writer, so the writer is built only after `stream` is
    // set and can bind to `*stream`. Reordering the declarations would dereference an empty
    // pointer.
    JpegSink(const JpegSegmentPlan& p, vx_ptr<vx_stream> s)
        : plan(p), stream(std::move(s)), writer(plan, *stream)
    {
    }

    int32_t chunkRows() const override { return plan.rowsPerSegment; }
    int32_t chunkCount() const override { return plan.segments; }
    bool encode(int32_t, std::span<const uint8_t* const> rows,
                std::vector<uint8_t>& out) const override
    {
        return encodeJpegSegment(plan, rows, out);
    }
    bool write(int32_t chunk, std::span<const uint8_t> bytes) override
    {
        return writer.writeSegment(chunk, bytes);
    }
    bool finish() override { return writer.finish(); }

private:
    JpegSegmentPlan plan;
    // Held here because the writer keeps only a reference. Members are destroyed in reverse order,
    // so the writer goes first and the stream outlives it.
    vx_ptr<vx_stream> stream;
    JpegSegmentWriter writer;
};
} // namespace

std::unique_ptr<ExportSink> createExportSink(const ExportSinkSettings& s, vx_ptr<vx_stream> stream,
                                             std::string& reason)
{
    if (!stream)
    {
        reason = "no output stream";
        return nullptr;
    }
    if (s.format == 7)
    {
        // These are checked before planning, so a 16-bit format gets this reason rather than a
        // later failure.
        if (s.pixelFormat != PF_RGB && s.pixelFormat != PF_GRAY)
        {
            reason = "JPEG holds 8-bit gray or RGB samples only";
            return nullptr;
        }
        JpegSegmentPlan plan;
        // Three components for RGB, one for gray. Bands are about jpegSegmentRows (64) rows, which
        // planJpegSegments rounds to whole MCU rows.
        if (!planJpegSegments(s.width, s.height, s.pixelFormat == PF_RGB ? 3 : 1, s.quality,
                              jpegSegmentRows, plan, reason))
            return nullptr;
        return std::make_unique<JpegSink>(plan, std::move(stream));
    }
    // Any other code is rejected before a saver is created, so nothing has been written to the
    // stream yet.
    if (s.format != VX_COMPRESSION_NONE && s.format != VX_COMPRESSION_LZW)
    {
        reason = "unknown export format " + std::to_string(s.format);
        return nullptr;
    }
    auto saver = vx_createSvsSaver(std::move(stream));
    if (!saver)
    {
        reason = "out of memory";
        return nullptr;
    }
    // Resolution, compression and magnification are set before beginStripImage starts the image.
    saver->setResolution(s.xResolution, s.yResolution);
    saver->setCompression(s.format);
    saver->setAppMag(s.magnification);
    // A zero threshold leaves the saver's own threshold in place.
    if (s.bigTiffThreshold > 0)
        saver->setBigTiffThreshold(s.bigTiffThreshold);
    if (!saver->beginStripImage(s.width, s.height, s.pixelFormat, s.rowsPerStrip))
    {
        reason = "a TIFF of " + std::to_string(s.width) + " x " + std::to_string(s.height) +
                 " in pixel format " + std::to_string(s.pixelFormat) + " cannot be written";
        return nullptr;
    }
    // The settings are copied into the sink, so encode does not depend on the caller's object.
    return std::make_unique<TiffSink>(s, std::move(saver));
}
