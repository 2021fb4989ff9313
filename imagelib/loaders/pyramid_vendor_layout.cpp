/*
 * Recognises which scanner vendor's layout a TIFF slide uses, so the pyramid loader can report a
 * format kind or refuse layouts it does not read. Small tests look at the first directory's text
 * tags, image description, XMP packet and strip data. detectUntiledVendor combines several of them
 * for untiled directories, while isPackedBigTiff walks the whole directory chain to check that
 * directories follow one another with no gap. Functions that read tag values or file bytes use the
 * caller's reader and expect its lock to be held.
 */
#include "loaders/pyramid_vendor_layout.h"

#include "tiff/jpeg_header.h"
#include "tiff/tiff_directory_chain.h"
#include "tiff/vx_svs_ifdDir_read.h"
#include "tiff/vx_svs_stream_read.h"
#include "tiff/vx_tiff_tags.h"
#include "tiff/vx_tiff_types.h"
#include "xml/xml_reader.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr std::string_view leicaScnNamespace = "http://www.leica-microsystems.com/scn/2010/10/01";
// Enough for any JPEG header with its tables; the entropy-coded data is not needed.
constexpr int64_t maxJpegHeaderBytes = 1 << 20;
constexpr uint64_t bigTiffHeaderBytes = 16;
constexpr uint64_t bigTiffEntryBytes = 20;

char lower(char c)
{
    // Only ASCII letters are folded, so comparisons never depend on the locale.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool hasSingleValue(const vx_svs_ifdDir_read& dir, uint16_t tag)
{
    const auto& entry = dir.findEntry(tag);
    // A tag present with more than one value, as a multi-strip image has, does not count.
    return entry.isValid() && entry.getCount() == 1;
}

// Whether the single strip of dir begins with a JPEG header that scans to its first scan.
bool singleStripIsJpeg(vx_svs_ifdDir_read& dir, vx_svs_stream_read& reader, int64_t fileSize)
{
    int64_t offset = 0, count = 0;
    // The test count > fileSize - offset is the overflow-free form of offset + count > fileSize; a
    // strip reaching outside the file is not scanned.
    if (!dir.findEntry(VX_TAG_STRIP_OFFSETS).getInt64At(0, offset) ||
        !dir.findEntry(VX_TAG_STRIP_BYTE_COUNTS).getInt64At(0, count) || offset <= 0 ||
        count <= 0 || offset > fileSize || count > fileSize - offset)
        return false;
    std::vector<uint8_t> head(static_cast<size_t>(std::min(count, maxJpegHeaderBytes)));
    // The read is bracketed by pushPosition and popPosition, so the caller's stream position is
    // restored whether or not the read succeeds.
    if (!reader.pushPosition())
        return false;
    const bool read = reader.seek(static_cast<uint64_t>(offset)) && reader.readBytes(head);
    reader.popPosition();
    vx_jpeg_header header;
    return read && scanJPEGHeader(header, std::span<const uint8_t>(head));
}

bool hasPackedForbiddenTag(const vx_svs_ifdDir_read& dir)
{
    int32_t subfileType = 0;
    const auto& subfile = dir.findEntry(VX_TAG_NEW_SUBFILE_TYPE);
    // A NewSubfileType that is present but unreadable or non-zero already disqualifies the
    // directory.
    if (subfile.isValid() && (!subfile.getInt32(subfileType) || subfileType != 0))
        return true;
    constexpr uint16_t forbidden[] = {
        VX_TAG_STRIP_OFFSETS, VX_TAG_ROWS_PER_STRIP,  VX_TAG_STRIP_BYTE_COUNTS, VX_TAG_X_RESOLUTION,
        VX_TAG_Y_RESOLUTION,  VX_TAG_RESOLUTION_UNIT, VX_TAG_PREDICTOR,         VX_TAG_JPEG_TABLES};
    return std::any_of(std::begin(forbidden), std::end(forbidden),
                       [&](uint16_t tag) { return dir.findEntry(tag).isValid(); });
}

uint64_t bigTiffDirectoryEnd(const vx_svs_ifdDir_read& dir)
{
    // A BigTIFF directory is an 8-byte entry count, 20 bytes per entry and an 8-byte next offset.
    // For example, 10 entries at offset 16 end at 16 + 8 + 200 + 8 = 232.
    return dir.getOffset() + 8 + bigTiffEntryBytes * dir.getEntries().size() + 8;
}
} // namespace

bool isRefusedFormatKind(int32_t kind)
{
    return kind == PYRAMID_LEICA_SCN || kind == PYRAMID_VENTANA_BIF ||
           kind == PYRAMID_MCU_OFFSETS || kind == PYRAMID_VENTANA || kind == PYRAMID_PHILIPS;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

std::string readEntryText(vx_svs_ifdItem_read& entry, vx_svs_stream_read& reader)
{
    if (!entry.isValid() || entry.getElementSize() != 1)
        return {};
    entry.loadValues(reader);
    const auto bytes = entry.getValues();
    // Text without any NUL keeps all its bytes.
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t {0});
    return std::string(bytes.begin(), end);
}

bool isPhilipsSoftware(std::string_view software)
{
    return startsWithIgnoringCase(software, "philips dp");
}

int32_t detectUntiledVendor(vx_svs_ifdDir_read& dir, vx_svs_stream_read& reader, int64_t fileSize)
{
    const std::string make = readEntryText(dir.findEntry(VX_TAG_MAKE), reader);
    const std::string software = readEntryText(dir.findEntry(VX_TAG_SOFTWARE), reader);
    const auto& mcuStarts = dir.findEntry(VX_TAG_SCANNER_MCU_STARTS);
    // The MCU-offsets test needs non-empty Make and Software, a long-typed MCU starts tag, the
    // magnification tag, and single strip offset, byte count and rows-per-strip values. The strip
    // must also begin with a JPEG header. Because this test runs first, such a file is reported as
    // PYRAMID_MCU_OFFSETS even when its Make or Software would match Ventana or Philips.
    if (!make.empty() && !software.empty() && mcuStarts.isLongType() &&
        dir.findEntry(VX_TAG_SCANNER_MAGNIFICATION).isValid() &&
        hasSingleValue(dir, VX_TAG_STRIP_OFFSETS) &&
        hasSingleValue(dir, VX_TAG_STRIP_BYTE_COUNTS) &&
        hasSingleValue(dir, VX_TAG_ROWS_PER_STRIP) && singleStripIsJpeg(dir, reader, fileSize))
        return PYRAMID_MCU_OFFSETS;
    if (startsWithIgnoringCase(make, "ventana"))
        return PYRAMID_VENTANA;
    if (isPhilipsSoftware(software))
        return PYRAMID_PHILIPS;
    return PYRAMID_GENERIC;
}

bool isLeicaScnDescription(std::string_view description)
{
    // Both markers may appear anywhere in the description, in any order.
    return description.find("<?xml") != std::string_view::npos &&
           description.find(leicaScnNamespace) != std::string_view::npos;
}

bool isLabelImageDescription(std::string_view description)
{
    return equalsIgnoringCase(description, "Label Image");
}

bool isIScanXmp(std::span<const uint8_t> xmp)
{
    // A whole, well-formed packet whose root element is iScan.
    class RootName : public XmlHandler
    {
    public:
        bool startElement(std::string_view name, std::span<const XmlAttribute>) override
        {
            // Only the first element, the root, is kept; later elements are still accepted so the
            // whole packet is parsed.
            if (root.empty())
                root = std::string(name);
            return true;
        }
        bool endElement(std::string_view) override { return true; }
        bool characters(std::string_view) override { return true; }
        std::string root;
    } handler;
    XmlLimits limits;
    limits.maxBytes = xmp.size();
    const auto read =
        readXml(decodeXmlBytes(std::string(reinterpret_cast<const char*>(xmp.data()), xmp.size())),
                handler, limits);
    // A truncated or malformed packet fails even when it begins with an iScan element.
    return read.status == XmlReadResult::Status::complete && handler.root == "iScan";
}

bool isPackedBigTiff(vx_svs_stream_read& reader, const TiffHeader& header,
                     const vx_svs_ifdDir_read& first)
{
    if (!header.bigTiff || first.getOffset() != bigTiffHeaderBytes ||
        first.getCompression() != VX_COMPRESSION_JPEG ||
        first.findEntry(VX_TAG_JPEG_TABLES).isValid())
        return false;
    // The first directory must either be the last one or be followed immediately by the next.
    if (first.getNextOffset() != 0 && first.getNextOffset() != bigTiffDirectoryEnd(first))
        return false;

    TiffHeader fromFirst = header;
    fromFirst.firstOffset = first.getOffset();
    // The walk restarts at the first directory, so it too is checked for forbidden tags.
    TiffDirectoryChain chain(fromFirst);
    vx_svs_ifdDir_read dir;
    uint64_t expected = first.getOffset();
    while (chain.readNext(reader, dir))
    {
        // Any gap or overlap between consecutive directories refuses the layout.
        if (dir.getOffset() != expected)
            return false;
        if (hasPackedForbiddenTag(dir))
            return false;
        expected = bigTiffDirectoryEnd(dir);
    }
    // readNext returning false is not enough: the layout counts only when chain.atEnd() also
    // holds.
    return chain.atEnd();
}
