#pragma once

#include "core/vx_ptr.h"
#include "core/vx_stream.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The file side of an export: the output image cut into chunks of whole rows (TIFF strips or
// JPEG restart intervals) that are encoded independently, on any thread, and written to the
// stream in order.
//
// Call order: encode for any chunks on any threads (thread-safe), write for chunks 0, 1, ... on
// one thread, then finish. Holds its stream.
class ExportSink
{
public:
    virtual ~ExportSink() = default;
    virtual int32_t chunkRows() const = 0;
    virtual int32_t chunkCount() const = 0;
    // rows: the chunk's rows, top first, each the image's width in the sink's pixel format.
    virtual bool encode(int32_t chunk, std::span<const uint8_t* const> rows,
                        std::vector<uint8_t>& out) const = 0;
    virtual bool write(int32_t chunk, std::span<const uint8_t> bytes) = 0;
    virtual bool finish() = 0;
};

struct ExportSinkSettings
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t pixelFormat = 4;   // 4, 6, 11, 12 (JPEG: 4 or 6)
    int32_t format = 7;        // 7 JPEG, 1 TIFF, 5 TIFF with LZW
    int32_t quality = 70;      // JPEG
    int32_t rowsPerStrip = 32; // TIFF
    double xResolution = 0.0;  // TIFF, pixels per inch; 0 for none
    double yResolution = 0.0;
    double magnification = 0.0;    // TIFF description; 0 for none
    uint64_t bigTiffThreshold = 0; // TIFF; 0 for the usual
};

// A sink for the settings on a new, empty stream; null with a one-line reason when the
// settings cannot be written in that format (a JPEG side above 65500, 16-bit JPEG).
std::unique_ptr<ExportSink> createExportSink(const ExportSinkSettings& settings,
                                             vx_ptr<vx_stream> stream, std::string& reason);
