#pragma once

#include "core/vx_ptr.h"
#include "core/vx_refcount.h"
#include "core/vx_stream.h"
#include "tiff/tiff_header.h"
#include "tiff/vx_svs_ifdDir.h"
#include "tiff/vx_svs_stream.h"

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

class imageContainer;

// What every image writer is: a counted object.
class vx_svs_saver_base : public vx_refcount
{
};

// Writes one image as a flat (strip) TIFF: uncompressed, or LZW with the horizontal predictor.
// The header and the image directory are written at the start of the file with the first strip,
// each strip is appended to the end of the file as it arrives, and finish fills in the strip
// table and rewrites header and directory as classic TIFF, or as BigTIFF when the file reaches
// 2^32 - 296 bytes (the directory keeps its place: both forms are the same size).
//
// Call order: setResolution, setCompression, setAppMag (optional), beginStripImage, then every
// strip exactly once (writeStrip from the top, or encodeStrip on any thread and
// writeEncodedStrip in any order), then finish, then release. Strips are whole: rowsPerStrip
// rows (fewer only in the last), the image's full width. Every operation reports failure as
// false; a file not finished is not a valid TIFF (its strip table is zeros).
//
// Thread safety: encodeStrip is a pure function. The other operations run under two
// process-wide locks (the directory lock for header and directory, the file-write lock for
// strips), so one file is written at a time. Holds one reference to its stream.
class vx_svs_saver : public vx_svs_saver_base
{
public:
    // Files at or above this size become BigTIFF.
    static constexpr uint64_t bigTiffThreshold = 4294967000;

    explicit vx_svs_saver(vx_ptr<vx_stream> stream);

    void setResolution(double x, double y);
    // 1 (none) or 5 (LZW); false for anything else.
    bool setCompression(int32_t code);
    // The scan magnification written into the description as "|AppMag = %d" (truncated) when
    // at least 1; 0 (the default) leaves it out.
    void setAppMag(double magnification) { appMag = magnification; }
    // For tests: the size from which finish chooses BigTIFF.
    void setBigTiffThreshold(uint64_t bytes) { threshold = bytes; }

    // Size, pixel format (4 RGB, 6 gray, 11 16-bit gray, 12 16-bit RGB) and strip height;
    // builds the directory. False for an unsupported format or a size or strip height below 1.
    bool beginStripImage(int32_t width, int32_t height, int32_t pixelFormat, int32_t rowsPerStrip);

    // Encodes and appends the strip starting at `firstRow` (a multiple of the strip height);
    // the container must be in the image's pixel format, as wide as the image and as tall as
    // that strip.
    bool writeStrip(int32_t firstRow, imageContainer* image);

    // The strip's bytes as stored in the file: the rows (each `width` pixels) copied together,
    // and with compression 5 put through the predictor and LZW. Thread-safe.
    static bool encodeStrip(std::span<const uint8_t* const> rows, int32_t width,
                            int32_t pixelFormat, int32_t compression, std::vector<uint8_t>& out);
    // Appends an encoded strip and records it in the strip table. False for an index outside
    // the table, a strip already written, or a failed write.
    bool writeEncodedStrip(int32_t stripIndex, std::span<const uint8_t> bytes);

    // Completes the file. False when a strip is missing or any write fails.
    bool finish();

    int32_t stripCount() const;
    int32_t getRowsPerStrip() const { return rowsPerStrip; }
    bool isBigTiff() const { return header.bigTiff; }

private:
    bool buildDirectory();
    bool writeHeaderAndDirectory();

    double appMag = 0.0;
    vx_ptr<vx_svs_stream> stream;
    TiffHeader header;
    vx_svs_ifdDir mainDirectory;
    int32_t rowsPerStrip = 0;
    int32_t pixelFormat = 4;
    int32_t compression = 7;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    double xResolution = 0.0;
    double yResolution = 0.0;
    uint64_t threshold = bigTiffThreshold;
    bool headerWritten = false;
    bool failed = false;
};

// A writer over a new, empty stream; null when memory runs out.
vx_ptr<vx_svs_saver> vx_createSvsSaver(vx_ptr<vx_stream> stream);
