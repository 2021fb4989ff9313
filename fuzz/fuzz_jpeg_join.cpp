// libFuzzer target: lossless joining of JPEG strips through libjpeg.
// Layout: picture height (2 bytes, 0 = the strips' sum), tables length (2) and tables, then up
// to 16 strips, each a length (2) and its bytes. Inputs whose frames claim more than 4
// megapixels in all are skipped: libjpeg would spend its time on coefficient arrays, not on
// our code.

#include "tiff/jpeg_assembly.h"
#include "tiff/jpeg_header.h"
#include "tiff/jpeg_strip_join.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
constexpr size_t maxStrips = 16;
constexpr long maxPixels = 1L << 22;

size_t read16(const uint8_t* p)
{
    return size_t(p[0]) << 8 | p[1];
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int pictureHeight = int(read16(data));
    size_t p = 4;
    const size_t tablesLength = std::min(read16(data + 2), size - p);
    const std::span<const uint8_t> tables(data + p, tablesLength);
    p += tablesLength;
    std::vector<std::span<const uint8_t>> strips;
    while (p + 2 <= size && strips.size() < maxStrips)
    {
        const size_t length = std::min(read16(data + p), size - p - 2);
        strips.emplace_back(data + p + 2, length);
        p += 2 + length;
    }

    long pixels = 0;
    long summedHeight = 0;
    for (const auto strip : strips)
    {
        const auto assembled = assembleJPEG(tables, strip);
        vx_jpeg_header h;
        if (scanJPEGHeader(h, std::span<const uint8_t>(assembled)))
        {
            pixels += long(h.width) * h.height;
            summedHeight += h.height;
        }
    }
    if (pixels > maxPixels)
        return 0;

    const auto joined = joinJPEGStrips(strips, tables, pictureHeight);
    if (joined.empty())
        return 0;
    vx_jpeg_header h;
    if (!scanJPEGHeader(h, std::span<const uint8_t>(joined)))
        std::abort();
    if (h.height != (pictureHeight ? pictureHeight : summedHeight))
        std::abort();
    return 0;
}
