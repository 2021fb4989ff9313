#pragma once

#include "tiff/vx_svs_ifdDir_read.h"
#include "tiff/vx_svs_ifdItem.h"

#include <cstdint>
#include <vector>

class vx_svs_stream;

// An image directory being written. It is written once early to claim its place (its size is
// the same in both forms: 20 bytes per entry plus 16), then rewritten in place at the end with
// the final values and in the form the writer chose; values too large for their entries go to
// the end of the file.
//
// Call order: addEntry for every tag, writeDirectory (claims the place), later writeWithData and
// writeDirectory again. One thread at a time (the writer's directory lock).
class vx_svs_ifdDir : public vx_svs_ifdDir_read
{
public:
    explicit vx_svs_ifdDir(uint64_t offset = 0, bool bigTiff = false)
        : vx_svs_ifdDir_read(offset, bigTiff)
    {
    }

    // The shared empty entry (tag 0, type 0) that findEntry returns when nothing matches.
    static vx_svs_ifdItem& emptyWriteEntry();

    // Appends an entry; refuses (with the reading side's messages) an invalid entry or a tag
    // already present, keeping the first.
    bool addEntry(vx_svs_ifdItem entry);
    vx_svs_ifdItem& findEntry(uint16_t tag);
    const std::vector<vx_svs_ifdItem>& getEntriesToWrite() const { return entriesToWrite; }

    // Bytes this directory still needs at the end of the file: its own table when it has no
    // offset yet, plus the values of every entry not written yet.
    uint64_t reservedSize() const;
    // Writes every entry's out-of-line values at the end of the file (or in place when written
    // before), in the directory's form, then the directory.
    bool writeWithData(vx_svs_stream& stream);
    // Writes the entries sorted by tag at the directory's offset (at the end of the file the
    // first time, which becomes its offset) and the next-directory offset.
    bool writeDirectory(vx_svs_stream& stream);

    void setNextOffset(uint64_t next) { nextOffset = next; }

    int32_t kindId = 0;
    int32_t rowsPerStrip = 0;
    int32_t pixelFormat = 3;
    double xResolution = 0.0;
    double yResolution = 0.0;

private:
    std::vector<vx_svs_ifdItem> entriesToWrite;
};
