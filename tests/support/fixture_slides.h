#pragma once

#include "fixture_codecs.h"
#include "fixture_picture.h"
#include "fixture_tiff_writer.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Ready-made test slides: each builder paints deterministic synthetic content, encodes it, writes
// the file into a given folder and returns where everything went together with the pixels it
// encoded (before compression), so tests can compare what a reader decodes. Builders are
// stateless and may run on any thread; the result is a plain value.

namespace corvane::test
{
// Tag numbers the builders write.
enum TiffTag : uint16_t
{
    kNewSubfileType = 254,
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometric = 262,
    kImageDescription = 270,
    kMake = 271,
    kStripOffsets = 273,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kXResolution = 282,
    kYResolution = 283,
    kPlanarConfig = 284,
    kResolutionUnit = 296,
    kSoftware = 305,
    kPredictor = 317,
    kTileWidth = 322,
    kTileLength = 323,
    kTileOffsets = 324,
    kTileByteCounts = 325,
    kJpegTables = 347,
    kYCbCrSubSampling = 530,
    kXmp = 700,
    kSourceLens = 65421,
    kMcuStarts = 65426,
};

// The Leica SCN 2010 XML namespace.
inline constexpr const char* kLeicaScnNamespace =
    "http://www.leica-microsystems.com/scn/2010/10/01";

struct ResolutionTags
{
    uint32_t numerator = 0;
    uint32_t denominator = 1;
    uint16_t unit = 3; // 2 inch, 3 centimetre
};

// One stored level and the pixels it was encoded from. `picture` is the source before
// compression: exact for uncompressed, LZW, Deflate and direct JPEG 2000 (33005, gray); JPEG and
// YCbCr 4:2:2 JPEG 2000 (33003) decode only close to it. Edge tiles were encoded at full tile
// size with their last column and row repeated outwards.
struct SlideLevel
{
    int directory = -1;
    int downsample = 1;
    int tileWidth = 0;  // for strip images: the image width
    int tileHeight = 0; // for strip images: RowsPerStrip
    Picture picture;
    std::vector<uint8_t> jpegTables; // the directory's JPEGTables, empty when none

    int width() const { return picture.width; }
    int height() const { return picture.height; }
    int columns() const { return (width() + tileWidth - 1) / tileWidth; }
    int rows() const { return (height() + tileHeight - 1) / tileHeight; }
    // The visible part of a tile: edge tiles are cut to the level.
    Picture tile(int column, int row) const;
};

// A thumbnail, label or macro picture stored in strips, and the source pixels it was encoded
// from (8-bit RGB).
struct AssociatedImage
{
    int directory = -1; // -1 when the slide has none
    Picture picture;
    uint16_t compression = 0;
    std::string description;

    bool present() const { return directory >= 0; }
};

// A written fixture. A plain value: edits to `file` reach the disk only through save().
struct FixtureSlide
{
    std::filesystem::path path;
    WrittenTiff file; // the bytes and where everything lies; mutate, then save()
    std::vector<SlideLevel> levels;
    AssociatedImage thumbnail, label, macro;
    std::string description; // of the first level, empty when none
    uint16_t compression = 0;
    PixelKind pixels = PixelKind::Rgb8;
    JpegOptions jpeg; // how JPEG tiles and strips were encoded

    void save() const { file.save(path); }
    // Stored bytes of block `index` of directory `directory` as they are in `file`.
    std::vector<uint8_t> storedBlock(int directory, size_t index) const;
    // A stored JPEG tile decoded by plain libjpeg (with the level's tables, in the colour space
    // it was encoded in) and cut to the visible size: the reference for JPEG decoders.
    Picture referenceJpegTile(int level, int column, int row) const;
};

// What Aperio scanners store in JPEG tiles: RGB without colour transform, no subsampling,
// component identifiers 0, 1, 2.
JpegOptions aperioJpegOptions();

// Aperio-style SVS: tiled levels, thumbnail, label and macro in Aperio's directory order.
struct SvsOptions
{
    std::string name = "aperio.svs";
    TiffLayout layout;
    int width = 1000, height = 700, tileSize = 256;
    std::vector<int> downsamples {1, 4, 16}; // leave one out for a missing level
    uint16_t compression = kCompressionJpeg; // or kCompressionJ2kYCbCr, kCompressionJ2kRgb
    JpegOptions jpeg = aperioJpegOptions();
    uint16_t photometric = 2; // 2 RGB, as Aperio writes it, or 6 YCbCr
    // Aperio writes (2, 2) whatever the JPEG sampling; nullopt leaves the tag out. JPEG levels
    // and JPEG strips get it.
    std::optional<std::pair<int, int>> ycbcrSubSampling = std::pair {2, 2};
    std::string appMag = "20";              // empty: the field is left out
    std::string mpp = "0.4990";             // empty: the field is left out
    std::optional<std::string> description; // replaces the generated level-0 description
    std::optional<ResolutionTags> resolution;
    bool thumbnail = true;
    bool thumbnailDescription = false; // real scanners write one; the loader then ignores it
    int thumbnailDownsample = 5;
    bool label = true;
    bool macro = true;
    std::vector<TiffEntry> extraEntries; // added to (or replacing tags of) the first directory
};
FixtureSlide buildSvs(const std::filesystem::path& folder, const SvsOptions& options = {});

// Any tiled pyramid: one directory per level, nothing else.
struct PyramidOptions
{
    std::string name = "pyramid.tif";
    TiffLayout layout;
    int width = 600, height = 400;
    int tileWidth = 128, tileHeight = 128;
    std::vector<int> downsamples {1, 2, 4};
    PixelKind pixels = PixelKind::Rgb8;
    uint16_t compression = kCompressionLzw; // 1, 5, 7, 8, 33003, 33005
    int predictor = 1;                      // 2 with LZW or Deflate
    JpegOptions jpeg;
    bool jpegTables = true;   // false: every JPEG tile is a complete stream
    uint16_t photometric = 0; // 0: 1 for gray, 6 for YCbCr JPEG, else 2
    std::optional<std::string> description;
    std::optional<ResolutionTags> resolution;
    uint32_t reducedSubfileType = 0; // NewSubfileType on reduced levels; 0 writes none
    uint16_t geometryType = kLong;   // kShort or kLong for the image and tile sizes
    uint16_t offsetsType = kLong;    // kShort, kLong or kLong8
    uint16_t byteCountsType = kLong;
    std::vector<TiffEntry> extraEntries; // added to (or replacing tags of) the first directory
};
FixtureSlide buildPyramid(const std::filesystem::path& folder, const PyramidOptions& options = {});

// BigTIFF with every directory packed right after the header (the first at offset 16), complete
// JPEG tiles without JPEGTables, no NewSubfileType and no strip or resolution tags.
FixtureSlide buildPackedBigTiff(const std::filesystem::path& folder, PyramidOptions options = {});

// Other scanner makers' layouts, which the pyramid loader must recognise and refuse.
enum class VendorLayout
{
    LeicaScn,       // tiled; description XML in the Leica SCN 2010 namespace
    VentanaMake,    // untiled first directory with Make "Ventana", tiled levels after it
    PhilipsTiled,   // tiled first directory with Software "Philips DP v1.0"
    PhilipsUntiled, // untiled first directory with that Software, tiled levels after it
    McuOffsets,     // untiled levels, one JPEG strip each, Make, Software, tags 65426 and 65421
    VentanaIScan,   // tiled; description "Label Image" and an XMP packet whose root is iScan
};
std::string nameOf(VendorLayout layout);
FixtureSlide buildVendorSlide(const std::filesystem::path& folder, VendorLayout vendor,
                              const TiffLayout& layout = {});

// An untiled image in strips (level 0 only; tileWidth = width, tileHeight = RowsPerStrip).
struct FlatOptions
{
    std::string name = "flat.tif";
    TiffLayout layout;
    int width = 1000, height = 700;
    PixelKind pixels = PixelKind::Rgb8;
    int rowsPerStrip = 16;
    bool rowsPerStripTag = true;
    uint16_t compression = kCompressionNone; // LZW or Deflate make the refused variants
    int predictor = 1;
    bool tiled = false; // the tiled refused variant (tileSize x tileSize tiles)
    int tileSize = 256;
    std::optional<std::string> description;
    std::optional<ResolutionTags> resolution;
    uint16_t geometryType = kLong;
    uint16_t offsetsType = kLong;
    uint16_t byteCountsType = kLong;
};
FixtureSlide buildFlatTiff(const std::filesystem::path& folder, const FlatOptions& options = {});
} // namespace corvane::test
