#include "halve_bspline.h"

#include "vector_clones.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vx::px
{
namespace
{
// Samples after the work row that the vector loads may read.
constexpr std::size_t workRowPadding = 16;

// One axis weighs its four taps 1, 23, 23, 1: at most 48 × 255 after the first axis (16 bits),
// 48 × 48 × 255 after the second (32 bits).
VX_PX_INLINE uint32_t taps(uint32_t outer0, uint32_t inner0, uint32_t inner1, uint32_t outer1)
{
    return outer0 + outer1 + 23 * (inner0 + inner1);
}

// Rounds sum / 2304 half up. 2304 = 256 × 9, and (x × 7282) >> 16 equals x / 9 for every
// x below 32768 (here x < 2304), so the division stays in 32-bit lanes.
VX_PX_INLINE uint8_t normalise(uint32_t sum)
{
    return static_cast<uint8_t>((((sum + 1152) >> 8) * 7282) >> 16);
}

VX_PX_INLINE void verticalRow(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                              const uint8_t* r3, uint16_t* out, int samples)
{
    for (int i = 0; i < samples; ++i)
        out[i] = static_cast<uint16_t>(taps(r0[i], r1[i], r2[i], r3[i]));
}

template <int CH>
VX_PX_INLINE void horizontalPixel(const uint16_t* v, uint8_t* out, int x, int srcWidth)
{
    const int last = srcWidth - 1;
    const int p0 = std::clamp(2 * x - 1, 0, last) * CH;
    const int p1 = std::clamp(2 * x, 0, last) * CH;
    const int p2 = std::clamp(2 * x + 1, 0, last) * CH;
    const int p3 = std::clamp(2 * x + 2, 0, last) * CH;
    for (int c = 0; c < CH; ++c)
        out[x * CH + c] = normalise(taps(v[p0 + c], v[p1 + c], v[p2 + c], v[p3 + c]));
}

#if defined(__SSE2__)
// One pixel per step from two loads: a = 2x - 1 and b = 2x in the first, c = 2x + 1 and
// d = 2x + 2 in the second; shifting each by a pixel lines a + d and b + c up in the low lanes.
// The sums pair up for pmaddwd (below 2^15 each), and after the shift by 8 the quotient by 9
// is a 16-bit multiply-high.
template <int CH> VX_PX_INLINE void horizontalVector(const uint16_t* p, uint8_t* out, bool whole)
{
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * CH));
    const __m128i outer = _mm_add_epi16(first, _mm_srli_si128(second, 2 * CH));
    const __m128i inner = _mm_add_epi16(_mm_srli_si128(first, 2 * CH), second);
    __m128i sum = _mm_madd_epi16(_mm_unpacklo_epi16(outer, inner), _mm_set1_epi32(23 << 16 | 1));
    sum = _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1152)), 8);
    const __m128i ninths = _mm_mulhi_epu16(_mm_packs_epi32(sum, sum), _mm_set1_epi16(7282));
    const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(ninths, ninths));
    if (whole)
        std::memcpy(out, &bytes, 4);
    else
        std::memcpy(out, &bytes, CH);
}
#endif

// Pixels whose four taps lie inside the row run without clamping; the work row is padded so
// that the vector loads may read past its end.
template <int CH>
VX_PX_INLINE void horizontalRow(const uint16_t* v, uint8_t* out, int srcWidth, int dstWidth)
{
    const int innerEnd = std::clamp((srcWidth - 1) / 2, 1, dstWidth);
    horizontalPixel<CH>(v, out, 0, srcWidth);
#if defined(__SSE2__)
    // A four-byte store is used wherever it stays inside the row; later pixels overwrite
    // what it writes past its own.
    for (int x = 1; x < innerEnd; ++x)
        horizontalVector<CH>(v + (2 * x - 1) * CH, out + x * CH, x * CH + 4 <= dstWidth * CH);
#else
    for (int x = 1; x < innerEnd; ++x)
        horizontalPixel<CH>(v, out, x, srcWidth);
#endif
    for (int x = innerEnd; x < dstWidth; ++x)
        horizontalPixel<CH>(v, out, x, srcWidth);
}

template <int CH> VX_PX_INLINE void halveImage(ConstImage8 src, Image8 dst, uint16_t* sums)
{
    const int last = src.height - 1;
    const int samples = src.width * CH;
    for (int y = 0; y < dst.height; ++y)
    {
        verticalRow(src.row(std::clamp(2 * y - 1, 0, last)), src.row(std::clamp(2 * y, 0, last)),
                    src.row(std::clamp(2 * y + 1, 0, last)),
                    src.row(std::clamp(2 * y + 2, 0, last)), sums, samples);
        horizontalRow<CH>(sums, dst.row(y), src.width, dst.width);
    }
}

VX_PX_VECTOR_CLONES
void halveImage8(ConstImage8 src, Image8 dst, int channels, uint16_t* sums)
{
    switch (channels)
    {
    case 1:
        return halveImage<1>(src, dst, sums);
    case 2:
        return halveImage<2>(src, dst, sums);
    case 3:
        return halveImage<3>(src, dst, sums);
    default:
        return halveImage<4>(src, dst, sums);
    }
}
} // namespace

bool halveBspline8(ConstImage8 src, Image8 dst, int channels)
{
    if (!isUsable(src) || !isUsable(dst) || channels < 1 || channels > 4)
        return false;
    std::vector<uint16_t> sums(static_cast<std::size_t>(src.width) * channels + workRowPadding);
    halveImage8(src, dst, channels, sums.data());
    return true;
}
} // namespace vx::px
