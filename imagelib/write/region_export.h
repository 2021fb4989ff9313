#pragma once

#include "core/vx_image_container.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class vx_tileloader_base;

// Export formats; the numbers are also the export dialog's item ids and the stored setting.
enum ExportFormat : int32_t
{
    EXPORT_TIFF = 1,
    EXPORT_TIFF_LZW = 5,
    EXPORT_JPEG = 7,
};

// Runs on each tile, in the tile's own pixel format, before it is cut, turned and converted:
// the view's colour adjustments. Called from several threads at once. False fails the export.
using ExportTileFilter = std::function<bool(imageContainer& tile, int32_t column, int32_t row)>;

struct RegionExportRequest
{
    std::string outputPath;
    int32_t format = EXPORT_JPEG;
    int32_t quality = 70;   // JPEG
    int32_t chainLevel = 0; // halvings below full resolution, as the layer chain counts them
    // The region in the chosen level's pixels; a width or height of 0 takes the whole level.
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t quarterTurns = 0; // clockwise
    // The view's display mode (0-2 and 7-9 isolate a channel), -1 for the image as it is.
    int32_t displayMode = -1;
    bool channelAsGray = false;
    bool downsample = false; // 16-bit samples written as 8 bits (always for JPEG)
    ExportTileFilter filter;
    int32_t threads = 0;           // 0: one per core
    uint64_t bigTiffThreshold = 0; // for tests; 0 for the usual 2^32 - 296
    int32_t tileDelayMs = 0;       // for tests: each tile takes at least this long
};

// Shared between the exporting thread and whoever watches it.
class RegionExportControl
{
public:
    // Any thread: the export stops before its next tile, removes its file and reports
    // `cancelled`.
    void cancel() { cancelled.store(true); }
    bool isCancelled() const { return cancelled.load(); }
    // Called on the exporting thread with the share of tiles done (0..1).
    std::function<void(double)> onProgress;

private:
    std::atomic<bool> cancelled {false};
};

struct RegionExportResult
{
    enum Outcome
    {
        written,
        cancelled,
        failed,
    };
    Outcome outcome = failed;
    std::string error; // one line, when failed
    int32_t width = 0;
    int32_t height = 0;
    int32_t pixelFormat = -1;
    uint64_t bytes = 0;
};

// Writes a region of one level of an image as a JPEG or a flat TIFF, turned and adjusted.
//
// Reads through a layer chain of its own over the loader (never a view's cache), decoding tiles
// and compressing strips or restart intervals on `threads` workers while the calling thread
// writes in order; memory stays within a few bands of tiles whatever the region's size. The file
// is written beside the target under no name (or a hidden temporary one), flushed and renamed
// over the target only when complete: a failure, a cancel or a killed process leaves the
// previous file as it was and nothing else behind.
//
// Blocking; call on a thread of its own (the loader is shared and thread-safe).
RegionExportResult vx_exportRegion(vx_tileloader_base& loader, int32_t image,
                                   const RegionExportRequest& request,
                                   RegionExportControl& control);
