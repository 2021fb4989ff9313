/*
 * Helpers behind the slide builders: level and tile geometry, tag sets, and encoding of pixels
 * into the blocks of a TiffDirectory. A builder makes levels with makeLevels, gives each a
 * directory with addImageTags, fills its blocks with encodeTiles or encodeStrips, applies extra
 * entries with mergeEntries, and passes all directories to finish, which serialises them with
 * writeTiff and saves the file. The block offsets and sizes that writeTiff records in
 * FixtureSlide::file then let storedBlock and referenceJpegTile read single tiles back out of the
 * bytes.
 */
#include "fixture_slides_parts.h"

#include <algorithm>
#include <stdexcept>

namespace corvane::test
{
Picture SlideLevel::tile(int column, int row) const
{
    // Edge tiles are cut to what remains of the level: with width 600 and tileWidth 128 there are
    // 5 columns, and column 4 starts at x 512 with width min(128, 88) = 88.
    const int x = column * tileWidth, y = row * tileHeight;
    return picture.crop(x, y, std::min(tileWidth, width() - x), std::min(tileHeight, height() - y));
}

std::vector<uint8_t> FixtureSlide::storedBlock(int directory, size_t index) const
{
    // Offsets and sizes come from the record made at write time, while the bytes are read from
    // `file` as it is now, so poked bytes show up but the block positions do not move; at() throws
    // for an unknown directory or block index.
    const auto& d = file.directories.at(size_t(directory));
    const uint64_t offset = d.blockOffsets.at(index), size = d.blockSizes.at(index);
    // A truncated byte image may no longer hold the block, so this throws instead of reading past
    // the vector.
    if (offset + size > file.bytes.size())
        throw std::out_of_range("block beyond the file");
    return std::vector<uint8_t>(file.bytes.begin() + offset, file.bytes.begin() + offset + size);
}

Picture FixtureSlide::referenceJpegTile(int level, int column, int row) const
{
    const auto& l = levels.at(size_t(level));
    // Tiles are stored row by row, so tile (column, row) is block column + row * columns, the
    // order encodeTiles produces.
    const auto stored = storedBlock(l.directory, size_t(column + row * l.columns()));
    // The stored tile covers the full padded tile size, so it is decoded whole and only then cut
    // to the visible part.
    const Picture full = decodeJpeg(stored, l.jpegTables, jpeg.colour);
    const Picture visible = l.tile(column, row);
    return full.crop(0, 0, visible.width, visible.height);
}

namespace parts
{
void addImageTags(TiffDirectory& dir, const ImageTags& t)
{
    const int spp = channelsOf(t.pixels);
    const int bits = bitsOf(t.pixels);
    if (t.subfileType != 0)
        dir.set(TiffEntry::longs(kNewSubfileType, {t.subfileType}));
    dir.set(TiffEntry::integers(kImageWidth, t.geometryType, {uint64_t(t.width)}));
    dir.set(TiffEntry::integers(kImageLength, t.geometryType, {uint64_t(t.height)}));
    // One BitsPerSample value per channel, e.g. {8, 8, 8} for 8-bit RGB.
    dir.set(TiffEntry::shorts(kBitsPerSample, std::vector<uint64_t>(size_t(spp), uint64_t(bits))));
    dir.set(TiffEntry::shorts(kCompression, {t.compression}));
    dir.set(TiffEntry::shorts(kPhotometric, {t.photometric}));
    if (t.description)
        dir.set(TiffEntry::ascii(kImageDescription, *t.description));
    dir.set(TiffEntry::shorts(kSamplesPerPixel, {uint64_t(spp)}));
    // RowsPerStrip is written only for strip images, and a value of 0 leaves it out.
    if (!t.tiled && t.rowsPerStrip > 0)
        dir.set(TiffEntry::integers(kRowsPerStrip, t.geometryType, {uint64_t(t.rowsPerStrip)}));
    if (t.resolution)
    {
        dir.set(
            TiffEntry::rational(kXResolution, t.resolution->numerator, t.resolution->denominator));
        dir.set(
            TiffEntry::rational(kYResolution, t.resolution->numerator, t.resolution->denominator));
        dir.set(TiffEntry::shorts(kResolutionUnit, {t.resolution->unit}));
    }
    // Samples are always stored interleaved, one pixel's channels together.
    dir.set(TiffEntry::shorts(kPlanarConfig, {1}));
    if (t.predictor != 1)
        dir.set(TiffEntry::shorts(kPredictor, {uint64_t(t.predictor)}));
    if (t.tiled)
    {
        dir.set(TiffEntry::integers(kTileWidth, t.geometryType, {uint64_t(t.tileWidth)}));
        dir.set(TiffEntry::integers(kTileLength, t.geometryType, {uint64_t(t.tileHeight)}));
    }
    if (t.ycbcrSubSampling)
        dir.set(TiffEntry::shorts(kYCbCrSubSampling, {uint64_t(t.ycbcrSubSampling->first),
                                                      uint64_t(t.ycbcrSubSampling->second)}));
    // writeTiff reads this flag to choose between the tile and the strip offset and byte-count
    // tags.
    dir.tiled = t.tiled;
}

uint16_t naturalPhotometric(PixelKind pixels, uint16_t compression, const JpegOptions& jpeg)
{
    if (channelsOf(pixels) == 1)
        return 1;
    // Only JPEG encoded in YCbCr gets 6; the YCbCr JPEG 2000 compression still gets 2 here.
    if (compression == kCompressionJpeg && jpeg.colour == JpegColour::YCbCr)
        return 6;
    return 2;
}

std::vector<SlideLevel> makeLevels(const Picture& level0, const std::vector<int>& downsamples,
                                   int tileWidth, int tileHeight)
{
    // Each level's directory stays -1 here until the caller places it; tile sizes may be passed as
    // 0 and set later, and columns() and rows() divide by them, so they must not be called before.
    std::vector<SlideLevel> levels;
    for (int d : downsamples)
    {
        SlideLevel l;
        l.downsample = d;
        l.tileWidth = tileWidth;
        l.tileHeight = tileHeight;
        l.picture = reduce(level0, d);
        levels.push_back(std::move(l));
    }
    return levels;
}

void encodeTiles(TiffDirectory& dir, SlideLevel& level, uint16_t compression, int predictor,
                 const JpegOptions& jpeg, bool jpegTables, bool bigEndian)
{
    std::vector<Picture> tiles;
    // Built in row-major order, the index order storedBlock and referenceJpegTile rely on;
    // padded() grows each edge tile to the full tile size.
    for (int row = 0; row < level.rows(); ++row)
        for (int column = 0; column < level.columns(); ++column)
            tiles.push_back(level.tile(column, row).padded(level.tileWidth, level.tileHeight));
    dir.blocks.clear();
    switch (compression)
    {
    case kCompressionJpeg:
        if (jpegTables)
        {
            // Abbreviated streams share one set of tables, kept both in the directory and on the
            // level for referenceJpegTile.
            auto set = encodeJpegAbbreviated(tiles, jpeg);
            dir.blocks = std::move(set.images);
            dir.set(TiffEntry::undefined(kJpegTables, set.tables));
            level.jpegTables = std::move(set.tables);
        }
        else
        {
            // Without shared tables each tile is a complete JPEG stream and level.jpegTables stays
            // empty.
            for (const auto& t : tiles)
                dir.blocks.push_back(encodeJpeg(t, jpeg));
        }
        break;
    case kCompressionJ2kYCbCr:
        // Aperio's 33003 tiles are YCbCr 4:2:2; gray and 16-bit pictures go as they are.
        for (const auto& t : tiles)
            dir.blocks.push_back(encodeJ2k(t, t.channels == 3 && t.bitsPerSample == 8
                                                  ? J2kLayout::YCbCr422
                                                  : J2kLayout::Direct));
        break;
    case kCompressionJ2kRgb:
        for (const auto& t : tiles)
            dir.blocks.push_back(encodeJ2k(t, J2kLayout::Direct));
        break;
    default:
        // Uncompressed, LZW and Deflate tiles go through encodeTiffBlock with the predictor and
        // the file's byte order.
        for (const auto& t : tiles)
            dir.blocks.push_back(encodeTiffBlock(t, compression, predictor, bigEndian));
        break;
    }
}

std::vector<uint8_t> encodeStrips(TiffDirectory& dir, const Picture& picture, int rowsPerStrip,
                                  uint16_t compression, int predictor, const JpegOptions& jpeg,
                                  bool bigEndian)
{
    if (rowsPerStrip <= 0)
        throw std::invalid_argument("RowsPerStrip must be positive");
    std::vector<Picture> strips;
    // Strips are not padded: with height 700 and 16 rows per strip there are 44 strips, the last
    // holding 700 - 688 = 12 rows.
    for (int y = 0; y < picture.height; y += rowsPerStrip)
        strips.push_back(
            picture.crop(0, y, picture.width, std::min(rowsPerStrip, picture.height - y)));
    dir.blocks.clear();
    dir.tiled = false;
    // JPEG strips always share tables and ignore the predictor.
    if (compression == kCompressionJpeg)
    {
        auto set = encodeJpegAbbreviated(strips, jpeg);
        dir.blocks = std::move(set.images);
        dir.set(TiffEntry::undefined(kJpegTables, set.tables));
        return set.tables;
    }
    for (const auto& s : strips)
        dir.blocks.push_back(encodeTiffBlock(s, compression, predictor, bigEndian));
    // Non-JPEG strips have no tables, so the result is empty.
    return {};
}

void mergeEntries(TiffDirectory& dir, const std::vector<TiffEntry>& entries)
{
    // A later entry in the list replaces an earlier one with the same tag, and a tag already in
    // `dir` keeps its position.
    for (const auto& e : entries)
        dir.set(e);
}

void finish(FixtureSlide& slide, const std::filesystem::path& path,
            const std::vector<TiffDirectory>& dirs, const TiffLayout& layout)
{
    slide.path = path;
    // The file is written at once, so the slide matches the disk until `file` is mutated and saved
    // again.
    slide.file = writeTiff(dirs, layout);
    slide.save();
}
} // namespace parts
} // namespace corvane::test
