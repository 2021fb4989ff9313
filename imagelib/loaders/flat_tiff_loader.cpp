/*
 * Presents an untiled strip TIFF as a pyramid of 256 × 256 tiles that are built when asked for.
 * open reads the header and first directory, turns away other makers' slide layouts, reads the
 * strip layout and plans the levels, and keeps the reader, layout and, for LZW, a strip cache.
 * loadTile maps a tile to a source block of 256 × scale pixels. At scale 1 the block's rows are
 * copied; otherwise a 4 × 4 group of tap pixels per level pixel is gathered into bands and
 * resampled. All pixels arrive through readRows, which copies from decoded strips or reads stored
 * spans and swaps 16-bit samples into host order.
 */
#include "loaders/flat_tiff_loader.h"

#include "core/pixels/copy_fill.h"
#include "core/vx_image_container.h"
#include "loaders/pyramid_vendor_layout.h"
#include "tiff/tiff_header.h"
#include "tiff/vx_svs_ifdDir_read.h"
#include "tiff/vx_svs_stream_read.h"
#include "tiff/vx_tiff_tags.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace
{
// Rows read in one go when a run of whole rows lies in one strip.
constexpr size_t runBytes = size_t {4} << 20;
// A reduced tile reads each source row whole when it is at most this long, else only the
// pixels the filter uses.
constexpr int64_t wholeRowBytes = int64_t {1} << 20;
// The cubic filter of interpolation 4 is not widened for reductions: a level pixel depends on
// the 4 × 4 source pixels around its centre. A reduced tile gathers those into a grid of
// 4 × 256 samples a side, which resamples by 4 with exactly the weights the whole block would.
constexpr int32_t taps = 4;
// 1024: 256 level pixels, each with 4 taps, so the cubic resample of a band divides by exactly 4.
constexpr int32_t gridSize = taps * flatTileSize;
constexpr int32_t bandRows = 64; // level rows resampled per band
constexpr int32_t cubicInterpolation = 4;
// Decoded LZW strips kept for the following tiles: a tile row's strips at usual widths.
constexpr size_t stripCacheBytes = size_t {48} << 20;

// First source pixel (block-relative) of level pixel j's taps at scale s >= 4: the centre
// (j + 0.5) * s - 0.5 lies halfway between pixels s*j + s/2 - 1 and s*j + s/2.
int64_t firstTap(int64_t j, int32_t scale)
{
    // Example: scale 16, j = 0 gives 6, so the taps are source pixels 6 to 9, two on each side of
    // the centre 7.5. At scale 4 it gives 4j, so the taps are every source pixel in turn.
    return int64_t {scale} * j + scale / 2 - 2;
}

// Sets every sample to its largest value (0xFF or 0xFFFF, chosen by bits per channel), so that
// whatever the reads leave untouched past the image stays white.
void fillWhite(imageContainer& container)
{
    uint8_t* data = nullptr;
    int32_t stride = 0;
    if (container.getBitsPerChannel() == 16)
    {
        uint16_t* samples = nullptr;
        container.lock(samples, stride);
        const ImageSize full = container.getFullSize();
        vx::px::fill16({samples, stride, full.width, full.height}, container.getChannels(), 0xFFFF);
    }
    else
    {
        container.lock(data, stride);
        const ImageSize full = container.getFullSize();
        vx::px::fill8({data, stride, full.width, full.height}, container.getChannels(), 0xFF);
    }
    container.unlock();
}
} // namespace

TIFFVirtualTileLoader::TIFFVirtualTileLoader(vx_ptr<vx_stream> fileStream)
    : stream(std::move(fileStream)), concurrentReads(stream && stream->allowsConcurrentReads())
{
}

TIFFVirtualTileLoader::~TIFFVirtualTileLoader() = default;

bool TIFFVirtualTileLoader::open()
{
    // Held for the whole open, because the reader moves the stream's position.
    const std::lock_guard guard(streamLock);
    // Reset so that both values describe this call, even when it fails early.
    failure.clear();
    stripImage = false;
    if (!stream)
    {
        failure = "no file";
        return false;
    }
    const int64_t size = stream->size();
    // Zero means an empty file; a negative size means the stream could not report one.
    if (size <= 0)
    {
        failure = size == 0 ? "empty file" : "file cannot be read";
        return false;
    }
    auto* created = new (std::nothrow) vx_svs_stream_read(stream);
    if (!created)
    {
        failure = "out of memory";
        return false;
    }
    vx_ptr<vx_svs_stream_read> tiffReader(created);
    TiffHeader header;
    if (!tiffReader->readHeader(header))
    {
        failure = "not a TIFF file";
        return false;
    }
    // A first directory offset of 0 means the file holds no image.
    if (header.firstOffset == 0)
    {
        failure = "TIFF file without an image";
        return false;
    }
    vx_svs_ifdDir_read directory(header.firstOffset, header.bigTiff);
    if (!tiffReader->readDirectory(directory))
    {
        failure = "unreadable TIFF directory";
        return false;
    }
    // Set before the vendor check and layout read, so foundStripImage stays true when those refuse
    // the file.
    stripImage = !directory.isTiled() && !directory.findEntry(VX_TAG_TILE_OFFSETS).isValid();
    // Other makers' slides keep a strip picture in the first directory and the pyramid after
    // it; showing that picture as the slide would be wrong.
    if (const char* layout = refusedLayoutName(detectUntiledVendor(directory, *tiffReader, size)))
    {
        failure = std::string("unsupported layout: ") + layout;
        return false;
    }
    FlatStripLayout found;
    FlatTiffInfo metadata;
    // readFlatStripLayout writes its reason straight into `failure`.
    if (!readFlatStripLayout(*tiffReader, directory, size, found, metadata, failure))
        return false;

    // The loader's fields are assigned only once the layout has been read, so a refused file
    // changes no geometry.
    levels = planFlatLevels(found.width, found.height);
    tileCount = 0;
    // Each level adds its grid's columns × rows.
    for (const auto& level : levels)
        tileCount += int64_t {level.grid.width} * level.grid.height;
    fileSize = size;
    layout = std::move(found);
    info = std::move(metadata);
    reader = std::move(tiffReader);
    // The cache exists only for LZW, and readRows chooses the decoded path by its presence.
    strips.reset();
    if (layout.compression == VX_COMPRESSION_LZW)
        strips = std::make_unique<FlatStripCache>(layout, stripCacheBytes);
    return true;
}

ImageSize TIFFVirtualTileLoader::getTileSize(int32_t image)
{
    // No tile size before a successful open, because levels is empty until then.
    if (image != 0 || levels.empty())
        return {};
    return {flatTileSize, flatTileSize};
}

std::vector<ImageSize> TIFFVirtualTileLoader::getLevelSizes(int32_t image)
{
    std::vector<ImageSize> sizes;
    if (image == 0)
        for (const auto& level : levels)
            sizes.push_back(level.size);
    return sizes;
}

ImageSize TIFFVirtualTileLoader::getTileGrid(int32_t level, int32_t image)
{
    if (image != 0 || level < 0 || level >= static_cast<int32_t>(levels.size()))
        return {};
    return levels[static_cast<size_t>(level)].grid;
}

ImageSize TIFFVirtualTileLoader::getLevelSize(int32_t level, int32_t image)
{
    if (image != 0 || level < 0 || level >= static_cast<int32_t>(levels.size()))
        return {};
    return levels[static_cast<size_t>(level)].size;
}

int32_t TIFFVirtualTileLoader::getPixelFormat(int32_t /*level*/, int32_t /*image*/)
{
    // Every level has the source's format, so the level is ignored.
    return layout.pixelFormat;
}

int64_t TIFFVirtualTileLoader::getTileCount(int32_t image)
{
    return image == 0 ? tileCount : 0;
}

bool TIFFVirtualTileLoader::loadTile(int32_t column, int32_t row, int32_t level, int32_t image,
                                     imageContainer* container, int32_t format)
{
    if (!container || !hasTile(column, row, level, image))
        return false;
    const FlatLevel& plan = levels[static_cast<size_t>(level)];
    // One tile covers 256 × scale source pixels. Example: scale 16 gives a 4096-pixel block, and
    // column 2 starts at source x 8192.
    const int64_t block = int64_t {flatTileSize} * plan.scale;
    const int64_t x0 = block * column;
    const int64_t y0 = block * row;
    if (x0 >= layout.width || y0 >= layout.height)
        return false;
    // Real size at the right and bottom edges. Example: a level 625 wide at column 2 gives 625 −
    // 512 = 113.
    const int32_t width = std::min(flatTileSize, plan.size.width - flatTileSize * column);
    const int32_t height = std::min(flatTileSize, plan.size.height - flatTileSize * row);
    if (width <= 0 || height <= 0)
        return false;
    // Always a full 256 × 256 buffer, so both loaders work in a fixed layout; the crop comes after
    // filling.
    if (!container->create(layout.pixelFormat, flatTileSize, flatTileSize, false))
        return false;
    const bool loaded = plan.scale == 1 ? loadFullScale(x0, y0, *container)
                                        : loadReduced(x0, y0, plan.scale, *container);
    if (!loaded)
    {
        // A partly filled tile is freed rather than returned.
        container->free();
        return false;
    }
    container->crop(width, height);
    return container->convertTo(format);
}

bool TIFFVirtualTileLoader::loadFullScale(int64_t x0, int64_t y0, imageContainer& tile)
{
    // Filled first, so the parts past the image edge stay white.
    fillWhite(tile);
    const ContainerLock pin(&tile);
    // Clamped at the bottom and right edges of the image.
    const int64_t rows = std::min<int64_t>(flatTileSize, layout.height - y0);
    const int64_t pixels = std::min<int64_t>(flatTileSize, layout.width - x0);
    return readRows(y0, rows, x0, pixels, pin.data(), pin.stride());
}

// Works band by band: the taps of bandRows level rows are gathered into a grid band (white
// where the block runs past the image), resampled by 4 and copied into the tile.
bool TIFFVirtualTileLoader::loadReduced(int64_t x0, int64_t y0, int32_t scale, imageContainer& tile)
{
    const vx_ptr<imageContainer> band = vx_createImageContainer();
    const vx_ptr<imageContainer> reduced = vx_createImageContainer();
    // The band is 1024 × 256: 64 level rows, each with 4 tap rows.
    if (!band || !reduced || !band->create(layout.pixelFormat, gridSize, taps * bandRows, false))
        return false;
    // The block's width in source pixels, cut at the image's right edge.
    const int64_t segment = std::min<int64_t>(int64_t {flatTileSize} * scale, layout.width - x0);
    // Reused across bands and rows, so it is allocated at most a few times per tile.
    std::vector<uint8_t> bounce;
    // Four bands of 64 level rows fill the 256 rows of the tile.
    for (int32_t first = 0; first < flatTileSize; first += bandRows)
    {
        // Whitened again for each band, or the previous band's pixels would remain where this band
        // runs past the image.
        fillWhite(*band);
        {
            const ContainerLock pin(band.get());
            if (scale == taps)
            {
                // Every source row and column is a tap: the band is the block's rows as stored.
                const int64_t row = y0 + int64_t {taps} * first;
                const int64_t rows = std::min<int64_t>(taps * bandRows, layout.height - row);
                if (rows > 0 && !readRows(row, rows, x0, segment, pin.data(), pin.stride()))
                    return false;
            }
            else
            {
                for (int32_t j = 0; j < bandRows; ++j)
                {
                    // Level row first + j takes grid rows 4j to 4j + 3.
                    const int64_t row = y0 + firstTap(first + j, scale);
                    uint8_t* gridRow = pin.data() + ptrdiff_t {taps} * j * pin.stride();
                    if (!gatherTapRows(row, x0, segment, scale, gridRow, pin.stride(), bounce))
                        return false;
                }
            }
        }
        // Cubic resampling takes the 1024 × 256 band to 256 × 64, and the result becomes tile rows
        // first to first + 63.
        if (!reduced->resizeFrom(band.get(), 0, 0, gridSize, taps * bandRows, flatTileSize,
                                 bandRows, cubicInterpolation) ||
            !tile.copyRegionFrom(reduced.get(), 0, 0, 0, first, flatTileSize, bandRows))
            return false;
    }
    return true;
}

// The four tap rows from `row` (those inside the image), each cut down to its tap columns.
bool TIFFVirtualTileLoader::gatherTapRows(int64_t row, int64_t x0, int64_t segment, int32_t scale,
                                          uint8_t* gridRow, ptrdiff_t gridStride,
                                          std::vector<uint8_t>& bounce)
{
    // Rows are cut at the image's bottom edge; when none are left, the grid rows stay white.
    const int64_t rows = std::min<int64_t>(taps, layout.height - row);
    if (rows <= 0)
        return true;
    const int64_t bpp = layout.bytesPerPixel;
    const int64_t segmentBytes = segment * bpp;
    // A segment of up to 1 MiB per row is read whole and then picked apart, which takes fewer
    // reads than one per tap group.
    if (segmentBytes <= wholeRowBytes)
    {
        // Packed rows: the bounce stride is exactly segmentBytes.
        bounce.resize(static_cast<size_t>(rows * segmentBytes));
        if (!readRows(row, rows, x0, segment, bounce.data(), static_cast<ptrdiff_t>(segmentBytes)))
            return false;
        for (int64_t i = 0; i < rows; ++i)
        {
            const uint8_t* source = bounce.data() + i * segmentBytes;
            uint8_t* target = gridRow + i * gridStride;
            // Level column j's taps go to grid columns 4j to 4j + 3.
            for (int64_t j = 0; j < flatTileSize; ++j)
            {
                const int64_t tap = firstTap(j, scale);
                // Cut at the segment's right end. Example: scale 16, segment 1000, j = 62 gives
                // tap 998 and count 2; j = 63 gives tap 1014, and the loop stops, since later taps
                // lie further right.
                const int64_t count = std::min<int64_t>(taps, segment - tap);
                if (count <= 0)
                    break;
                std::memcpy(target + j * taps * bpp, source + tap * bpp,
                            static_cast<size_t>(count * bpp));
            }
        }
        return true;
    }
    // Rows too long to read whole (enormous images): only the taps, one read per group.
    for (int64_t i = 0; i < rows; ++i)
        for (int64_t j = 0; j < flatTileSize; ++j)
        {
            const int64_t tap = firstTap(j, scale);
            const int64_t count = std::min<int64_t>(taps, segment - tap);
            if (count <= 0)
                break;
            // One single-row read per group of up to 4 pixels, written straight into the grid.
            if (!readRows(row + i, 1, x0 + tap, count, gridRow + i * gridStride + j * taps * bpp,
                          gridStride))
                return false;
        }
    return true;
}

bool TIFFVirtualTileLoader::readRows(int64_t row, int64_t count, int64_t x, int64_t pixels,
                                     uint8_t* dst, ptrdiff_t stride)
{
    // An empty request succeeds without reading.
    if (count <= 0 || pixels <= 0)
        return true;
    if (strips)
        return readDecodedRows(row, count, x, pixels, dst, stride);
    const int64_t bpp = layout.bytesPerPixel;
    // Full-width rows lie one after another within a strip, so they can be read in runs.
    if (x == 0 && pixels == layout.width)
    {
        if (!readFullRows(row, count, dst, stride))
            return false;
    }
    else
    {
        // Otherwise each row's span is read on its own, from its row start plus x pixels.
        for (int64_t i = 0; i < count; ++i)
            if (!readSpan(layout.rowOffset(row + i) + static_cast<uint64_t>(x * bpp),
                          dst + i * stride, static_cast<size_t>(pixels * bpp)))
                return false;
    }
    // Only stored samples are swapped here; the decoded path returns early because the cache has
    // already swapped them.
    toHostOrder(dst, stride, count, pixels);
    return true;
}

// Whole rows are contiguous within a strip: one read per run of rows in the same strip.
bool TIFFVirtualTileLoader::readFullRows(int64_t row, int64_t count, uint8_t* dst, ptrdiff_t stride)
{
    const int64_t rowBytes = layout.rowBytes;
    // Example: 10000 RGB 8-bit pixels give 30000-byte rows, so a run holds 4 MiB / 30000 = 139
    // rows; a row longer than 4 MiB still reads one.
    const int64_t runRows = std::max<int64_t>(1, static_cast<int64_t>(runBytes) / rowBytes);
    std::vector<uint8_t> bounce;
    while (count > 0)
    {
        // A run never crosses a strip boundary, since the next strip may lie anywhere in the file.
        const int64_t run = std::min({count, layout.rowsLeftInStrip(row), runRows});
        const auto bytes = static_cast<size_t>(run * rowBytes);
        // When the destination rows are packed like the file's, the bytes go straight there;
        // otherwise they pass through bounce.
        if (stride == rowBytes)
        {
            if (!readSpan(layout.rowOffset(row), dst, bytes))
                return false;
        }
        else
        {
            bounce.resize(bytes);
            if (!readSpan(layout.rowOffset(row), bounce.data(), bytes))
                return false;
            for (int64_t i = 0; i < run; ++i)
                std::memcpy(dst + i * stride, bounce.data() + i * rowBytes,
                            static_cast<size_t>(rowBytes));
        }
        row += run;
        count -= run;
        dst += run * stride;
    }
    return true;
}

bool TIFFVirtualTileLoader::readSpan(uint64_t offset, uint8_t* dst, size_t bytes)
{
    if (concurrentReads)
    {
        // Positional reads need no lock. Chunks are capped at INT32_MAX because each read reports
        // its count as an int32_t.
        while (bytes > 0 && offset <= static_cast<uint64_t>(INT64_MAX))
        {
            const size_t chunk = std::min<size_t>(bytes, INT32_MAX);
            const int32_t got = stream->readAt(static_cast<int64_t>(offset), {dst, chunk});
            // Zero or negative means end of file or a read error; either fails the span.
            if (got <= 0)
                return false;
            dst += got;
            offset += static_cast<uint64_t>(got);
            bytes -= static_cast<size_t>(got);
        }
        // False when the offset ran past INT64_MAX before all bytes were read.
        return bytes == 0;
    }
    // Seek and read must stay together, so another thread cannot move the position between them.
    const std::lock_guard guard(streamLock);
    if (offset > static_cast<uint64_t>(INT64_MAX) ||
        stream->seek(static_cast<int64_t>(offset), VX_SEEK_SET) != 0)
        return false;
    while (bytes > 0)
    {
        const size_t chunk = std::min<size_t>(bytes, INT32_MAX);
        const int32_t got = stream->read({dst, chunk});
        if (got <= 0)
            return false;
        dst += got;
        bytes -= static_cast<size_t>(got);
    }
    return true;
}

bool TIFFVirtualTileLoader::readDecodedRows(int64_t row, int64_t count, int64_t x, int64_t pixels,
                                            uint8_t* dst, ptrdiff_t stride)
{
    // The cache reads stored bytes through readSpan, so they use the same locking.
    const auto read = [this](uint64_t offset, uint8_t* to, size_t bytes)
    { return readSpan(offset, to, bytes); };
    const int64_t bpp = layout.bytesPerPixel;
    while (count > 0)
    {
        const int64_t index = row / layout.rowsPerStrip;
        const FlatStripCache::Strip strip = strips->strip(index, read);
        if (!strip)
            return false;
        // Copies at most to the strip's end, then moves on to the next strip.
        const int64_t run = std::min(count, layout.rowsLeftInStrip(row));
        // Decoded strips hold whole rows of rowBytes, so the offset is the row within the strip
        // plus x pixels.
        const uint8_t* from =
            strip->data() + (row % layout.rowsPerStrip) * layout.rowBytes + x * bpp;
        for (int64_t i = 0; i < run; ++i)
            std::memcpy(dst + i * stride, from + i * layout.rowBytes,
                        static_cast<size_t>(pixels * bpp));
        row += run;
        count -= run;
        dst += run * stride;
    }
    return true;
}

void TIFFVirtualTileLoader::toHostOrder(uint8_t* dst, ptrdiff_t stride, int64_t rows,
                                        int64_t pixels) const
{
    if (!layout.swapSamples)
        return;
    const int64_t bytes = pixels * layout.bytesPerPixel;
    for (int64_t i = 0; i < rows; ++i)
    {
        uint8_t* sample = dst + i * stride;
        // Swaps each byte pair in place; the b + 1 guard keeps an odd tail byte from being
        // touched.
        for (int64_t b = 0; b + 1 < bytes; b += 2)
            std::swap(sample[b], sample[b + 1]);
    }
}

vx_ptr<TIFFVirtualTileLoader> vx_openFlatTiffLoader(vx_ptr<vx_stream> stream, std::string* reason)
{
    // Allocation failure is reported as a reason instead of an exception.
    auto* created = new (std::nothrow) TIFFVirtualTileLoader(std::move(stream));
    if (!created)
    {
        if (reason)
            *reason = "out of memory";
        return nullptr;
    }
    vx_ptr<TIFFVirtualTileLoader> loader(created);
    if (!loader->open())
    {
        // open's one-line reason is passed to the caller.
        if (reason)
            *reason = loader->openFailure();
        return nullptr;
    }
    return loader;
}
