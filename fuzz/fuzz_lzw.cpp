// libFuzzer target: TIFF LZW decoding. The first two bytes choose the output size (at most
// 1 MiB), the rest is the compressed strip.

#include "tiff/lzw_decode.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t outputSize = (size_t(data[0]) << 8 | data[1]) * 16 + 1;
    const std::span<const uint8_t> compressed(data + 2, size - 2);

    // Exactly sized buffers: AddressSanitizer reports any write past the end.
    std::vector<uint8_t> full(outputSize);
    const LzwStatus status = decodeLzw(compressed, full);

    // Decoding is prefix-consistent: a smaller output gets the same leading bytes, and
    // succeeds whenever the larger one does.
    std::vector<uint8_t> half(outputSize / 2 + 1);
    const LzwStatus halfStatus = decodeLzw(compressed, half);
    if (status == LzwStatus::ok &&
        (halfStatus != LzwStatus::ok || std::memcmp(half.data(), full.data(), half.size()) != 0))
        std::abort();
    if (vx_lzw_decode(compressed, full) != (status == LzwStatus::ok))
        std::abort();
    return 0;
}
