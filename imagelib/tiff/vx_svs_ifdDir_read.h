#pragma once

#include "tiff/vx_svs_ifdItem_read.h"

#include <cstdint>
#include <span>
#include <vector>

class vx_svs_stream_read;

// One image file directory: its entries in file order (tags unique) and the geometry derived from
// them. The caller sets the offset and the BigTIFF flag, then vx_svs_stream_read::readDirectory
// fills the rest; large values load lazily through the entries. Not thread-safe: lookups that
// load values go through the loader's lock. The writer's directory derives from this one.
class vx_svs_ifdDir_read
{
public:
    explicit vx_svs_ifdDir_read(uint64_t offset = 0, bool bigTiff = false)
        : bigTiff(bigTiff), offset(offset)
    {
    }
    vx_svs_ifdDir_read(const vx_svs_ifdDir_read&) = default;
    vx_svs_ifdDir_read(vx_svs_ifdDir_read&&) = default;
    vx_svs_ifdDir_read& operator=(const vx_svs_ifdDir_read&) = default;
    vx_svs_ifdDir_read& operator=(vx_svs_ifdDir_read&&) = default;
    virtual ~vx_svs_ifdDir_read() = default;

    // The shared empty entry (tag 0, type 0) that lookups return when nothing matches.
    static vx_svs_ifdItem_read& emptyEntry();

    // The first entry with that tag, or the shared empty entry.
    vx_svs_ifdItem_read& findEntry(uint16_t tag);
    const vx_svs_ifdItem_read& findEntry(uint16_t tag) const;
    // Appends an entry; refuses (with a message) an invalid entry or a tag already present.
    bool addEntry(vx_svs_ifdItem_read entry);

    // Compression from tag 259: 1 when absent, 33005 read as 33003, 0 when present but not a
    // number (no reader knows such tiles).
    void readCompression();
    // Pixel format code of the image container for the directory's samples, or -1 when no
    // reader format matches.
    int32_t derivePixelFormat(vx_svs_stream_read& reader);

    int32_t getCompression() const { return compression; }
    int32_t getTilesAcross() const { return tilesAcross; }
    int32_t getTilesDown() const { return tilesDown; }
    bool isBigTiff() const { return bigTiff; }
    bool isTiled() const { return tiled; }
    int32_t getTileWidth() const { return tileWidth; }
    int32_t getTileLength() const { return tileLength; }
    int32_t getImageWidth() const { return imageWidth; }
    int32_t getImageLength() const { return imageLength; }
    uint64_t getOffset() const { return offset; }
    uint64_t getNextOffset() const { return nextOffset; }
    std::span<const vx_svs_ifdItem_read> getEntries() const { return entries; }

    void setOffset(uint64_t newOffset) { offset = newOffset; }
    void setBigTiff(bool big) { bigTiff = big; }

protected:
    friend class vx_svs_stream_read;

    int32_t compression = 1;
    int32_t tilesAcross = 0;
    int32_t tilesDown = 0;
    bool bigTiff = false;
    bool tiled = false;
    int32_t tileWidth = 0;
    int32_t tileLength = 0;
    int32_t imageWidth = 0;
    int32_t imageLength = 0;
    uint64_t offset = 0;
    uint64_t nextOffset = 0;
    std::vector<vx_svs_ifdItem_read> entries;

private:
    // Duplicate check without a scan per entry: tags normally arrive in ascending order, so only
    // an out-of-order tag needs the bitmap of tags seen, built on first need.
    uint16_t highestTag = 0;
    std::vector<uint64_t> tagsSeen;
};
