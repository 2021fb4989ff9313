/*
 * Builds fixture TIFF slides: an Aperio-style SVS, generic tiled pyramids, a packed BigTIFF
 * variant and a single-image flat TIFF. Each builder fills a FixtureSlide with synthetic pictures
 * and their metadata and turns every image into a TiffDirectory through addImageTags plus
 * encodeTiles or encodeStrips. The directories then go to finish, which writes the file. The slide
 * records each level's and associated image's directory index, which must match the order in which
 * the directories are pushed.
 */
#include "fixture_slides.h"

#include "fixture_slides_parts.h"

#include <stdexcept>

namespace corvane::test
{
namespace
{
// This prefix starts every Aperio description string built here, including its trailing space and
// newline.
constexpr const char* kAperioVersion = "Aperio Image Library v12.0.15 \n";

std::string sizeText(int w, int h)
{
    // For example, sizeText(2040, 1024) gives "2040x1024".
    return std::to_string(w) + "x" + std::to_string(h);
}

std::string aperioCodec(const SvsOptions& o)
{
    // Both J2K cases report a fixed quality of 70. Any other codec reports the JPEG quality, so
    // quality 80 gives "JPEG/RGB Q=80".
    switch (o.compression)
    {
    case kCompressionJ2kYCbCr:
        return "J2K/YUV16 Q=70";
    case kCompressionJ2kRgb:
        return "J2K/RGB Q=70";
    default:
        return "JPEG/RGB Q=" + std::to_string(o.jpeg.quality);
    }
}

std::string aperioFields(const SvsOptions& o)
{
    // Builds pipe-separated "key = value" fields. AppMag and MPP appear only when the options set
    // them; every other value is fixed.
    std::string f;
    if (!o.appMag.empty())
        f += "|AppMag = " + o.appMag;
    f += "|StripeWidth = 2040|ScanScope ID = CVFIXTURE|Filename = fixture|Date = 01/02/24"
         "|Time = 10:11:12|User = 00000000-0000-0000-0000-000000000000";
    if (!o.mpp.empty())
        f += "|MPP = " + o.mpp;
    f += "|Left = 25.691574|Top = 23.449873|LineCameraSkew = -0.000424";
    return f;
}

std::optional<std::pair<int, int>> svsSubSampling(uint16_t compression, const SvsOptions& o)
{
    // Only JPEG directories take the subsampling from the options.
    return compression == kCompressionJpeg ? o.ycbcrSubSampling : std::nullopt;
}

std::optional<std::pair<int, int>> jpegSubSampling(uint16_t compression, bool wanted,
                                                   const JpegOptions& jpeg)
{
    // Subsampling is written only for JPEG and when the caller asks for it; the factors come from
    // jpeg.sampling.
    if (compression != kCompressionJpeg || !wanted)
        return std::nullopt;
    return samplingFactors(jpeg.sampling);
}
} // namespace

namespace parts
{
std::vector<TiffDirectory> pyramidDirectories(FixtureSlide& slide, const PyramidOptions& o,
                                              int firstDirectory)
{
    // Records compression, pixel kind, JPEG options and description on the slide, builds the
    // levels from a seed-1 synthetic picture, and returns one directory per level, numbered from
    // firstDirectory.
    const bool lossless = o.compression == kCompressionNone || o.compression == kCompressionLzw ||
                          o.compression == kCompressionDeflate;
    // A predictor other than 1 is accepted only with LZW or Deflate.
    if (o.predictor != 1 && (!lossless || o.compression == kCompressionNone))
        throw std::invalid_argument("predictor 2 needs LZW or Deflate");
    slide.compression = o.compression;
    slide.pixels = o.pixels;
    slide.jpeg = o.jpeg;
    slide.description = o.description.value_or("");
    slide.levels = makeLevels(syntheticPicture(o.width, o.height, o.pixels, 1), o.downsamples,
                              o.tileWidth, o.tileHeight);
    // A nonzero explicit photometric overrides the one derived from the pixel kind and codec.
    const uint16_t photometric =
        o.photometric != 0 ? o.photometric : naturalPhotometric(o.pixels, o.compression, o.jpeg);
    std::vector<TiffDirectory> dirs;
    for (size_t i = 0; i < slide.levels.size(); ++i)
    {
        auto& level = slide.levels[i];
        level.directory = firstDirectory + int(i);
        ImageTags t;
        t.width = level.width();
        t.height = level.height();
        t.pixels = o.pixels;
        t.compression = o.compression;
        t.photometric = photometric;
        t.tileWidth = o.tileWidth;
        t.tileHeight = o.tileHeight;
        t.predictor = o.predictor;
        // The full-resolution level always has subfile type 0; reduced levels take the option's
        // value.
        t.subfileType = i == 0 ? 0 : o.reducedSubfileType;
        t.geometryType = o.geometryType;
        // Subsampling is written only when photometric is 6.
        t.ycbcrSubSampling = jpegSubSampling(o.compression, photometric == 6, o.jpeg);
        // Only the first directory gets the description and resolution, and only it receives the
        // extra entries.
        if (i == 0)
        {
            t.description = o.description;
            t.resolution = o.resolution;
        }
        TiffDirectory dir;
        dir.offsetsType = o.offsetsType;
        dir.byteCountsType = o.byteCountsType;
        addImageTags(dir, t);
        encodeTiles(dir, level, o.compression, o.predictor, o.jpeg, o.jpegTables,
                    o.layout.bigEndian);
        if (i == 0)
            mergeEntries(dir, o.extraEntries);
        dirs.push_back(std::move(dir));
    }
    return dirs;
}
} // namespace parts

// Preset JPEG options: quality 80, S444 sampling, Ids012 component ids and Rgb colour.
JpegOptions aperioJpegOptions()
{
    JpegOptions o;
    o.quality = 80;
    o.sampling = JpegSampling::S444;
    o.ids = JpegComponentIds::Ids012;
    o.colour = JpegColour::Rgb;
    return o;
}

FixtureSlide buildSvs(const std::filesystem::path& folder, const SvsOptions& o)
{
    using namespace parts;
    // The first downsample must be 1 so that level 0 is full resolution.
    if (o.downsamples.empty() || o.downsamples.front() != 1)
        throw std::invalid_argument("an SVS starts with its full-resolution level");
    FixtureSlide slide;
    slide.compression = o.compression;
    slide.pixels = PixelKind::Rgb8;
    slide.jpeg = o.jpeg;
    const Picture base = syntheticPicture(o.width, o.height, PixelKind::Rgb8, 0);
    slide.levels = makeLevels(base, o.downsamples, o.tileSize, o.tileSize);

    const std::string fields = aperioFields(o);
    // For example, a 4000x3000 slide with 240-pixel tiles gives "4000x3000 [0,0 4000x3000]
    // (240x240)".
    const std::string geometry = sizeText(o.width, o.height) + " [0,0 " +
                                 sizeText(o.width, o.height) + "] (" +
                                 sizeText(o.tileSize, o.tileSize) + ")";
    // An explicit description replaces only level 0's text; reduced levels always get a generated
    // "->" description.
    slide.description =
        o.description.value_or(kAperioVersion + geometry + " " + aperioCodec(o) + fields);
    const bool jpegLevels = o.compression == kCompressionJpeg;
    // Levels that are not JPEG always use photometric 2.
    const uint16_t levelPhotometric = jpegLevels ? o.photometric : 2;

    std::vector<TiffDirectory> dirs;
    // Each level's directory index is the current count of directories, so the order of calls
    // fixes the numbering.
    auto addLevel = [&](size_t i)
    {
        auto& level = slide.levels[i];
        level.directory = int(dirs.size());
        ImageTags t;
        t.width = level.width();
        t.height = level.height();
        t.compression = o.compression;
        t.photometric = levelPhotometric;
        t.tileWidth = t.tileHeight = o.tileSize;
        t.ycbcrSubSampling = svsSubSampling(o.compression, o);
        t.description = i == 0 ? slide.description
                               : kAperioVersion + geometry + " -> " +
                                     sizeText(level.width(), level.height()) + " " +
                                     aperioCodec(o) + fields;
        if (i == 0)
            t.resolution = o.resolution;
        TiffDirectory dir;
        addImageTags(dir, t);
        // SVS levels always use predictor 1 and request JPEG tables.
        encodeTiles(dir, level, o.compression, 1, o.jpeg, true, o.layout.bigEndian);
        if (i == 0)
            mergeEntries(dir, o.extraEntries);
        dirs.push_back(std::move(dir));
    };
    // The picture is taken by value and moved into the associated image. When text is absent, the
    // slide records an empty description.
    auto addStrips = [&](AssociatedImage& image, Picture picture, uint16_t compression,
                         int rowsPerStrip, uint32_t subfileType, std::optional<std::string> text)
    {
        image.directory = int(dirs.size());
        image.picture = std::move(picture);
        image.compression = compression;
        image.description = text.value_or("");
        const bool jpeg = compression == kCompressionJpeg;
        ImageTags t;
        t.width = image.picture.width;
        t.height = image.picture.height;
        t.compression = compression;
        t.photometric = jpeg ? o.photometric : 2;
        t.tiled = false;
        t.rowsPerStrip = rowsPerStrip;
        // LZW strips use predictor 2; every other codec uses 1.
        t.predictor = compression == kCompressionLzw ? 2 : 1;
        t.subfileType = subfileType;
        t.description = std::move(text);
        t.ycbcrSubSampling = svsSubSampling(compression, o);
        TiffDirectory dir;
        addImageTags(dir, t);
        encodeStrips(dir, image.picture, rowsPerStrip, compression, t.predictor, o.jpeg,
                     o.layout.bigEndian);
        dirs.push_back(std::move(dir));
    };

    // Directories follow this order: level 0, thumbnail, remaining levels, label, macro. For
    // example, with a thumbnail and three levels, the thumbnail is directory 1 and levels 1 and 2
    // are directories 2 and 3.
    addLevel(0);
    if (o.thumbnail)
    {
        // The thumbnail is reduced from the base picture and stored as JPEG strips of 16 rows with
        // subfile type 0.
        Picture thumb = reduce(base, o.thumbnailDownsample);
        std::optional<std::string> text;
        // The thumbnail gets a description only when thumbnailDescription is set.
        if (o.thumbnailDescription)
            text = kAperioVersion + sizeText(o.width, o.height) + " -> " +
                   sizeText(thumb.width, thumb.height) + " - " + fields;
        addStrips(slide.thumbnail, std::move(thumb), kCompressionJpeg, 16, 0, text);
    }
    for (size_t i = 1; i < slide.levels.size(); ++i)
        addLevel(i);
    if (o.label)
    {
        // The label is a fixed 120x100 seed-2 picture, stored as LZW strips of 7 rows with subfile
        // type 1.
        Picture label = syntheticPicture(120, 100, PixelKind::Rgb8, 2);
        addStrips(slide.label, std::move(label), kCompressionLzw, 7, 1,
                  kAperioVersion + std::string("label 120x100"));
    }
    if (o.macro)
    {
        // The macro is a fixed 400x150 seed-3 picture, stored as JPEG strips of 16 rows with
        // subfile type 9.
        Picture macro = syntheticPicture(400, 150, PixelKind::Rgb8, 3);
        addStrips(slide.macro, std::move(macro), kCompressionJpeg, 16, 9,
                  kAperioVersion + std::string("macro 400x150"));
    }
    finish(slide, folder / o.name, dirs, o.layout);
    return slide;
}

FixtureSlide buildPyramid(const std::filesystem::path& folder, const PyramidOptions& o)
{
    FixtureSlide slide;
    const auto dirs = parts::pyramidDirectories(slide, o, 0);
    parts::finish(slide, folder / o.name, dirs, o.layout);
    return slide;
}

FixtureSlide buildPackedBigTiff(const std::filesystem::path& folder, PyramidOptions o)
{
    // The options are taken by value so they can be overridden. The name changes only when the
    // caller left the default, and the forced settings fix BigTIFF, packed placement, JPEG without
    // tables, predictor 1, subfile type 0 and no resolution.
    if (o.name == PyramidOptions {}.name)
        o.name = "packed.tif";
    o.layout.bigTiff = true;
    o.layout.placement = DirectoryPlacement::Packed;
    o.compression = kCompressionJpeg;
    o.jpegTables = false;
    o.predictor = 1;
    o.reducedSubfileType = 0;
    o.resolution.reset();
    return buildPyramid(folder, o);
}

FixtureSlide buildFlatTiff(const std::filesystem::path& folder, const FlatOptions& o)
{
    using namespace parts;
    // Builds a single level at directory 0 from a seed-4 synthetic picture.
    FixtureSlide slide;
    slide.compression = o.compression;
    slide.pixels = o.pixels;
    slide.description = o.description.value_or("");
    SlideLevel level;
    level.directory = 0;
    level.picture = syntheticPicture(o.width, o.height, o.pixels, 4);
    // For strips, the level records the image width and rowsPerStrip as its block size; tiles are
    // square at tileSize.
    level.tileWidth = o.tiled ? o.tileSize : o.width;
    level.tileHeight = o.tiled ? o.tileSize : o.rowsPerStrip;

    ImageTags t;
    t.width = o.width;
    t.height = o.height;
    t.pixels = o.pixels;
    t.compression = o.compression;
    // slide.jpeg is never set in this function, so it keeps FixtureSlide's default JPEG options.
    t.photometric = naturalPhotometric(o.pixels, o.compression, slide.jpeg);
    t.tiled = o.tiled;
    t.tileWidth = t.tileHeight = o.tileSize;
    // When rowsPerStripTag is off, 0 goes into the tag field, while encoding still uses
    // o.rowsPerStrip.
    t.rowsPerStrip = o.rowsPerStripTag ? o.rowsPerStrip : 0;
    t.predictor = o.predictor;
    t.description = o.description;
    t.geometryType = o.geometryType;
    t.resolution = o.resolution;
    t.ycbcrSubSampling = jpegSubSampling(o.compression, t.photometric == 6, slide.jpeg);
    TiffDirectory dir;
    dir.offsetsType = o.offsetsType;
    dir.byteCountsType = o.byteCountsType;
    addImageTags(dir, t);
    if (o.tiled)
        encodeTiles(dir, level, o.compression, o.predictor, slide.jpeg, true, o.layout.bigEndian);
    else
        level.jpegTables = encodeStrips(dir, level.picture, o.rowsPerStrip, o.compression,
                                        o.predictor, slide.jpeg, o.layout.bigEndian);
    slide.levels.push_back(std::move(level));
    finish(slide, folder / o.name, {dir}, o.layout);
    return slide;
}
} // namespace corvane::test
