#pragma once

#include "core/vx_ptr.h"
#include "core/vx_stream.h"
#include "core/vx_tileloader_base.h"
#include "loaders/pyramid_directory_roles.h"
#include "loaders/pyramid_sample_block.h"
#include "tiff/tiff_directory_chain.h"
#include "tiff/tiff_header.h"
#include "tiff/vx_svs_ifdDir_read.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

class vx_svs_stream_read;

// The structure of a tiled pyramid TIFF (Aperio SVS or any tiled TIFF / BigTIFF whose first
// directory is tiled) and its stored bytes: levels, tile grids, associated pictures, metadata,
// raw and self-contained tiles. SVSTileLoader adds decoding.
//
// Call order: construct on an opened stream, open() once, then any operation. open reads the
// header and the first directory only; the rest of the chain is read once, under the read lock,
// by the first operation that needs a level other than 0 or an associated picture.
//
// Thread safety: every operation may be called from any thread. `readLock` guards the TIFF
// reader, its stream and every directory (values load lazily); stored bytes are read under it
// (outside it from a stream that allows concurrent reads, such as a server's), decompression and
// decoding run outside it. Level 0 and the per-image facts are fixed by open;
// the other levels and the associated pictures are fixed once `chainParsed` is set (release)
// and are only read after seeing it set (acquire). Lock order: thumbnailLock, then readLock.
// Holds one reference to its stream for its whole life.
class SVSRawTileLoader : public vx_tileloader_base
{
public:
    // A tile side above this is a corrupt or hostile file (slide tiles are 240 to 1024).
    static constexpr int32_t maxTileSide = 16384;

    explicit SVSRawTileLoader(vx_ptr<vx_stream> stream);
    ~SVSRawTileLoader() override;

    // Reads the header and the first directory and decides the layout. False (and a one-line
    // reason in openFailure(); nothing printed) when the file is not a pyramid this loader reads.
    bool open();
    const std::string& openFailure() const { return failure; }

    // Reads the rest of the directory chain, at most once. True when at least one level exists
    // and the chain read to its end.
    bool parseRemainingDirectories();

    int32_t getImageCount() override { return static_cast<int32_t>(images.size()); }
    Resolution getResolution() override { return resolution; }
    ImageSize getTileSize(int32_t image) override;
    std::vector<ImageSize> getLevelSizes(int32_t image) override;
    ImageSize getTileGrid(int32_t level, int32_t image) override;
    ImageSize getLevelSize(int32_t level, int32_t image) override;
    int32_t getPixelFormat(int32_t level, int32_t image) override;
    int64_t getTileCount(int32_t image) override;
    int32_t getCompression(int32_t image) override;
    int32_t getSubsampling(int32_t image) override;
    bool readThumbnail(vx_ptr<vx_raw_tile>& out) override;
    std::string getDescription() override { return description; }
    int64_t getFileSize() override { return fileSize; }
    bool readTile(int32_t column, int32_t row, int32_t level, int32_t image,
                  vx_ptr<vx_raw_tile>& out) override;
    bool readRawTile(int32_t column, int32_t row, int32_t level, int32_t image,
                     vx_ptr<vx_raw_tile>& out) override;
    bool getJPEGTables(int32_t level, int32_t image, vx_ptr<vx_raw_tile>& out) override;
    double getMagnification(int32_t image) override;
    bool hasTile(int32_t column, int32_t row, int32_t level, int32_t image) override;
    int32_t getFormatKind() override { return formatKind; }
    std::string whyUndecodable(int32_t image) override;

protected:
    // One stored level. Fixed once published (see the class comment).
    struct PyramidLevel
    {
        size_t directory = 0; // index into `directories`
        int32_t ordinal = 0;
        ImageSize size;
        ImageSize grid;
        ImageSize edge; // width of the last column's tiles, height of the last row's
        int32_t pixelFormat = PF_NONE;
        SampleBlockLayout samples; // for uncompressed, LZW and Deflate tiles
        bool samplesSupported = false;
        bool hasJpegTables = false;
    };

    // Facts of one image (pyramid), fixed by open.
    struct PyramidImage
    {
        ImageSize tileSize;
        int32_t compression = 0;
        std::optional<int32_t> subsampling;
        int32_t magnification = 0;
    };

    // The level, or null when out of range; completes the chain for any level but 0.
    const PyramidLevel* findLevel(int32_t level, int32_t image);
    // The tile's real size (edge tiles shortened).
    static ImageSize visibleTileSize(const PyramidLevel& level, ImageSize tileSize, int32_t column,
                                     int32_t row);
    void ensureChain();

    // Stored bytes of one tile, checked against the file; with the level's JPEGTables when
    // tables is given and the level has them. Takes the read lock.
    bool readStoredTile(const PyramidLevel& level, int32_t column, int32_t row,
                        std::vector<uint8_t>& bytes, std::vector<uint8_t>* tables);
    // Byte count and offset of a tile; false unless both are non-zero and inside the file.
    // Caller holds readLock.
    bool getTileLocation(vx_svs_ifdDir_read& dir, int64_t index, int64_t& byteCount,
                         uint64_t& offset);
    // The whole picture of an associated directory as one raw tile.
    bool readAssociatedImage(AssociatedRole role, vx_ptr<vx_raw_tile>& out);

    // Prints the reason for tiles that cannot be decoded, once per loader.
    void reportUndecodable(const std::string& reason);
    // Prints why one tile failed, once per tile (tile threads retry failed tiles).
    void reportTileFailure(int32_t column, int32_t row, int32_t level, const char* reason);

    std::vector<PyramidImage> images; // 0 or 1 entries, fixed by open

private:
    bool openLocked();
    bool acceptLevel(size_t directoryIndex, int32_t ordinal, PyramidLevel& out);
    void readMetadata(vx_svs_ifdDir_read& first);
    void sortUntiledDirectory(size_t directoryIndex);

    vx_ptr<vx_stream> stream;
    // The stream serves positional reads from several threads: tile bytes are read outside
    // readLock. Fixed at construction.
    const bool concurrentReads;
    vx_ptr<vx_refcount> sharedHandler; // kept for the loader's life, as every loader does
    std::string failure;

    std::mutex readLock;
    std::mutex thumbnailLock;
    std::mutex tileCountLock;

    vx_ptr<vx_svs_stream_read> reader;          // guarded by readLock
    std::deque<vx_svs_ifdDir_read> directories; // guarded by readLock; every directory read
    std::optional<TiffDirectoryChain> chain;    // guarded by readLock
    bool sawUntiled = false;                    // guarded by readLock

    TiffHeader header; // fixed by open
    int64_t fileSize = 0;
    std::string description;
    int32_t formatKind = 0;
    Resolution resolution;

    PyramidLevel firstLevel;                       // fixed by open
    std::vector<PyramidLevel> laterLevels;         // levels 1..; published with chainParsed
    std::optional<size_t> thumbnail, label, macro; // directory indices; published with chainParsed
    std::atomic<bool> chainParsed {false};
    bool chainComplete = false; // published with chainParsed

    std::vector<int64_t> tileCounts; // guarded by tileCountLock; 0 until computed
    std::atomic<bool> undecodableReported {false};
    std::mutex failureLock;
    std::set<std::tuple<int32_t, int32_t, int32_t>> failedTiles; // guarded by failureLock
};
