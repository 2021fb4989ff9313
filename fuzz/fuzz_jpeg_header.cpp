// libFuzzer target: JPEG header scanning, the component identifier fix-up and tile assembly.
// The first two bytes choose where the rest splits into JPEGTables bytes and tile bytes.

#include "tiff/jpeg_assembly.h"
#include "tiff/jpeg_header.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
void check(bool condition)
{
    if (!condition)
        std::abort();
}

void scanAndFix(std::span<const uint8_t> bytes)
{
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    vx_jpeg_header header;
    const bool complete = scanJPEGHeader(header, std::span<const uint8_t>(copy));
    check(complete == header.complete);
    if (complete)
        check(header.sawFrame && header.componentCount >= 1 &&
              header.componentCount <= vx_jpeg_header::maxComponents);
    const bool changed = fixComponentIdentifiers(header, copy);
    check(copy.size() == bytes.size());
    if (!changed)
    {
        check(std::equal(copy.begin(), copy.end(), bytes.begin()));
        return;
    }
    // A rewritten header scans the same way and needs no second fix.
    vx_jpeg_header again;
    check(scanJPEGHeader(again, std::span<const uint8_t>(copy)));
    check(!fixComponentIdentifiers(again, copy));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const std::span<const uint8_t> rest(data + 2, size - 2);
    const size_t split = (size_t(data[0]) << 8 | data[1]) % (rest.size() + 1);
    const auto tables = rest.first(split);
    const auto tile = rest.subspan(split);

    scanAndFix(rest);
    const std::vector<uint8_t> assembled = assembleJPEG(tables, tile);
    check(tile.empty() == assembled.empty());
    check(assembled.size() <= tables.size() + tile.size() + 2);
    if (!assembled.empty())
        check(assembled[0] == 0xFF && assembled[1] == 0xD8);
    scanAndFix(assembled);
    return 0;
}
