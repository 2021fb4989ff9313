#pragma once

#include "tiff/tiff_header.h"
#include "tiff/vx_svs_ifdDir_read.h"

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

class vx_svs_stream_read;

// Follows a file's chain of directories from the header's first offset, one directory per call,
// so a loader can read the first directory at once and the rest on demand.
//
// The chain fails (and stays failed) on a directory that does not read, on an offset seen before
// (a loop, whether onto itself or an earlier directory), or past maxDirectories directories or
// maxEntries entries in all: a hostile file cannot make it spin or fill memory. Not thread-safe;
// use it under the same lock as its reader.
class TiffDirectoryChain
{
public:
    static constexpr size_t defaultMaxDirectories = 4096;
    static constexpr size_t defaultMaxEntries = 1 << 20;

    explicit TiffDirectoryChain(const TiffHeader& header,
                                size_t maxDirectories = defaultMaxDirectories,
                                size_t maxEntries = defaultMaxEntries);

    // Reads the next directory into dir. False at the end of the chain (atEnd) or on a failure
    // (failed); dir is then left as it was.
    bool readNext(vx_svs_stream_read& reader, vx_svs_ifdDir_read& dir);

    bool atEnd() const { return !broken && next == 0; }
    bool failed() const { return broken; }
    // Offset of the next directory to read; 0 when the chain is complete.
    uint64_t nextOffset() const { return next; }
    size_t directoriesRead() const { return visited.size(); }

private:
    bool bigTiff;
    uint64_t next;
    size_t maxDirectories;
    size_t maxEntries;
    size_t entriesRead = 0;
    bool broken = false;
    std::unordered_set<uint64_t> visited;
};

// Reads every directory of the chain into out (which it clears first). False when the chain is
// broken; out then holds the directories read before the failure.
bool readDirectoryChain(vx_svs_stream_read& reader, const TiffHeader& header,
                        std::vector<vx_svs_ifdDir_read>& out);
