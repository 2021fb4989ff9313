#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What an export writes for the tiles of a level: the view's display mode decides whether one
// channel is kept (zeroing the others, or alone as gray) and 16-bit samples become 8-bit when
// the file cannot hold them or the user asks. Plain values and pure functions; thread-safe.
struct ExportPixelPlan
{
    int32_t tileFormat = -1;   // the tiles' pixel format
    int32_t outputFormat = -1; // 4 (RGB), 6 (gray), 11 (16-bit gray) or 12 (16-bit RGB)
    int32_t channel = -1;      // the channel kept (0 red, 1 green, 2 blue), -1 for all
};

// displayMode: the view's (0-2 and 7-9 isolate red, green, blue; others show the image as it
// is), -1 for the image as it is. channelAsGray: an isolated channel becomes a gray image.
// eightBit: 16-bit samples are written as 8 bits. False with a reason for a tile format that
// cannot be exported.
bool planExportPixels(int32_t tileFormat, int32_t displayMode, bool channelAsGray, bool eightBit,
                      ExportPixelPlan& plan, std::string& reason);

// Converts `width` x `height` pixels from src (plan.tileFormat) to dst (plan.outputFormat).
// 16-bit samples map to 8 bits as the view shows them (v * 255 / 65535, rounded).
void convertExportPixels(const ExportPixelPlan& plan, const uint8_t* src, ptrdiff_t srcStride,
                         uint8_t* dst, ptrdiff_t dstStride, int32_t width, int32_t height);
