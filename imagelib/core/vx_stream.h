#pragma once

#include "core/vx_ptr.h"
#include "core/vx_refcount.h"
#include "core/vx_result.h"

#include <cstdint>
#include <span>
#include <string>

// Origins of vx_stream::seek, as the C run-time numbers them.
enum vx_seek_origin : int
{
    VX_SEEK_SET = 0,
    VX_SEEK_CUR = 1,
    VX_SEEK_END = 2,
};

// Byte input and output of the image library: a file, bytes somebody else owns, or a growable
// buffer. Positions and offsets are 64-bit; one call moves at most INT32_MAX bytes.
//
// A stream is used by one thread at a time; whoever shares one (a loader) guards it with its own
// lock. Streams are counted objects: factories hand out one reference the caller owns.
class vx_stream : public vx_refcount
{
public:
    // Bytes read into dst; 0 at the end; -1 on an error (file streams).
    virtual int32_t read(std::span<uint8_t> dst) = 0;
    // Bytes written from src; -1 on an error; a read-only stream writes nothing and returns 0.
    virtual int32_t write(std::span<const uint8_t> src) = 0;
    // origin is a vx_seek_origin; 0 on success, -1 on failure.
    virtual int seek(int64_t offset, int origin) = 0;
    // Current position; -1 on an error.
    virtual int64_t tell() = 0;
    virtual bool atEnd() = 0;
    // VX_OK, or VX_FAILED when the bytes could not be committed.
    virtual int flush() = 0;
    virtual int close() = 0;
    // Writes the whole content to target, whatever the current position; VX_FAILED when the
    // target is null or this stream itself, or when not every byte arrived.
    virtual int copyTo(vx_stream* target) = 0;

    // Reads at an offset and leaves the position alone: the count read, 0 at the end, -1 on an
    // error. A stream that allowsConcurrentReads lets any number of threads call it at once (a
    // loader then reads without holding its lock); for the others it is seek and read, for one
    // thread at a time like those.
    virtual int32_t readAt(int64_t offset, std::span<uint8_t> dst);
    virtual bool allowsConcurrentReads() const { return false; }
    // Ends reads in progress and fails later ones at once, for streams that wait on something
    // outside the process (a server); nothing for the others.
    virtual void cancel() {}
    // One line on why the calling thread's last read failed; empty when the stream has nothing
    // to add to a failed or short count.
    virtual std::string failureReason() const { return {}; }
    // Why the stream stopped reading for good (the file changed on the server, or it was
    // cancelled); empty while it reads, and always for local streams.
    virtual std::string stoppedReason() const { return {}; }

    // Length of the content, measured by seeking to the end and back; -1 when the stream cannot
    // seek. Readers check counts and offsets from files against it before allocating.
    int64_t size();
};

// Writes all of src, in as many calls as one call's limit needs; false on a short write.
bool vx_writeAll(vx_stream& target, std::span<const uint8_t> src);
