/*
 * Compresses bands of rows into complete JPEGs and stitches them into one file. encodeJpegSegment
 * runs libjpeg on one band, writing into a vector that grows inside libjpeg's own destination
 * callbacks. JpegSegmentWriter takes the first band's markers, changes the frame height to the
 * whole image's and adds a restart interval. It then appends each band's entropy-coded data, with
 * an RSTn marker before every band after the first, and ends with one EOI. planJpegSegments picks
 * band heights so each band is a whole number of 8-row MCU rows and its MCU count fits the 16-bit
 * restart interval. writeSegment must be called for 0..segments-1 in order, tracked by `next`,
 * before finish.
 */
#include "write/jpeg_segments.h"

#include "core/vx_stream.h"
#include "decode/vx_jpeg_error.h"
#include "tiff/jpeg_markers.h"
#include "write/jpeg_setup.h"

#include <algorithm>
#include <jerror.h>
#include <new>

namespace
{
// Matches setJPEGSubsampling(…, 1) in encodeJpegSegment. With 1x1 factors everywhere an MCU is
// 8x8, and the plan's row and restart arithmetic depends on that.
constexpr int32_t mcuSide = 8; // every component sampled 1x1

// libjpeg destination growing a vector. Growing happens inside libjpeg's call: a failed
// allocation becomes libjpeg's own out-of-memory error (the guard's jump), never an exception
// through its C frames.
struct VectorDestination
{
    // Because `pub` is first, the pointer libjpeg keeps to it can be cast back to the whole struct
    // in destinationOf.
    jpeg_destination_mgr pub; // first: libjpeg sees only this part
    std::vector<uint8_t>* out;
};

VectorDestination& destinationOf(j_compress_ptr cinfo)
{
    return *reinterpret_cast<VectorDestination*>(cinfo->dest);
}

// Hands libjpeg the whole vector as free space. This depends on encodeJpegSegment having sized it
// first (at least 65536 bytes).
void initVector(j_compress_ptr cinfo)
{
    VectorDestination& d = destinationOf(cinfo);
    d.pub.next_output_byte = d.out->data();
    d.pub.free_in_buffer = d.out->size();
}

boolean growVector(j_compress_ptr cinfo)
{
    VectorDestination& d = destinationOf(cinfo);
    // Called with the whole buffer full.
    const size_t used = d.out->size();
    bool grown = true;
    try
    {
        // Doubling from a full buffer: 65536 bytes become 131072, and libjpeg goes on at offset
        // 65536 with 65536 bytes free.
        d.out->resize(used * 2);
    }
    catch (const std::bad_alloc&)
    {
        grown = false;
    }
    if (!grown)
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    d.pub.next_output_byte = d.out->data() + used;
    d.pub.free_in_buffer = d.out->size() - used;
    return TRUE;
}

void termVector(j_compress_ptr cinfo)
{
    VectorDestination& d = destinationOf(cinfo);
    // Cuts the vector back to what libjpeg wrote: its size minus the space still free.
    d.out->resize(d.out->size() - d.pub.free_in_buffer);
}

// `created` is set only once jpeg_create_compress has run. The destructor therefore destroys only
// an object libjpeg has set up, including when a libjpeg error ends the guarded block early.
struct Compressor
{
    jpeg_compress_struct cinfo {};
    JpegErrorManager errors;
    VectorDestination destination {};
    bool created = false;

    ~Compressor()
    {
        if (created)
            jpeg_destroy_compress(&cinfo);
    }
};

// JPEG marker lengths are stored big-endian and count their own two bytes.
uint16_t bigEndian16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
} // namespace

bool planJpegSegments(int32_t width, int32_t height, int32_t components, int32_t quality,
                      int32_t preferredRows, JpegSegmentPlan& plan, std::string& reason)
{
    // A side over maxJpegSide is rejected here, so the 16-bit height patched into the frame header
    // always fits.
    if (width < 1 || height < 1 || width > maxJpegSide || height > maxJpegSide)
    {
        reason = "a JPEG holds at most " + std::to_string(maxJpegSide) + " pixels a side (" +
                 std::to_string(width) + " x " + std::to_string(height) + " asked)";
        return false;
    }
    if (components != 1 && components != 3)
    {
        reason = "JPEG export takes gray or RGB samples";
        return false;
    }
    if (quality < 1 || quality > 100)
    {
        reason = "JPEG quality must lie between 1 and 100";
        return false;
    }
    // Example: width 1000 gives 125 MCUs per row; preferredRows 64 gives 8 MCU rows, so 64 rows
    // and a restart interval of 1000 MCUs. Height 1000 then needs (1000+63)/64 = 16 segments.
    const int32_t mcusPerRow = (width + mcuSide - 1) / mcuSide;
    // The lower bound keeps at least one MCU row when preferredRows is below 8. The upper bound
    // keeps mcusPerRow * mcuRows within 65535; with a width of 65500 (8188 MCUs) it allows 8 MCU
    // rows. Since mcusPerRow is at most 8188, the upper bound is never below 1, as clamp needs.
    const int32_t mcuRows = std::clamp(preferredRows / mcuSide, 1, 65535 / mcusPerRow);
    JpegSegmentPlan made;
    made.width = width;
    made.height = height;
    made.components = components;
    made.quality = quality;
    made.rowsPerSegment = mcuRows * mcuSide;
    made.segments = (height + made.rowsPerSegment - 1) / made.rowsPerSegment;
    made.restartInterval = static_cast<uint16_t>(mcusPerRow * mcuRows);
    // `plan` is assigned only after every check passes, so a failure leaves the caller's plan as
    // it was.
    plan = made;
    return true;
}

bool encodeJpegSegment(const JpegSegmentPlan& plan, std::span<const uint8_t* const> rows,
                       std::vector<uint8_t>& out)
{
    // Fewer rows than rowsPerSegment are accepted for the last, shorter band.
    if (rows.empty() || rows.size() > static_cast<size_t>(plan.rowsPerSegment))
        return false;
    try
    {
        // Room for the usual result; the destination grows when a picture needs more.
        out.resize(std::max<size_t>(65536, rows.size() * static_cast<size_t>(plan.width) *
                                               static_cast<size_t>(plan.components) / 4));
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    Compressor c;
    // The error manager is attached before jpeg_create_compress, which libjpeg needs in order to
    // report errors during creation.
    c.cinfo.err = &c.errors.pub;
    initJpegErrorManager(c.errors);
    c.destination.out = &out;
    c.destination.pub.init_destination = initVector;
    c.destination.pub.empty_output_buffer = growVector;
    c.destination.pub.term_destination = termVector;
    const auto lines = static_cast<JDIMENSION>(rows.size());
    return jpegGuarded(c.errors,
                       [&]
                       {
                           jpeg_create_compress(&c.cinfo);
                           c.created = true;
                           c.cinfo.dest = &c.destination.pub;
                           c.cinfo.image_width = static_cast<JDIMENSION>(plan.width);
                           // Each band is its own picture of `lines` rows. writeHeader later puts
                           // the full image height into the first band's frame header.
                           c.cinfo.image_height = lines;
                           c.cinfo.input_components = plan.components;
                           c.cinfo.in_color_space = plan.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
                           jpeg_set_defaults(&c.cinfo);
                           // Mode 3 stores RGB input as YCbCr; mode 6 is one gray component.
                           setJPEGColourMode(&c.cinfo, plan.components == 3 ? 3 : 6);
                           jpeg_set_quality(&c.cinfo, plan.quality, TRUE);
                           // With 1x1 factors every component has 8x8 MCUs. Any 2x factor would
                           // make an MCU 16 pixels, and the plan's restart interval would no
                           // longer count the band's MCUs.
                           setJPEGSubsampling(&c.cinfo, 1);
                           // Every band carries its own tables. Only the first band's markers
                           // reach the file, which holds because every band uses the same quality
                           // and settings. The call also starts compression, so scanlines may
                           // follow at once.
                           setJPEGTableEmission(&c.cinfo, true, true);
                           // libjpeg's JSAMPARRAY type is not const; the row pointers are passed
                           // through it for libjpeg to read from.
                           auto** pointers = const_cast<JSAMPARRAY>(
                               reinterpret_cast<const JSAMPLE* const*>(rows.data()));
                           // jpeg_write_scanlines may take fewer lines than it is offered, so the
                           // loop continues from next_scanline until all are in.
                           while (c.cinfo.next_scanline < lines)
                               jpeg_write_scanlines(&c.cinfo, pointers + c.cinfo.next_scanline,
                                                    lines - c.cinfo.next_scanline);
                           jpeg_finish_compress(&c.cinfo);
                       });
}

JpegSegmentWriter::JpegSegmentWriter(const JpegSegmentPlan& p, vx_stream& s) : plan(p), stream(s) {}

// The markers up to and including the start of scan, from the first segment: its frame header
// gets the whole image's height, and a restart interval goes in front of the scan.
bool JpegSegmentWriter::writeHeader(std::span<const uint8_t> segment, size_t& dataStart)
{
    // The band must begin with SOI; it is copied first, then each marker up to SOS.
    if (segment.size() < 4 || segment[0] != 0xFF || segment[1] != jpeg_marker::SOI)
        return false;
    std::vector<uint8_t> header(segment.begin(), segment.begin() + 2);
    size_t at = 2;
    bool sawFrame = false;
    // Each marker is FF, its code and a 2-byte length that counts itself, so the next one starts
    // at at + 2 + length.
    while (at + 4 <= segment.size())
    {
        if (segment[at] != 0xFF)
            return false;
        const uint8_t marker = segment[at + 1];
        const size_t length = bigEndian16(&segment[at + 2]);
        // A length below 2 or one running past the band ends the walk with false.
        if (length < 2 || at + 2 + length > segment.size())
            return false;
        const auto begin = segment.begin() + static_cast<ptrdiff_t>(at);
        const auto end = begin + static_cast<ptrdiff_t>(2 + length);
        if (marker == jpeg_marker::SOS)
        {
            if (!sawFrame)
                return false;
            // A single band has nothing to restart, so no DRI is written.
            if (plan.segments > 1)
            {
                // DRI: length 4, then the interval big-endian. An interval of 1000 becomes 0x03,
                // 0xE8.
                const uint8_t dri[] = {0xFF,
                                       jpeg_marker::DRI,
                                       0,
                                       4,
                                       static_cast<uint8_t>(plan.restartInterval >> 8),
                                       static_cast<uint8_t>(plan.restartInterval)};
                header.insert(header.end(), std::begin(dri), std::end(dri));
            }
            header.insert(header.end(), begin, end);
            dataStart = at + 2 + length;
            return vx_writeAll(stream, header);
        }
        // Where this marker starts in `header`, so the SOF0 bytes can be changed after copying.
        const size_t frameAt = header.size();
        header.insert(header.end(), begin, end);
        if (marker == jpeg_marker::SOF0)
        {
            if (length < 8)
                return false;
            // In SOF0 the bytes after FF C0 are the length (2 bytes) and the precision (1 byte),
            // so the height sits at offsets 5 and 6 from the marker.
            header[frameAt + 5] = static_cast<uint8_t>(plan.height >> 8);
            header[frameAt + 6] = static_cast<uint8_t>(plan.height);
            sawFrame = true;
        }
        at += 2 + length;
    }
    // Reached when the band has no SOS marker.
    return false;
}

bool JpegSegmentWriter::writeSegment(int32_t index, std::span<const uint8_t> segment)
{
    // `next` enforces the order 0, 1, 2, …; a repeated or skipped index returns false.
    if (index != next || index >= plan.segments || segment.size() < 4)
        return false;
    // Every segment ends with the end-of-image marker; entropy-coded data never holds it.
    if (segment[segment.size() - 2] != 0xFF || segment[segment.size() - 1] != jpeg_marker::EOI)
        return false;
    size_t dataStart = 0;
    if (index == 0)
    {
        if (!writeHeader(segment, dataStart))
            return false;
    }
    else
    {
        // The same headers as the first segment: the data begin after this one's own.
        size_t at = 2;
        // Skips this band's own copies of the headers up to its SOS; the frame height and tables
        // were already written from band 0.
        while (at + 4 <= segment.size() && segment[at] == 0xFF &&
               segment[at + 1] != jpeg_marker::SOS)
            at += 2 + bigEndian16(&segment[at + 2]);
        if (at + 4 > segment.size() || segment[at] != 0xFF)
            return false;
        dataStart = at + 2 + bigEndian16(&segment[at + 2]);
        const uint8_t restart[] = {0xFF,
                                   static_cast<uint8_t>(jpeg_marker::RST0 + ((index - 1) & 7))};
        if (!vx_writeAll(stream, restart))
            return false;
    }
    // Keeps `segment.size() - 2 - dataStart` below from wrapping round when the headers reach into
    // the EOI.
    if (dataStart > segment.size() - 2)
        return false;
    ++next;
    // Each band's own EOI is left out; finish writes the file's single EOI.
    return vx_writeAll(stream, segment.subspan(dataStart, segment.size() - 2 - dataStart));
}

bool JpegSegmentWriter::finish()
{
    const uint8_t end[] = {0xFF, jpeg_marker::EOI};
    // The EOI is written only after every planned band has gone through writeSegment.
    return next == plan.segments && vx_writeAll(stream, end);
}
