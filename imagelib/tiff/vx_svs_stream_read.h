#pragma once

#include "core/vx_ptr.h"
#include "core/vx_refcount.h"
#include "core/vx_stream.h"
#include "tiff/tiff_header.h"

#include <cstdint>
#include <deque>
#include <span>

class vx_svs_ifdDir_read;

// Reads TIFF structures from a stream: the header, directories, and numbers in the file's byte
// order (little-endian until readHeader finds "MM").
//
// Call order: attach a stream (constructor or setStream), readHeader, then readDirectory for each
// directory offset (TiffDirectoryChain follows the chain). Entries load their out-of-line values
// later through the same reader (vx_svs_ifdItem_read::loadValues), which saves and restores the
// position with pushPosition/popPosition so a value can be fetched in the middle of another read.
//
// Not thread-safe: the stream position and the position stack are shared; loaders serialise all
// use through their own lock. Holds one reference to its stream.
class vx_svs_stream_read : public vx_refcount
{
public:
    // Entry counts a directory may have; anything outside is a corrupt or hostile file.
    static constexpr uint64_t maxDirectoryEntries = 10000;

    vx_svs_stream_read() = default;
    explicit vx_svs_stream_read(vx_ptr<vx_stream> stream, bool littleEndian = true);

    // Attaches a stream and forgets saved positions.
    void setStream(vx_ptr<vx_stream> newStream);
    vx_stream* getStream() const { return stream.get(); }
    bool isLittleEndian() const { return littleEndian; }
    void setLittleEndian(bool little) { littleEndian = little; }

    // Read 2, 4 or 8 bytes at the current position in the file's byte order; false on a short
    // read.
    bool readUInt16(uint16_t& out);
    bool readUInt32(uint32_t& out);
    bool readUInt64(uint64_t& out);
    // Reads exactly dst.size() bytes; false on a short read.
    bool readBytes(std::span<uint8_t> dst);
    bool seek(uint64_t offset);
    int64_t tell();
    // Length of the stream's content, -1 when unknown.
    int64_t streamSize();

    bool pushPosition();
    // Seeks back to the last saved position; false when none is saved or the seek fails.
    bool popPosition();

    bool readHeader(TiffHeader& header);
    // Reads the directory at dir's offset, with dir's BigTIFF flag: its entries, next offset,
    // BitsPerSample values, compression and geometry. On failure dir is left as it was.
    bool readDirectory(vx_svs_ifdDir_read& dir);

    // Numbers stored in the file's byte order, as host values.
    uint16_t decode16(const uint8_t* bytes) const;
    uint32_t decode32(const uint8_t* bytes) const;
    uint64_t decode64(const uint8_t* bytes) const;

protected:
    bool littleEndian = true;
    vx_ptr<vx_stream> stream;
    std::deque<uint64_t> positions;
};
