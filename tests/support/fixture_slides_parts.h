#pragma once

// Building blocks shared by the slide builders; not for tests.

#include "fixture_slides.h"

namespace corvane::test::parts
{
struct ImageTags
{
    int width = 0, height = 0;
    PixelKind pixels = PixelKind::Rgb8;
    uint16_t compression = kCompressionNone;
    uint16_t photometric = 2;
    bool tiled = true;
    int tileWidth = 0, tileHeight = 0;
    int rowsPerStrip = 0; // 0: no RowsPerStrip
    int predictor = 1;
    std::optional<std::string> description;
    uint32_t subfileType = 0; // 0: no NewSubfileType
    uint16_t geometryType = kLong;
    std::optional<ResolutionTags> resolution;
    std::optional<std::pair<int, int>> ycbcrSubSampling;
};

void addImageTags(TiffDirectory& dir, const ImageTags& tags);

// Photometric interpretation a generic writer would choose.
uint16_t naturalPhotometric(PixelKind pixels, uint16_t compression, const JpegOptions& jpeg);

// Levels reduced from `level0` by each downsample (box average), with the given tile size.
std::vector<SlideLevel> makeLevels(const Picture& level0, const std::vector<int>& downsamples,
                                   int tileWidth, int tileHeight);

// Encodes every tile of `level` (edge tiles padded by repeating the last row and column) into
// dir.blocks; for JPEG with shared tables, sets JPEGTables and level.jpegTables.
void encodeTiles(TiffDirectory& dir, SlideLevel& level, uint16_t compression, int predictor,
                 const JpegOptions& jpeg, bool jpegTables, bool bigEndian);

// Encodes the picture in strips of `rowsPerStrip` rows (the last one shorter) into dir.blocks;
// JPEG strips share tables written to JPEGTables and returned.
std::vector<uint8_t> encodeStrips(TiffDirectory& dir, const Picture& picture, int rowsPerStrip,
                                  uint16_t compression, int predictor, const JpegOptions& jpeg,
                                  bool bigEndian);

// The directories of a tiled pyramid, one per level; fills slide.levels (their directory
// numbers start at `firstDirectory`), compression, pixels, jpeg and description.
std::vector<TiffDirectory> pyramidDirectories(FixtureSlide& slide, const PyramidOptions& options,
                                              int firstDirectory);

// Adds entries, replacing those of the same tag.
void mergeEntries(TiffDirectory& dir, const std::vector<TiffEntry>& entries);

// Writes the file and fills path and file of the slide.
void finish(FixtureSlide& slide, const std::filesystem::path& path,
            const std::vector<TiffDirectory>& dirs, const TiffLayout& layout);
} // namespace corvane::test::parts
