#pragma once

#include "core/vx_image_container_format.h"
#include "core/vx_ptr.h"
#include "core/vx_refcount.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class imageContainer;
class vx_raw_tile;
class vx_tileDecoder_base;

// Levels below 0 address a pyramid file's associated pictures.
enum AssociatedImage : int32_t
{
    ASSOCIATED_THUMBNAIL = -1,
    ASSOCIATED_LABEL = -2,
    ASSOCIATED_MACRO = -3,
};

// Chroma subsampling codes, from the TIFF YCbCrSubSampling pair.
enum ChromaSubsampling : int32_t
{
    SUBSAMPLING_NONE = 1,   // (1, 1)
    SUBSAMPLING_H2 = 2,     // (2, 1)
    SUBSAMPLING_V2 = 3,     // (1, 2)
    SUBSAMPLING_H2V2 = 4,   // (2, 2)
    SUBSAMPLING_UNKNOWN = 5 // not given
};

struct Resolution
{
    double x = 0.0; // pixels per inch
    double y = 0.0;
};

// How every slide file is seen by the rest of the system: images, stored levels (0 the
// largest), tile grids, decoding of one tile, metadata.
//
// Opening reads metadata; geometry is then fixed. loadTile, readTile and readRawTile are called
// from several threads at once: implementations hold their own lock around every seek-and-read
// and decode outside it. Geometry queries are safe from any thread. Defaults here are what a
// loader with nothing better returns.
class vx_tileloader_base : public vx_refcount
{
public:
    virtual int32_t getImageCount() { return 1; }
    virtual Resolution getResolution() { return {}; }
    virtual ImageSize getTileSize(int32_t /*image*/) { return {}; }
    virtual std::vector<ImageSize> getLevelSizes(int32_t /*image*/) { return {}; }
    virtual ImageSize getTileGrid(int32_t /*level*/, int32_t /*image*/) { return {}; }
    virtual ImageSize getLevelSize(int32_t /*level*/, int32_t /*image*/) { return {}; }
    virtual int32_t getPixelFormat(int32_t /*level*/, int32_t /*image*/) { return PF_NONE; }
    virtual int64_t getTileCount(int32_t /*image*/) { return 0; }

    // Decodes one tile at its real (edge-cropped) size and converts it to `format`; levels
    // -1, -2, -3 decode a whole associated picture.
    virtual bool loadTile(int32_t /*column*/, int32_t /*row*/, int32_t /*level*/, int32_t /*image*/,
                          imageContainer* /*container*/, int32_t /*format*/)
    {
        return false;
    }

    virtual bool isYCbCrJPEG(int32_t /*image*/) { return false; }
    virtual bool canDecode(int32_t /*image*/) { return false; }
    virtual bool createTileDecoder(vx_ptr<vx_tileDecoder_base>& /*out*/, int32_t /*image*/)
    {
        return false;
    }
    virtual int32_t getCompression(int32_t /*image*/) { return 1; }
    virtual int32_t getSubsampling(int32_t /*image*/) { return SUBSAMPLING_NONE; }
    virtual bool readThumbnail(vx_ptr<vx_raw_tile>& /*out*/) { return false; }
    virtual std::string getDescription() { return {}; }
    virtual int64_t getFileSize() { return 0; }

    // One stored tile as a self-contained stream (shared JPEG tables merged in, LZW decoded).
    virtual bool readTile(int32_t /*column*/, int32_t /*row*/, int32_t /*level*/, int32_t /*image*/,
                          vx_ptr<vx_raw_tile>& /*out*/)
    {
        return false;
    }
    // One stored tile exactly as stored.
    virtual bool readRawTile(int32_t /*column*/, int32_t /*row*/, int32_t /*level*/,
                             int32_t /*image*/, vx_ptr<vx_raw_tile>& /*out*/)
    {
        return false;
    }
    virtual bool getJPEGTables(int32_t /*level*/, int32_t /*image*/, vx_ptr<vx_raw_tile>& /*out*/)
    {
        return false;
    }
    virtual double getMagnification(int32_t /*image*/) { return 0.0; }
    virtual void onThreadStop() {}
    virtual void onThreadStart() {}

    virtual bool hasTile(int32_t column, int32_t row, int32_t level, int32_t image)
    {
        if (column < 0 || row < 0 || level < 0 || image < 0 || image >= getImageCount())
            return false;
        const ImageSize grid = getTileGrid(level, image);
        return column < grid.width && row < grid.height;
    }

    // The vendor layout a pyramid loader recognised; 0 for every other loader.
    virtual int32_t getFormatKind() { return 0; }

    // Why no tile of the image can ever be decoded (an unknown compression, say); empty when
    // tiles can be.
    virtual std::string whyUndecodable(int32_t /*image*/) { return {}; }

    // The reason the most recent tile failed, in one line, for telling the user; empty while
    // none failed. Safe from any thread.
    std::string lastTileFailure() const
    {
        const std::lock_guard guard(failureNoteLock);
        return failureNote;
    }

protected:
    void noteTileFailure(std::string reason)
    {
        const std::lock_guard guard(failureNoteLock);
        failureNote = std::move(reason);
    }

private:
    mutable std::mutex failureNoteLock;
    std::string failureNote; // guarded by failureNoteLock
};
