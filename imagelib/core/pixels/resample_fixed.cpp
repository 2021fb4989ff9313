#include "resample_fixed.h"

#include "vector_clones.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vx::px::detail
{
namespace
{
// Intermediate rows hold value × 64 as int16; weights are 1.14. With normalised weights whose
// absolute values sum below 2 (every kernel offered, cubic b and c in [0, 1]) the intermediate
// stays inside int16 and every sum inside int32.
constexpr int rowBits = 6;
constexpr int toRowShift = Taps::fixedBits - rowBits;
constexpr int fromRowShift = Taps::fixedBits + rowBits;
// Samples after each intermediate row: the vector row filter loads a few past its window.
constexpr int rowPadding = 16;

VX_PX_INLINE uint8_t clampToByte(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

template <class Out> constexpr int outShift()
{
    return std::is_same_v<Out, int16_t> ? toRowShift : fromRowShift;
}

template <class Out> VX_PX_INLINE Out finish(int32_t sum)
{
    constexpr int shift = outShift<Out>();
    const int32_t v = (sum + (1 << (shift - 1))) >> shift;
    if constexpr (std::is_same_v<Out, int16_t>)
        return static_cast<int16_t>(v);
    else
        return clampToByte(v);
}

// Horizontal taps in the forms the row filters read.
struct RowTaps
{
    const Taps& taps;
    int pairCount = 0;          // taps rounded up to pairs
    std::vector<int32_t> pairs; // per pixel and pair: weight 2k in the low half, 2k+1 high
    int vectorWidth = 0;        // leading pixels whose vector loads stay inside a source row
};

RowTaps prepareRowTaps(const Taps& taps, int channels, int srcWidth, int dstWidth)
{
    RowTaps rt {taps, 0, {}, 0};
    const int n = taps.count;
    rt.pairCount = (n + 1) / 2;
    rt.pairs.assign(static_cast<std::size_t>(dstWidth) * rt.pairCount, 0);
    for (int x = 0; x < dstWidth; ++x)
        for (int k = 0; k < rt.pairCount; ++k)
        {
            const int16_t* w = taps.fixed.data() + static_cast<std::size_t>(x) * n;
            const auto lo = static_cast<uint16_t>(w[2 * k]);
            const auto hi = static_cast<uint16_t>(2 * k + 1 < n ? w[2 * k + 1] : 0);
            rt.pairs[static_cast<std::size_t>(x) * rt.pairCount + k] =
                static_cast<int32_t>(static_cast<uint32_t>(hi) << 16 | lo);
        }
    // A pixel's last load reads 8 samples from the start of its last pair.
    rt.vectorWidth = 0;
    while (rt.vectorWidth < dstWidth &&
           (taps.start[static_cast<std::size_t>(rt.vectorWidth)] + 2 * (rt.pairCount - 1)) *
                       channels +
                   8 <=
               srcWidth * channels)
        ++rt.vectorWidth;
    return rt;
}

template <int CH, class In, class Out>
VX_PX_INLINE void filterPixelScalar(const In* in, Out* out, int x, int channels, const Taps& tx)
{
    const int ch = CH ? CH : channels;
    const int n = tx.count;
    const In* p = in + tx.start[static_cast<std::size_t>(x)] * ch;
    const int16_t* w = tx.fixed.data() + static_cast<std::size_t>(x) * n;
    for (int c = 0; c < ch; ++c)
    {
        int32_t acc = 0;
        for (int t = 0; t < n; ++t)
            acc += p[t * ch + c] * w[t];
        out[x * ch + c] = finish<Out>(acc);
    }
}

#if defined(__SSE2__)
// One pixel of three or four channels per step: pmaddwd on (sample, sample one pixel on)
// pairs against (weight 2k, weight 2k+1).
template <int CH, int K, class In, class Out>
void filterRowVector(const In* in, Out* out, int width, const RowTaps& rt)
{
    static_assert(CH == 3 || CH == 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(1 << (outShift<Out>() - 1));
    const int* start = rt.taps.start.data();
    const int32_t* pairs = rt.pairs.data();
    const int k = K ? K : rt.pairCount;
    // Out as bytes writes 4 per pixel; the last pixel of a 3-channel row must not.
    const int fullWidth = std::is_same_v<Out, uint8_t> && CH == 3 ? width - 1 : width;
    for (int x = 0; x < fullWidth; ++x)
    {
        const In* p = in + start[x] * CH;
        __m128i acc = zero;
        for (int j = 0; j < k; ++j)
        {
            __m128i q;
            if constexpr (std::is_same_v<In, uint8_t>)
                q = _mm_unpacklo_epi8(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 2 * j * CH)), zero);
            else
                q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * j * CH));
            const __m128i both = _mm_unpacklo_epi16(q, _mm_srli_si128(q, 2 * CH));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(both, _mm_set1_epi32(pairs[x * k + j])));
        }
        acc = _mm_srai_epi32(_mm_add_epi32(acc, round), outShift<Out>());
        const __m128i words = _mm_packs_epi32(acc, acc);
        if constexpr (std::is_same_v<Out, int16_t>)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x * CH), words);
        else
        {
            const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
            std::memcpy(out + x * CH, &bytes, 4);
        }
    }
    if (fullWidth < width)
        filterPixelScalar<CH>(in, out, width - 1, CH, rt.taps);
}
#endif

// Horizontal filter of one row. Source rows (In = uint8_t) are read by vectors only where the
// loads stay inside the row; intermediate rows are padded.
template <class In, class Out>
void filterRow(const In* in, Out* out, int width, int channels, const RowTaps& rt)
{
#if defined(__SSE2__)
    const int vectorWidth = std::is_same_v<In, uint8_t> ? rt.vectorWidth : width;
    if (channels == 3 || channels == 4)
    {
        // Two and four taps (linear, cubic, 2:1 area) get their own unrolled loops.
        const int k = rt.pairCount;
        if (channels == 3)
            k == 1   ? filterRowVector<3, 1>(in, out, vectorWidth, rt)
            : k == 2 ? filterRowVector<3, 2>(in, out, vectorWidth, rt)
                     : filterRowVector<3, 0>(in, out, vectorWidth, rt);
        else
            k == 1   ? filterRowVector<4, 1>(in, out, vectorWidth, rt)
            : k == 2 ? filterRowVector<4, 2>(in, out, vectorWidth, rt)
                     : filterRowVector<4, 0>(in, out, vectorWidth, rt);
        for (int x = vectorWidth; x < width; ++x)
            filterPixelScalar<0>(in, out, x, channels, rt.taps);
        return;
    }
#endif
    for (int x = 0; x < width; ++x)
        filterPixelScalar<0>(in, out, x, channels, rt.taps);
}

// Vertical filter across rows[0..n-1], sample by sample.
template <class In, class Out>
VX_PX_INLINE void filterColumns(const In* const* rows, const int16_t* w, int n, Out* out,
                                int samples, int32_t* acc)
{
    if (n == 2)
    {
        const In* r0 = rows[0];
        const In* r1 = rows[1];
        const int32_t w0 = w[0], w1 = w[1];
        for (int i = 0; i < samples; ++i)
            out[i] = finish<Out>(r0[i] * w0 + r1[i] * w1);
        return;
    }
    if (n == 4)
    {
        const In *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3];
        const int32_t w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3];
        for (int i = 0; i < samples; ++i)
            out[i] = finish<Out>(r0[i] * w0 + r1[i] * w1 + r2[i] * w2 + r3[i] * w3);
        return;
    }
    const int32_t w0 = w[0];
    for (int i = 0; i < samples; ++i)
        acc[i] = rows[0][i] * w0;
    for (int t = 1; t < n; ++t)
    {
        const In* r = rows[t];
        const int32_t wt = w[t];
        for (int i = 0; i < samples; ++i)
            acc[i] += r[i] * wt;
    }
    for (int i = 0; i < samples; ++i)
        out[i] = finish<Out>(acc[i]);
}

VX_PX_VECTOR_CLONES
void columnsToRow(const uint8_t* const* rows, const int16_t* w, int n, int16_t* out, int samples,
                  int32_t* acc)
{
    filterColumns(rows, w, n, out, samples, acc);
}

VX_PX_VECTOR_CLONES
void columnsToBytes(const int16_t* const* rows, const int16_t* w, int n, uint8_t* out, int samples,
                    int32_t* acc)
{
    filterColumns(rows, w, n, out, samples, acc);
}
} // namespace

// Reductions filter vertically first (the vectorised pass on the wider rows, the gathering
// horizontal pass only on destination rows); enlargements filter each source row horizontally
// once into a ring of rows and combine those.
void resampleFixed8(ConstImage8 src, Image8 dst, int channels, const Taps& tx, const Taps& ty)
{
    const RowTaps rt = prepareRowTaps(tx, channels, src.width, dst.width);
    const int n = ty.count;
    if (dst.height <= src.height)
    {
        const int samples = src.width * channels;
        std::vector<const uint8_t*> window(static_cast<std::size_t>(n));
        std::vector<int16_t> row(static_cast<std::size_t>(samples + rowPadding), 0);
        std::vector<int32_t> acc(static_cast<std::size_t>(samples));
        for (int y = 0; y < dst.height; ++y)
        {
            const int first = ty.start[static_cast<std::size_t>(y)];
            for (int t = 0; t < n; ++t)
                window[static_cast<std::size_t>(t)] = src.row(first + t);
            columnsToRow(window.data(), ty.fixed.data() + static_cast<std::size_t>(y) * n, n,
                         row.data(), samples, acc.data());
            filterRow(row.data(), dst.row(y), dst.width, channels, rt);
        }
        return;
    }
    const int samples = dst.width * channels;
    const auto rowSize = static_cast<std::size_t>(samples + rowPadding);
    std::vector<int16_t> ring(static_cast<std::size_t>(n) * rowSize, 0);
    std::vector<int> held(static_cast<std::size_t>(n), -1);
    std::vector<const int16_t*> window(static_cast<std::size_t>(n));
    std::vector<int32_t> acc(static_cast<std::size_t>(samples));
    for (int y = 0; y < dst.height; ++y)
    {
        const int first = ty.start[static_cast<std::size_t>(y)];
        for (int t = 0; t < n; ++t)
        {
            const int r = first + t;
            const auto slot = static_cast<std::size_t>(r % n);
            int16_t* row = ring.data() + slot * rowSize;
            if (held[slot] != r)
            {
                filterRow(src.row(r), row, dst.width, channels, rt);
                held[slot] = r;
            }
            window[static_cast<std::size_t>(t)] = row;
        }
        columnsToBytes(window.data(), ty.fixed.data() + static_cast<std::size_t>(y) * n, n,
                       dst.row(y), samples, acc.data());
    }
}
} // namespace vx::px::detail
