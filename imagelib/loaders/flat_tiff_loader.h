#pragma once

#include "core/vx_ptr.h"
#include "core/vx_stream.h"
#include "core/vx_tileloader_base.h"
#include "loaders/flat_tiff_layout.h"
#include "loaders/flat_tiff_strip_cache.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class imageContainer;
class vx_svs_stream_read;

// An untiled strip TIFF (uncompressed, or LZW with or without the predictor) seen as a tiled
// pyramid: virtual 256 × 256 tiles at level 0 and reduced levels of scale 4, 16, 64, ... built
// on demand from the rows beneath each tile. LZW strips are decoded whole and the latest few
// kept (FlatStripCache).
//
// Call order: construct on an opened stream, open (once), then any query or loadTile. Geometry
// and metadata are fixed by open and safe from any thread. loadTile may run on several threads
// at once: `streamLock` guards the stream and the TIFF reader around every seek-and-read (rows
// of a stream that allows concurrent reads are read without it), and
// every call works in buffers of its own (at most a few megabytes whatever the level). Holds one
// reference to its stream for its whole life.
class TIFFVirtualTileLoader : public vx_tileloader_base
{
public:
    explicit TIFFVirtualTileLoader(vx_ptr<vx_stream> stream);
    ~TIFFVirtualTileLoader() override;

    // Reads the header and the first directory; false (with `failure` set to a one-line reason)
    // when the file is not a flat TIFF this loader reads. Prints nothing.
    bool open();
    const std::string& openFailure() const { return failure; }
    // Whether open got as far as an untiled first directory (its failure is then about the strip
    // image itself, not about the file being something else).
    bool foundStripImage() const { return stripImage; }

    int32_t getImageCount() override { return 1; }
    Resolution getResolution() override { return info.resolution; }
    ImageSize getTileSize(int32_t image) override;
    std::vector<ImageSize> getLevelSizes(int32_t image) override;
    ImageSize getTileGrid(int32_t level, int32_t image) override;
    ImageSize getLevelSize(int32_t level, int32_t image) override;
    int32_t getPixelFormat(int32_t level, int32_t image) override;
    int64_t getTileCount(int32_t image) override;
    // Tiles come at their real size (cropped at the right and bottom edges); the buffer beyond
    // the crop, like every part of a reduced tile past the image, is white.
    bool loadTile(int32_t column, int32_t row, int32_t level, int32_t image,
                  imageContainer* container, int32_t format) override;
    int32_t getCompression(int32_t /*image*/) override { return layout.compression; }
    int32_t getSubsampling(int32_t /*image*/) override { return SUBSAMPLING_NONE; }
    std::string getDescription() override { return info.description; }
    int64_t getFileSize() override { return fileSize; }
    double getMagnification(int32_t /*image*/) override { return info.magnification; }
    int32_t getFormatKind() override { return 0; }

private:
    // Reads `count` image rows from `row`, pixels [x, x + pixels) of each, into dst (rows
    // `stride` bytes apart), in host byte order. Takes the lock around each seek-and-read.
    bool readRows(int64_t row, int64_t count, int64_t x, int64_t pixels, uint8_t* dst,
                  ptrdiff_t stride);
    bool readFullRows(int64_t row, int64_t count, uint8_t* dst, ptrdiff_t stride);
    bool readSpan(uint64_t offset, uint8_t* dst, size_t bytes);
    // The same rows from decoded LZW strips (already in host order).
    bool readDecodedRows(int64_t row, int64_t count, int64_t x, int64_t pixels, uint8_t* dst,
                         ptrdiff_t stride);
    void toHostOrder(uint8_t* dst, ptrdiff_t stride, int64_t rows, int64_t pixels) const;

    bool loadFullScale(int64_t x0, int64_t y0, imageContainer& tile);
    bool loadReduced(int64_t x0, int64_t y0, int32_t scale, imageContainer& tile);
    bool gatherTapRows(int64_t row, int64_t x0, int64_t segment, int32_t scale, uint8_t* gridRow,
                       ptrdiff_t gridStride, std::vector<uint8_t>& bounce);

    std::mutex streamLock; // guards stream and reader (their position)
    vx_ptr<vx_stream> stream;
    const bool concurrentReads; // rows are read with readAt, outside streamLock
    vx_ptr<vx_svs_stream_read> reader;

    // Fixed by open.
    int64_t fileSize = 0;
    int64_t tileCount = 0;
    FlatStripLayout layout;
    FlatTiffInfo info;
    std::vector<FlatLevel> levels;
    std::unique_ptr<FlatStripCache> strips; // LZW files only
    std::string failure;
    bool stripImage = false;
};

// Opens a flat TIFF on an opened stream: a loader with one reference, or null (with `reason`
// set when given) when the file is not one this loader reads. Prints nothing.
vx_ptr<TIFFVirtualTileLoader> vx_openFlatTiffLoader(vx_ptr<vx_stream> stream,
                                                    std::string* reason = nullptr);
