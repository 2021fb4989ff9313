#include "ycbcr.h"

#include "vector_clones.h"

#include <algorithm>
#include <vector>

namespace vx::px
{
namespace
{
// libjpeg's fixed-point form of the JFIF equations: 16 fraction bits, each channel's terms
// rounded once in their sum (the same results as libjpeg's tables).
constexpr int scaleBits = 16;
constexpr int32_t oneHalf = 1 << (scaleBits - 1);
constexpr int32_t fix(double x)
{
    return static_cast<int32_t>(x * (1 << scaleBits) + 0.5);
}
constexpr int32_t crToR = fix(1.40200);
constexpr int32_t cbToG = fix(0.34413636);
constexpr int32_t crToG = fix(0.71413636);
constexpr int32_t cbToB = fix(1.77200);

VX_PX_INLINE uint8_t clamp8(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Planes in blocks: the arithmetic runs as vector code into three small planes, which are
// then interleaved.
VX_PX_VECTOR_CLONES
void convertRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width)
{
    constexpr int block = 64;
    uint8_t red[block], green[block], blue[block];
    for (int x0 = 0; x0 < width; x0 += block)
    {
        const int n = std::min(block, width - x0);
        for (int i = 0; i < n; ++i)
        {
            const int32_t luma = y[x0 + i], b = cb[x0 + i] - 128, r = cr[x0 + i] - 128;
            red[i] = clamp8(luma + ((crToR * r + oneHalf) >> scaleBits));
            green[i] = clamp8(luma + ((-cbToG * b - crToG * r + oneHalf) >> scaleBits));
            blue[i] = clamp8(luma + ((cbToB * b + oneHalf) >> scaleBits));
        }
        uint8_t* o = out + 3 * x0;
        for (int i = 0; i < n; ++i)
        {
            o[3 * i] = red[i];
            o[3 * i + 1] = green[i];
            o[3 * i + 2] = blue[i];
        }
    }
}

// Triangle filter of libjpeg's "fancy" h2v1 upsampling: each output sample is 3/4 of its
// nearer input sample and 1/4 of the next one out; the row ends are replicated.
void upsampleRowH2(const uint8_t* in, int inWidth, uint8_t* out, int outWidth)
{
    for (int x = 0; x < outWidth; ++x)
    {
        const int i = std::min(x >> 1, inWidth - 1);
        const int neighbour = std::clamp((x & 1) ? i + 1 : i - 1, 0, inWidth - 1);
        out[x] = static_cast<uint8_t>((3 * in[i] + in[neighbour] + 1 + (x & 1)) >> 2);
    }
}

bool usable(const auto& image)
{
    return isUsable(image);
}
} // namespace

void ycbcrToRgb(ConstImage8 y, ConstImage8 cb, ConstImage8 cr, Image8 rgb)
{
    if (!usable(y) || !usable(cb) || !usable(cr) || !usable(rgb))
        return;
    const int width = std::min({y.width, cb.width, cr.width, rgb.width});
    const int height = std::min({y.height, cb.height, cr.height, rgb.height});
    for (int row = 0; row < height; ++row)
        convertRow(y.row(row), cb.row(row), cr.row(row), rgb.row(row), width);
}

void ycbcr422ToRgb(ConstImage8 y, ConstImage8 cb, ConstImage8 cr, Image8 rgb)
{
    if (!usable(y) || !usable(cb) || !usable(cr) || !usable(rgb))
        return;
    const int width = std::min(y.width, rgb.width);
    const int chromaWidth = std::min(cb.width, cr.width);
    const int height = std::min({y.height, cb.height, cr.height, rgb.height});
    std::vector<uint8_t> cbRow(static_cast<std::size_t>(width));
    std::vector<uint8_t> crRow(static_cast<std::size_t>(width));
    for (int row = 0; row < height; ++row)
    {
        upsampleRowH2(cb.row(row), chromaWidth, cbRow.data(), width);
        upsampleRowH2(cr.row(row), chromaWidth, crRow.data(), width);
        convertRow(y.row(row), cbRow.data(), crRow.data(), rgb.row(row), width);
    }
}

void ycbcrPackedToRgb(ConstImage8 src, Image8 dst)
{
    if (!usable(src) || !usable(dst))
        return;
    const int width = std::min(src.width, dst.width);
    const int height = std::min(src.height, dst.height);
    // Deinterleaved a block at a time, so src and dst may be the same buffer.
    constexpr int block = 256;
    uint8_t y[block], cb[block], cr[block];
    for (int row = 0; row < height; ++row)
    {
        const uint8_t* in = src.row(row);
        uint8_t* out = dst.row(row);
        for (int x0 = 0; x0 < width; x0 += block)
        {
            const int n = std::min(block, width - x0);
            for (int i = 0; i < n; ++i)
            {
                y[i] = in[3 * (x0 + i)];
                cb[i] = in[3 * (x0 + i) + 1];
                cr[i] = in[3 * (x0 + i) + 2];
            }
            convertRow(y, cb, cr, out + 3 * x0, n);
        }
    }
}
} // namespace vx::px
