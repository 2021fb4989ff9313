#pragma once

#include "core/vx_stream.h"

// A file through its POSIX descriptor: read, write, seek and tell pass straight to the system.
//
// Open from a factory until close or destruction; after close every call fails as the system
// reports for a closed descriptor and flush returns VX_FAILED. One thread at a time.
class vx_streamImpl : public vx_stream
{
public:
    // Takes over an open descriptor.
    explicit vx_streamImpl(int descriptor) : handle(descriptor) {}
    ~vx_streamImpl() override;

    int32_t read(std::span<uint8_t> dst) override;
    int32_t write(std::span<const uint8_t> src) override;
    int seek(int64_t offset, int origin) override;
    int64_t tell() override;
    bool atEnd() override;
    int flush() override;
    int close() override;
    int copyTo(vx_stream* target) override;

    bool isOpen() const { return handle >= 0; }

private:
    int handle = -1;
};

// Opens an existing regular file read-only; other processes may still read and write it.
// Delivers null and VX_FAILED when it cannot be opened or is no regular file (a named pipe, a
// device, a folder), without ever waiting on it; nothing is printed.
int vx_openFileStream(const char* path, vx_ptr<vx_stream>& out);

// Creates the file, or truncates an existing one, for reading and writing (permission read and
// write, before the umask).
int vx_createFileStream(const char* path, vx_ptr<vx_stream>& out);
