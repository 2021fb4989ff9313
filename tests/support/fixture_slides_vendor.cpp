/*
 * Builds slides laid out like other scanner makers' files, keeping only the tags, descriptions and
 * directory order that mark each layout. Three variants reuse buildPyramid on a small JPEG pyramid
 * and change only its description or add entries to its first directory. Two variants put an
 * uncompressed strip picture in directory 0, recorded as the slide's label, and append the pyramid
 * directories from index 1. The last writes each level as a single JPEG strip with a table of
 * restart-interval offsets computed from the encoded stream.
 */
#include "fixture_slides.h"
#include "fixture_slides_parts.h"

#include <stdexcept>

// Other scanner makers' TIFF layouts, reduced to the features that identify them.

namespace corvane::test
{
namespace
{
using namespace parts;

std::string leicaDescription(int w, int h)
{
    // The same size attributes, from the level-0 width and height, go on the collection, the
    // pixels element and its single dimension.
    const std::string size =
        "sizeX=\"" + std::to_string(w) + "\" sizeY=\"" + std::to_string(h) + "\"";
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<scn xmlns=\"") +
           kLeicaScnNamespace +
           "\">\n  <collection name=\"fixture\" uuid=\"00000000-0000-0000-0000-000000000001\" " +
           size +
           ">\n    <image name=\"fixture\" uuid=\"00000000-0000-0000-0000-000000000002\">\n"
           "      <device model=\"Leica SCN400;Leica SCN\" version=\"1.5.1\"/>\n"
           "      <pixels " +
           size + ">\n        <dimension " + size +
           " r=\"0\" ifd=\"0\"/>\n      </pixels>\n"
           "      <scanSettings><objectiveSettings><objective>20</objective>"
           "</objectiveSettings></scanSettings>\n    </image>\n  </collection>\n</scn>\n";
}

const char* kPhilipsDescription =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<DataObject ObjectType=\"DPUfsImport\">\n"
    "  <Attribute Name=\"DICOM_MANUFACTURER\" Group=\"0x0008\" Element=\"0x0070\" "
    "PMSVR=\"IString\">PHILIPS</Attribute>\n</DataObject>\n";

const char* kIScanXmp =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>"
    "<iScan Magnification=\"20\" ScanRes=\"0.4990\" ScannerModel=\"VENTANA iScan HT\" "
    "UnitNumber=\"BI10N0123\"><AOI0 Left=\"10\" Top=\"10\" Right=\"590\" Bottom=\"390\"/>"
    "</iScan>";

PyramidOptions vendorPyramid(const TiffLayout& layout)
{
    PyramidOptions o;
    o.layout = layout;
    o.width = 600;
    o.height = 400;
    o.tileWidth = o.tileHeight = 128;
    // Two levels; at level 0 the 600 by 400 picture makes 5 by 4 tiles of 128 pixels.
    o.downsamples = {1, 4};
    o.compression = kCompressionJpeg;
    return o;
}

// An uncompressed strip picture heading the file, as several makers put a label first.
TiffDirectory leadingStripDirectory(FixtureSlide& slide, const std::vector<TiffEntry>& tags,
                                    bool bigEndian)
{
    // The leading picture is recorded as the slide's label, in directory 0.
    slide.label.directory = 0;
    slide.label.picture = syntheticPicture(120, 100, PixelKind::Rgb8, 2);
    slide.label.compression = kCompressionNone;
    ImageTags t;
    t.width = 120;
    t.height = 100;
    t.tiled = false;
    // 100 rows in strips of 20 make five strips.
    t.rowsPerStrip = 20;
    TiffDirectory dir;
    addImageTags(dir, t);
    encodeStrips(dir, slide.label.picture, 20, kCompressionNone, 1, {}, bigEndian);
    // Merged after the image tags and strips so the vendor tags win, including a replacing
    // ImageDescription.
    mergeEntries(dir, tags);
    if (const auto* text = dir.find(kImageDescription))
        slide.label.description.assign(text->data.begin(), text->data.end() - 1);
    return dir;
}

// Offsets of the restart intervals in a JPEG stream: where the entropy-coded data starts, then
// after every RSTn marker.
std::vector<uint64_t> mcuStarts(const std::vector<uint8_t>& jpeg)
{
    // Index 2 skips the start-of-image marker; each segment header is FF, the marker, then a
    // big-endian length that counts its own two bytes, so 2 + length reaches the next marker: FF
    // DB 00 43 advances 69 bytes.
    size_t i = 2;
    while (i + 4 <= jpeg.size())
    {
        if (jpeg[i] != 0xFF)
            throw std::runtime_error("JPEG marker expected");
        const uint8_t marker = jpeg[i + 1];
        const size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        i += 2 + length;
        // Start of scan is the last header; after it, i points at the first entropy-coded byte.
        if (marker == 0xDA)
            break;
    }
    std::vector<uint64_t> starts {i};
    // Inside entropy-coded data FF D0 to FF D7 are restart markers, and the next interval starts
    // right after the two marker bytes.
    for (; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7)
            starts.push_back(i + 2);
    return starts;
}

FixtureSlide buildMcuOffsets(const std::filesystem::path& path, const TiffLayout& layout)
{
    FixtureSlide slide;
    slide.compression = kCompressionJpeg;
    slide.jpeg.jfifMarker = true;
    // Tile sizes of 0 are replaced per level below, before any use of columns() or rows().
    slide.levels = makeLevels(syntheticPicture(1000, 700, PixelKind::Rgb8, 5), {1, 4}, 0, 0);
    std::vector<TiffDirectory> dirs;
    for (auto& level : slide.levels)
    {
        level.directory = int(dirs.size());
        level.tileWidth = level.width();
        // One strip covers the whole level, so columns() and rows() are both 1 and the only block
        // is block 0.
        level.tileHeight = level.height();
        JpegOptions jpeg = slide.jpeg;
        const auto [h, v] = samplingFactors(jpeg.sampling);
        // An MCU is 8 * h pixels wide, so each restart interval is one MCU row: with h = 2 and
        // width 1000 it is (1000 + 15) / 16 = 63 MCUs.
        jpeg.restartInterval = (level.width() + 8 * h - 1) / (8 * h);
        const auto stream = encodeJpeg(level.picture, jpeg);
        ImageTags t;
        t.width = level.width();
        t.height = level.height();
        t.compression = kCompressionJpeg;
        t.photometric = 6;
        t.tiled = false;
        t.rowsPerStrip = level.height();
        // YCbCrSubSampling gets the factors the stream was actually encoded with.
        t.ycbcrSubSampling = std::pair {h, v};
        TiffDirectory dir;
        addImageTags(dir, t);
        dir.tiled = false;
        dir.blocks = {stream};
        dir.set(TiffEntry::ascii(kMake, "Hamamatsu"));
        dir.set(TiffEntry::ascii(kSoftware, "NDP.scan 3.2.4"));
        dir.set(TiffEntry::longs(65420, {1}));
        dir.set(TiffEntry::floats(kSourceLens, {20.0f}));
        // The offsets are relative to the start of this strip's stream, as mcuStarts computes
        // them.
        dir.set(TiffEntry::longs(kMcuStarts, mcuStarts(stream)));
        dirs.push_back(std::move(dir));
    }
    finish(slide, path, dirs, layout);
    return slide;
}
} // namespace

// The name also becomes the file stem in buildVendorSlide; a value outside the enum gives "?".
std::string nameOf(VendorLayout layout)
{
    switch (layout)
    {
    case VendorLayout::LeicaScn:
        return "leica-scn";
    case VendorLayout::VentanaMake:
        return "ventana-make";
    case VendorLayout::PhilipsTiled:
        return "philips-tiled";
    case VendorLayout::PhilipsUntiled:
        return "philips-untiled";
    case VendorLayout::McuOffsets:
        return "mcu-offsets";
    case VendorLayout::VentanaIScan:
        return "ventana-iscan";
    }
    return "?";
}

FixtureSlide buildVendorSlide(const std::filesystem::path& folder, VendorLayout vendor,
                              const TiffLayout& layout)
{
    const auto path = folder / (nameOf(vendor) + ".tif");
    PyramidOptions o = vendorPyramid(layout);
    // The pyramid builder gets the same file name the other branches write to.
    o.name = path.filename().string();
    switch (vendor)
    {
    case VendorLayout::LeicaScn:
        o.description = leicaDescription(o.width, o.height);
        return buildPyramid(folder, o);
    case VendorLayout::PhilipsTiled:
        o.description = kPhilipsDescription;
        o.extraEntries = {TiffEntry::ascii(kSoftware, "Philips DP v1.0")};
        return buildPyramid(folder, o);
    case VendorLayout::VentanaIScan:
    {
        o.description = "Label Image";
        const std::string xmp = kIScanXmp;
        o.extraEntries = {
            TiffEntry::bytes(kXmp, kByte, std::vector<uint8_t>(xmp.begin(), xmp.end()))};
        return buildPyramid(folder, o);
    }
    case VendorLayout::VentanaMake:
    case VendorLayout::PhilipsUntiled:
    {
        FixtureSlide slide;
        const auto tags =
            vendor == VendorLayout::VentanaMake
                ? std::vector {TiffEntry::ascii(kMake, "Ventana"),
                               TiffEntry::ascii(kSoftware, "ScanOutput 1.1")}
                : std::vector {TiffEntry::ascii(kSoftware, "Philips DP v1.0"),
                               TiffEntry::ascii(kImageDescription, kPhilipsDescription)};
        std::vector<TiffDirectory> dirs {leadingStripDirectory(slide, tags, layout.bigEndian)};
        // Pyramid levels take directories 1 onward, after the leading strip picture.
        auto levels = pyramidDirectories(slide, o, 1);
        dirs.insert(dirs.end(), levels.begin(), levels.end());
        finish(slide, path, dirs, layout);
        return slide;
    }
    case VendorLayout::McuOffsets:
        return buildMcuOffsets(path, layout);
    }
    // Reached only for a value outside the enum.
    throw std::invalid_argument("unknown vendor layout");
}
} // namespace corvane::test
