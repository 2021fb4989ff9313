/*
 * Reads a tiled pyramid TIFF and hands out its stored tiles, level by level, along with the
 * associated pictures and the slide metadata. open reads only the header and the first directory,
 * under readLock, and settles the image's tile size, compression and format kind. The rest of the
 * directory chain is read once, on first need, through ensureChain. Tiled directories become
 * laterLevels, and untiled ones are sorted into thumbnail, label or macro. A tile read finds its
 * bytes through the directory's offset and byte-count tables. It then wraps them as a raw tile:
 * JPEG joined with its tables, JPEG 2000 as stored, or uncompressed, LZW and Deflate samples
 * decoded into plain pixels. Failures go to stderr, with repeats suppressed.
 */
#include "loaders/pyramid_raw_loader.h"

#include "core/vx_global.h"
#include "core/vx_raw_tile.h"
#include "loaders/pyramid_associated_image.h"
#include "loaders/pyramid_slide_scale.h"
#include "loaders/pyramid_vendor_layout.h"
#include "tiff/jpeg_assembly.h"
#include "tiff/vx_svs_stream_read.h"
#include "tiff/vx_tiff_tags.h"

#include <cstdio>
#include <cstring>

namespace
{
// Used by readTile and whyUndecodable when the level's samplesSupported, set in acceptLevel, is
// false.
const char* const undecodableSamples =
    "Tiles of this sample layout cannot be decoded (only 8- or 16-bit gray or red-green-blue "
    "in one plane)";

// Used for any compression that is neither JPEG, Aperio JPEG 2000 nor a sample-block compression;
// compression 99, for example, gives "Tiles with compression 99 cannot be decoded".
std::string undecodableCompression(int32_t compression)
{
    return "Tiles with compression " + std::to_string(compression) + " cannot be decoded";
}

// TIFF PlanarConfiguration tag; its value 2 means separate planes, and 1, the TIFF default, means
// chunky.
constexpr uint16_t tagPlanarConfiguration = 284;
constexpr int64_t planarSeparate = 2;
// getJPEGTables reports this tile size, whatever the level's.
constexpr ImageSize tablesTileSize {256, 256};

// Maps a YCbCrSubsampling pair to its code; any other pair, such as (4, 2), gives 0, which
// openLocked treats as "leave subsampling unset".
int32_t subsamplingCode(int32_t h, int32_t v)
{
    if (h == 1 && v == 1)
        return SUBSAMPLING_NONE;
    if (h == 2 && v == 1)
        return SUBSAMPLING_H2;
    if (h == 1 && v == 2)
        return SUBSAMPLING_V2;
    if (h == 2 && v == 2)
        return SUBSAMPLING_H2V2;
    return 0;
}

// A missing entry and an entry whose first value cannot be read both give the fallback.
int64_t integerOr(const vx_svs_ifdItem_read& entry, int64_t fallback)
{
    int64_t value = fallback;
    if (entry.isValid() && !entry.getInt64At(0, value))
        return fallback;
    return value;
}

// Rounds up in 64 bits, so sizes near INT32_MAX do not overflow; 1000 wide with 256-wide tiles
// gives (1000 + 255) / 256 = 4 columns. The tile must be positive, which acceptLevel checks first.
ImageSize ceilDiv(ImageSize size, ImageSize tile)
{
    return {static_cast<int32_t>((int64_t {size.width} + tile.width - 1) / tile.width),
            static_cast<int32_t>((int64_t {size.height} + tile.height - 1) / tile.height)};
}

// Size of the last tile along one side: 1000 with 256-wide tiles leaves 232, while 1024 divides
// evenly and gives a full 256.
int32_t edgeOf(int32_t size, int32_t tile)
{
    if (size == 0)
        return 0;
    const int32_t rest = size % tile;
    return rest == 0 ? tile : rest;
}

// Null for empty input or for more than vx_raw_tile::maxBytes; that bound also keeps the int32
// cast of the size from overflowing.
vx_ptr<vx_raw_tile> makeRawTile(std::span<const uint8_t> bytes, ImageSize tileSize,
                                int32_t compression)
{
    if (bytes.empty() || bytes.size() > static_cast<size_t>(vx_raw_tile::maxBytes))
        return nullptr;
    vx_ptr<vx_raw_tile> tile = vx_createRawTile();
    if (!tile || !tile->allocate(static_cast<int32_t>(bytes.size()), tileSize))
        return nullptr;
    std::memcpy(tile->getData(), bytes.data(), bytes.size());
    tile->setCompression(compression);
    return tile;
}

// Name used only in the associated-picture error message; the default covers AssociatedRole::none.
const char* roleName(AssociatedRole role)
{
    switch (role)
    {
    case AssociatedRole::thumbnail:
        return "thumbnail";
    case AssociatedRole::label:
        return "label";
    case AssociatedRole::macro:
        return "macro";
    default:
        return "associated";
    }
}
} // namespace

// concurrentReads is false for a null stream, so the pointer is checked before
// allowsConcurrentReads is called.
SVSRawTileLoader::SVSRawTileLoader(vx_ptr<vx_stream> source)
    : stream(std::move(source)), concurrentReads(stream && stream->allowsConcurrentReads())
{
}

SVSRawTileLoader::~SVSRawTileLoader() = default;

// Holds readLock for the whole first read. A std::exception, such as a failed allocation, becomes
// a failure message, and images is cleared so getImageCount reports 0.
bool SVSRawTileLoader::open()
{
    std::lock_guard lock(readLock);
    try
    {
        return openLocked();
    }
    catch (const std::exception&)
    {
        failure = "out of memory while reading the first directory";
        images.clear();
        return false;
    }
}

bool SVSRawTileLoader::openLocked()
{
    if (!stream)
    {
        failure = "no file";
        return false;
    }
    // The shared handler is only fetched and held, so the global state outlives this loader.
    vx_ptr<vx_global> global;
    vx_getGlobal(global);
    if (global)
        global->getSharedHandler(sharedHandler);

    // fileSize is kept to bound every tile offset and byte count in getTileLocation.
    fileSize = stream->size();
    if (fileSize <= 0)
    {
        failure = "the file is empty or cannot be read";
        return false;
    }
    reader = vx_make<vx_svs_stream_read>(stream);
    if (!reader->readHeader(header))
    {
        failure = "not a TIFF file";
        return false;
    }
    if (header.firstOffset == 0)
    {
        failure = "the file has no image directory";
        return false;
    }
    // The chain object keeps its position, so parseRemainingDirectories continues from the second
    // directory later.
    chain.emplace(header);
    vx_svs_ifdDir_read first;
    if (!chain->readNext(*reader, first))
    {
        failure = "the first image directory cannot be read";
        return false;
    }
    // directories is a deque, so the reference taken below stays valid when later directories are
    // pushed back.
    directories.push_back(std::move(first));
    vx_svs_ifdDir_read& dir = directories.front();

    if (dir.isTiled())
    {
        PyramidImage image;
        image.tileSize = {dir.getTileWidth(), dir.getTileLength()};
        image.compression = dir.getCompression();
        // The image entry must exist before acceptLevel runs, because acceptLevel compares each
        // level's tiles with images[0].tileSize.
        images.push_back(image);
        if (!acceptLevel(0, 0, firstLevel))
        {
            images.clear();
            failure = "the first directory's image or tile size is not usable";
            return false;
        }
        if (image.compression == VX_COMPRESSION_APERIO_J2K)
            formatKind = PYRAMID_APERIO;
        const auto& sampling = dir.findEntry(VX_TAG_YCBCR_SUBSAMPLING);
        int32_t h = 0, v = 0;
        // Only one of the four known pairs sets subsampling; otherwise it stays empty and
        // getSubsampling reports SUBSAMPLING_UNKNOWN.
        if (sampling.getInt32At(h, 0) && sampling.getInt32At(v, 1) && subsamplingCode(h, v) != 0)
            images[0].subsampling = subsamplingCode(h, v);
        // This check runs before readMetadata, so a description-based kind found there overrides
        // it. The packed BigTIFF test runs only when no kind was found.
        if (isPhilipsSoftware(readEntryText(dir.findEntry(VX_TAG_SOFTWARE), *reader)))
            formatKind = PYRAMID_PHILIPS;
        readMetadata(dir);
        if (formatKind == PYRAMID_GENERIC && isPackedBigTiff(*reader, header, dir))
            formatKind = PYRAMID_PACKED_BIGTIFF;
    }
    else
    {
        // An untiled first directory leaves images empty, so unless its kind is refused below,
        // open fails with "not tiled".
        formatKind = detectUntiledVendor(dir, *reader, fileSize);
    }

    // Refused kinds are checked first, so the failure names the kind rather than only saying the
    // directory is untiled.
    if (isRefusedFormatKind(formatKind))
    {
        images.clear();
        failure = "a scanner layout this reader does not support (kind " +
                  std::to_string(formatKind) + ")";
        return false;
    }
    if (images.empty())
    {
        failure = "the first directory is not tiled";
        return false;
    }
    return true;
}

// Tests run in order, and the first match wins: Leica SCN, then a label description whose
// byte-sized XMP marks Ventana BIF, then an Aperio scale in the description, then the TIFF
// resolution tags. Only the Aperio match sets the format kind; scale from tags only fills
// magnification and resolution. Called only after images[0] exists.
void SVSRawTileLoader::readMetadata(vx_svs_ifdDir_read& first)
{
    description = readEntryText(first.findEntry(VX_TAG_IMAGE_DESCRIPTION), *reader);
    if (description.empty())
        return;
    if (isLeicaScnDescription(description))
    {
        formatKind = PYRAMID_LEICA_SCN;
        return;
    }
    if (isLabelImageDescription(description))
    {
        auto& xmp = first.findEntry(VX_TAG_XMP);
        if (xmp.isValid() && xmp.getElementSize() == 1)
        {
            xmp.loadValues(*reader);
            if (isIScanXmp(xmp.getValues()))
                formatKind = PYRAMID_VENTANA_BIF;
        }
        return;
    }
    std::optional<SlideScale> scale = parseAperioScale(description);
    if (scale)
        formatKind = PYRAMID_APERIO;
    else
        scale = scaleFromResolutionTags(first, *reader);
    if (!scale)
        return;
    images[0].magnification = scale->magnification;
    // The same pixels-per-inch value is used for both axes.
    resolution = {scale->pixelsPerInch, scale->pixelsPerInch};
}

// Rejects non-positive sizes, tile sides above maxTileSide, and tiles differing from the
// pyramid's. The compression always comes from images[0], so the first directory's compression
// applies to every level.
bool SVSRawTileLoader::acceptLevel(size_t directoryIndex, int32_t ordinal, PyramidLevel& out)
{
    vx_svs_ifdDir_read& dir = directories[directoryIndex];
    const ImageSize size {dir.getImageWidth(), dir.getImageLength()};
    const ImageSize tile {dir.getTileWidth(), dir.getTileLength()};
    if (size.width <= 0 || size.height <= 0 || tile.width <= 0 || tile.height <= 0 ||
        tile.width > maxTileSide || tile.height > maxTileSide)
        return false;
    // One tile size per image: a level with other tiles would be laid out wrongly by every
    // caller of getTileSize.
    if (tile != images[0].tileSize)
    {
        std::fprintf(stderr,
                     "Directory %zu skipped: its %dx%d tiles differ from the pyramid's %dx%d\n",
                     directoryIndex, tile.width, tile.height, images[0].tileSize.width,
                     images[0].tileSize.height);
        return false;
    }

    PyramidLevel level;
    level.directory = directoryIndex;
    level.ordinal = ordinal;
    level.size = size;
    level.grid = ceilDiv(size, tile);
    level.edge = {edgeOf(size.width, tile.width), edgeOf(size.height, tile.height)};
    level.pixelFormat = dir.derivePixelFormat(*reader);
    level.hasJpegTables = dir.findEntry(VX_TAG_JPEG_TABLES).isValid();

    level.samples.compression = images[0].compression;
    // Predictor defaults to 1, TIFF's "no prediction", when the tag is absent.
    level.samples.predictor = static_cast<int32_t>(integerOr(dir.findEntry(VX_TAG_PREDICTOR), 1));
    level.samples.bigEndian = !reader->isLittleEndian();
    const int32_t format = level.pixelFormat;
    // Three samples for RGB and RGB48, one otherwise; 16 bits for GRAY16 and RGB48, 8 otherwise.
    // Only chunky layouts of these four formats can be sample-decoded.
    level.samples.samplesPerPixel = format == PF_RGB || format == PF_RGB48 ? 3 : 1;
    level.samples.bitsPerSample = format == PF_GRAY16 || format == PF_RGB48 ? 16 : 8;
    const bool chunky = integerOr(dir.findEntry(tagPlanarConfiguration), 1) != planarSeparate;
    level.samplesSupported = chunky && (format == PF_RGB || format == PF_GRAY ||
                                        format == PF_GRAY16 || format == PF_RGB48);
    out = level;
    return true;
}

// Checked under the lock, so only one thread reads the chain; every later call returns the cached
// outcome. Nothing is read when open failed, that is, when there is no chain or no image.
bool SVSRawTileLoader::parseRemainingDirectories()
{
    std::lock_guard lock(readLock);
    if (chainParsed.load(std::memory_order_acquire))
        return chainComplete && !images.empty();
    try
    {
        if (chain && !images.empty())
        {
            vx_svs_ifdDir_read dir;
            while (chain->readNext(*reader, dir))
            {
                directories.push_back(std::move(dir));
                const size_t index = directories.size() - 1;
                if (directories.back().isTiled())
                {
                    PyramidLevel level;
                    // Ordinals count only accepted levels, so skipped directories leave no gap:
                    // the third accepted tiled directory after the first is level 3.
                    const auto ordinal = static_cast<int32_t>(laterLevels.size() + 1);
                    if (acceptLevel(index, ordinal, level))
                        laterLevels.push_back(level);
                }
                else if (formatKind != PYRAMID_MCU_OFFSETS)
                {
                    sortUntiledDirectory(index);
                }
            }
            // A chain that stopped on an unreadable directory still keeps every level read before
            // it.
            chainComplete = !chain->failed();
        }
    }
    catch (const std::exception&)
    {
        chainComplete = false; // keeps the levels read so far
    }
    // The release store comes after every write to laterLevels, the associated indices and
    // chainComplete, which readers see through the acquire load in ensureChain.
    chainParsed.store(true, std::memory_order_release);
    return chainComplete && !images.empty();
}

// Only the first untiled directory is flagged firstUntiled. A later directory classified into the
// same role replaces the earlier index.
void SVSRawTileLoader::sortUntiledDirectory(size_t index)
{
    vx_svs_ifdDir_read& dir = directories[index];
    UntiledDirectoryFacts facts;
    facts.firstUntiled = !sawUntiled;
    sawUntiled = true;
    std::string text;
    auto& descriptionEntry = dir.findEntry(VX_TAG_IMAGE_DESCRIPTION);
    if (descriptionEntry.isValid())
    {
        text = readEntryText(descriptionEntry, *reader);
        facts.description = text;
    }
    facts.hasJpegTables = dir.findEntry(VX_TAG_JPEG_TABLES).isValid();
    int64_t subfile = 0;
    if (dir.findEntry(VX_TAG_NEW_SUBFILE_TYPE).getInt64At(0, subfile))
        facts.newSubfileType = subfile;
    switch (classifyUntiledDirectory(facts))
    {
    case AssociatedRole::thumbnail:
        thumbnail = index;
        break;
    case AssociatedRole::label:
        label = index;
        break;
    case AssociatedRole::macro:
        macro = index;
        break;
    case AssociatedRole::none:
        break;
    }
}

// Skips the lock entirely once the chain is parsed; otherwise parseRemainingDirectories takes
// readLock and rechecks.
void SVSRawTileLoader::ensureChain()
{
    if (!chainParsed.load(std::memory_order_acquire))
        parseRemainingDirectories();
}

// Level 0 never triggers chain parsing; level n maps to laterLevels[n - 1], so level 3 reads index
// 2.
const SVSRawTileLoader::PyramidLevel* SVSRawTileLoader::findLevel(int32_t level, int32_t image)
{
    if (image < 0 || image >= getImageCount() || level < 0)
        return nullptr;
    if (level == 0)
        return &firstLevel;
    ensureChain();
    const auto index = static_cast<size_t>(level) - 1;
    return index < laterLevels.size() ? &laterLevels[index] : nullptr;
}

// Only the last column and row are shortened: at 1000 pixels wide with 256-wide tiles, column 3 is
// 232 wide and columns 0 to 2 are 256.
ImageSize SVSRawTileLoader::visibleTileSize(const PyramidLevel& level, ImageSize tileSize,
                                            int32_t column, int32_t row)
{
    return {column == level.grid.width - 1 ? level.edge.width : tileSize.width,
            row == level.grid.height - 1 ? level.edge.height : tileSize.height};
}

ImageSize SVSRawTileLoader::getTileSize(int32_t image)
{
    if (image < 0 || image >= getImageCount())
        return {};
    return images[static_cast<size_t>(image)].tileSize;
}

std::vector<ImageSize> SVSRawTileLoader::getLevelSizes(int32_t image)
{
    if (image < 0 || image >= getImageCount())
        return {};
    ensureChain();
    std::vector<ImageSize> sizes {firstLevel.size};
    for (const auto& level : laterLevels)
        sizes.push_back(level.size);
    return sizes;
}

ImageSize SVSRawTileLoader::getTileGrid(int32_t level, int32_t image)
{
    const PyramidLevel* found = findLevel(level, image);
    return found ? found->grid : ImageSize {};
}

ImageSize SVSRawTileLoader::getLevelSize(int32_t level, int32_t image)
{
    const PyramidLevel* found = findLevel(level, image);
    return found ? found->size : ImageSize {};
}

int32_t SVSRawTileLoader::getPixelFormat(int32_t level, int32_t image)
{
    const PyramidLevel* found = findLevel(level, image);
    return found ? found->pixelFormat : PF_NONE;
}

// Cached per image, with 0 meaning not yet computed; the sum over all levels is 64-bit. Grids of
// 4x3 and 2x2, for example, give 12 + 4 = 16.
int64_t SVSRawTileLoader::getTileCount(int32_t image)
{
    if (image < 0 || image >= getImageCount())
        return 0;
    ensureChain();
    std::lock_guard lock(tileCountLock);
    tileCounts.resize(images.size(), 0);
    int64_t& count = tileCounts[static_cast<size_t>(image)];
    if (count == 0)
    {
        count = int64_t {firstLevel.grid.width} * firstLevel.grid.height;
        for (const auto& level : laterLevels)
            count += int64_t {level.grid.width} * level.grid.height;
    }
    return count;
}

int32_t SVSRawTileLoader::getCompression(int32_t image)
{
    if (image < 0 || image >= getImageCount())
        return 0;
    return images[static_cast<size_t>(image)].compression;
}

int32_t SVSRawTileLoader::getSubsampling(int32_t image)
{
    if (image < 0 || image >= getImageCount())
        return SUBSAMPLING_UNKNOWN;
    return images[static_cast<size_t>(image)].subsampling.value_or(SUBSAMPLING_UNKNOWN);
}

double SVSRawTileLoader::getMagnification(int32_t image)
{
    if (image < 0 || image >= getImageCount())
        return 0.0;
    return images[static_cast<size_t>(image)].magnification;
}

// For associated levels this reports only whether the role was found; column, row and image are
// not checked.
bool SVSRawTileLoader::hasTile(int32_t column, int32_t row, int32_t level, int32_t image)
{
    if (level == ASSOCIATED_THUMBNAIL || level == ASSOCIATED_LABEL || level == ASSOCIATED_MACRO)
    {
        ensureChain();
        return (level == ASSOCIATED_THUMBNAIL && thumbnail) ||
               (level == ASSOCIATED_LABEL && label) || (level == ASSOCIATED_MACRO && macro);
    }
    const PyramidLevel* found = findLevel(level, image);
    return found && column >= 0 && row >= 0 && column < found->grid.width &&
           row < found->grid.height;
}

// The index must fit an int32 because getInt64At takes one. The check count > fileSize - at bounds
// the end of the tile without computing at + count, which could overflow. Zero or negative counts
// and offsets are rejected.
bool SVSRawTileLoader::getTileLocation(vx_svs_ifdDir_read& dir, int64_t index, int64_t& byteCount,
                                       uint64_t& offset)
{
    if (index < 0 || index > INT32_MAX)
        return false;
    auto& counts = dir.findEntry(VX_TAG_TILE_BYTE_COUNTS);
    auto& offsets = dir.findEntry(VX_TAG_TILE_OFFSETS);
    counts.loadValues(*reader);
    offsets.loadValues(*reader);
    int64_t count = 0, at = 0;
    if (!counts.getInt64At(static_cast<int32_t>(index), count) ||
        !offsets.getInt64At(static_cast<int32_t>(index), at) || count <= 0 || at <= 0)
        return false;
    if (at > fileSize || count > fileSize - at || count > vx_raw_tile::maxBytes)
        return false;
    byteCount = count;
    offset = static_cast<uint64_t>(at);
    return true;
}

bool SVSRawTileLoader::readStoredTile(const PyramidLevel& level, int32_t column, int32_t row,
                                      std::vector<uint8_t>& bytes, std::vector<uint8_t>* tables)
{
    // Tiles are stored row by row: with a grid 4 wide, column 1 of row 2 is entry 1 + 2 * 4 = 9.
    const int64_t index = int64_t {column} + int64_t {row} * level.grid.width;
    std::unique_lock lock(readLock);
    vx_svs_ifdDir_read& dir = directories[level.directory];
    int64_t count = 0;
    uint64_t offset = 0;
    if (!getTileLocation(dir, index, count, offset))
    {
        // The tile tables of a server's file that changed cannot be read any more.
        const std::string stopped = stream->stoppedReason();
        reportTileFailure(column, row, level.ordinal,
                          stopped.empty() ? "no stored bytes inside the file" : stopped.c_str());
        return false;
    }
    bytes.resize(static_cast<size_t>(count));
    // The tables are loaded while the lock is still held, since directory values load lazily
    // through the shared reader.
    if (tables && level.hasJpegTables)
    {
        auto& entry = dir.findEntry(VX_TAG_JPEG_TABLES);
        entry.loadValues(*reader);
        const auto values = entry.getValues();
        tables->assign(values.begin(), values.end());
    }
    if (concurrentReads)
    {
        // Only the directory needs the lock: the bytes come outside it, so other tiles are
        // fetched while this one waits on the server.
        lock.unlock();
        if (stream->readAt(static_cast<int64_t>(offset), bytes) != count)
        {
            const std::string why = stream->failureReason();
            reportTileFailure(column, row, level.ordinal, why.empty() ? "short read" : why.c_str());
            return false;
        }
        return true;
    }
    // Without concurrent reads, the lock stays held through seek and read because the reader
    // shares one file position.
    if (!reader->seek(offset) || !reader->readBytes(bytes))
    {
        reportTileFailure(column, row, level.ordinal, "short read");
        return false;
    }
    return true;
}

bool SVSRawTileLoader::readTile(int32_t column, int32_t row, int32_t level, int32_t image,
                                vx_ptr<vx_raw_tile>& out)
{
    out = nullptr;
    try
    {
        // Label and macro requests go to readAssociatedImage before the level check; any other
        // level must pass hasTile first.
        if (level == ASSOCIATED_LABEL)
            return readAssociatedImage(AssociatedRole::label, out);
        if (level == ASSOCIATED_MACRO)
            return readAssociatedImage(AssociatedRole::macro, out);
        if (level < 0 || !hasTile(column, row, level, image))
            return false;
        const PyramidLevel& found = *findLevel(level, image);
        const PyramidImage& info = images[static_cast<size_t>(image)];
        const int32_t compression = info.compression;
        std::vector<uint8_t> bytes;

        if (compression == VX_COMPRESSION_JPEG)
        {
            std::vector<uint8_t> tables;
            if (!readStoredTile(found, column, row, bytes, &tables))
                return false;
            if (found.hasJpegTables)
                bytes = assembleJPEG(tables, bytes);
            out = makeRawTile(bytes, info.tileSize, compression);
            return out != nullptr;
        }
        if (compression == VX_COMPRESSION_APERIO_J2K)
        {
            if (!readStoredTile(found, column, row, bytes, nullptr))
                return false;
            out = makeRawTile(bytes, info.tileSize, compression);
            return out != nullptr;
        }
        if (!isSampleBlockCompression(compression))
        {
            reportUndecodable(undecodableCompression(compression));
            return false;
        }
        if (!found.samplesSupported)
        {
            reportUndecodable(undecodableSamples);
            return false;
        }
        // The buffer is sized for a full tile, even at the edge, and allocated before any read, so
        // an oversized tile fails without I/O. At 3 bytes per pixel, a 256-wide tile has 768-byte
        // rows.
        const int64_t rowBytes = int64_t {info.tileSize.width} * found.samples.bytesPerPixel();
        const int64_t size = rowBytes * info.tileSize.height;
        vx_ptr<vx_raw_tile> tile = vx_createRawTile();
        if (size > vx_raw_tile::maxBytes || !tile ||
            !tile->allocate(static_cast<int32_t>(size), info.tileSize))
            return false;
        if (!readStoredTile(found, column, row, bytes, nullptr))
            return false;
        const SampleBlockStatus status =
            decodeSampleBlock(bytes, found.samples, rowBytes,
                              std::span<uint8_t>(tile->getData(), static_cast<size_t>(size)));
        if (status != SampleBlockStatus::ok)
        {
            reportTileFailure(column, row, level, describeSampleBlockStatus(status));
            return false;
        }
        // The decoded samples are plain pixels, so the tile is marked uncompressed whatever the
        // file's compression.
        tile->setCompression(VX_COMPRESSION_NONE);
        out = std::move(tile);
        return true;
    }
    catch (const std::exception&)
    {
        out = nullptr;
        return false;
    }
}

// Returns the stored bytes unchanged with the image's compression: no JPEG tables are joined and
// no samples decoded, and associated levels are not served.
bool SVSRawTileLoader::readRawTile(int32_t column, int32_t row, int32_t level, int32_t image,
                                   vx_ptr<vx_raw_tile>& out)
{
    out = nullptr;
    try
    {
        if (level < 0 || !hasTile(column, row, level, image))
            return false;
        const PyramidLevel& found = *findLevel(level, image);
        const PyramidImage& info = images[static_cast<size_t>(image)];
        std::vector<uint8_t> bytes;
        if (!readStoredTile(found, column, row, bytes, nullptr))
            return false;
        out = makeRawTile(bytes, info.tileSize, info.compression);
        return out != nullptr;
    }
    catch (const std::exception&)
    {
        out = nullptr;
        return false;
    }
}

// Levels without a JPEGTables entry give false; the bytes are copied under readLock and wrapped
// outside it.
bool SVSRawTileLoader::getJPEGTables(int32_t level, int32_t image, vx_ptr<vx_raw_tile>& out)
{
    out = nullptr;
    const PyramidLevel* found = findLevel(level, image);
    if (!found || !found->hasJpegTables)
        return false;
    std::vector<uint8_t> tables;
    {
        std::lock_guard lock(readLock);
        auto& entry = directories[found->directory].findEntry(VX_TAG_JPEG_TABLES);
        entry.loadValues(*reader);
        const auto values = entry.getValues();
        tables.assign(values.begin(), values.end());
    }
    out = makeRawTile(tables, tablesTileSize, VX_COMPRESSION_JPEG);
    return out != nullptr;
}

bool SVSRawTileLoader::readThumbnail(vx_ptr<vx_raw_tile>& out)
{
    // Serializes thumbnail reads; this lock is taken before readLock, matching the class's lock
    // order.
    std::lock_guard lock(thumbnailLock);
    return readAssociatedImage(AssociatedRole::thumbnail, out);
}

bool SVSRawTileLoader::readAssociatedImage(AssociatedRole role, vx_ptr<vx_raw_tile>& out)
{
    out = nullptr;
    // The associated indices are published only with chainParsed, so the chain must be complete
    // before they are read.
    ensureChain();
    const std::optional<size_t> index = role == AssociatedRole::thumbnail ? thumbnail
                                        : role == AssociatedRole::label   ? label
                                        : role == AssociatedRole::macro   ? macro
                                                                          : std::nullopt;
    if (!index)
        return false;
    std::string reason;
    bool ok = false;
    try
    {
        AssociatedStrips strips;
        {
            std::lock_guard lock(readLock);
            // Only gathering the strips touches the reader; the picture is built outside readLock.
            // Every failure is printed, with no deduplication.
            ok = gatherAssociatedStrips(directories[*index], *reader, fileSize, strips, reason);
        }
        ok = ok && buildAssociatedPicture(strips, out, reason);
    }
    catch (const std::exception&)
    {
        ok = false;
        reason = "out of memory";
    }
    if (!ok)
    {
        out = nullptr;
        std::fprintf(stderr, "Cannot read the %s picture: %s\n", roleName(role), reason.c_str());
    }
    return ok;
}

// An empty string means the tiles can be decoded, or that the image index is out of range. Level 0
// is read without parsing the chain.
std::string SVSRawTileLoader::whyUndecodable(int32_t image)
{
    if (image < 0 || static_cast<size_t>(image) >= images.size())
        return {};
    const int32_t compression = images[static_cast<size_t>(image)].compression;
    if (compression == VX_COMPRESSION_JPEG || compression == VX_COMPRESSION_APERIO_J2K)
        return {};
    if (!isSampleBlockCompression(compression))
        return undecodableCompression(compression);
    const PyramidLevel* full = findLevel(0, image);
    return full != nullptr && !full->samplesSupported ? undecodableSamples : std::string();
}

void SVSRawTileLoader::reportTileFailure(int32_t column, int32_t row, int32_t level,
                                         const char* reason)
{
    // The failure is always noted, but printing happens at most once per (level, row, column) and
    // for at most 1000 distinct tiles.
    noteTileFailure("tile " + std::to_string(column) + "," + std::to_string(row) + " of level " +
                    std::to_string(level) + ": " + reason);
    // A hostile file can fail every tile; past this many the log says nothing new.
    constexpr size_t maxReported = 1000;
    {
        std::lock_guard lock(failureLock);
        if (failedTiles.size() >= maxReported || !failedTiles.emplace(level, row, column).second)
            return;
    }
    std::fprintf(stderr, "Cannot load tile (%d, %d) of level %d: %s\n", column, row, level, reason);
}

void SVSRawTileLoader::reportUndecodable(const std::string& reason)
{
    noteTileFailure(reason);
    // exchange lets exactly one caller, on any thread, print the reason.
    if (!undecodableReported.exchange(true))
        std::fprintf(stderr, "%s\n", reason.c_str());
}
