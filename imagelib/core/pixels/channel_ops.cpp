/*
 * Rearranges and converts pixel samples between layouts and depths: channel reordering, gray to
 * packed, three planes to and from one packed picture, 16-bit to 8-bit scaling, and 32-bit signed
 * to 8 or 16 bits with saturation. Each public function checks its pictures and arguments and
 * returns silently on bad input, then works on the overlap of source and destination. The planar
 * and packed variants share one template per direction and differ only in sample type.
 */
#include "channel_ops.h"

#include "vector_clones.h"

#include <algorithm>

namespace vx::px
{
namespace
{
bool usable(const auto& image)
{
    return isUsable(image);
}

bool validSamples(int samplesPerRow)
{
    return samplesPerRow > 0 && samplesPerRow <= 8 * maxImageWidth;
}

// Every one of `count` indices must lie in 0..limit inclusive; a limit one past the last input
// channel lets an index select an extra value rather than an input byte.
bool validOrder(const int* order, int count, int limit)
{
    if (!order)
        return false;
    for (int k = 0; k < count; ++k)
        if (order[k] < 0 || order[k] > limit)
            return false;
    return true;
}
} // namespace

namespace
{
// Three bytes of each input pixel of InBytes bytes, picked by order, into a three-byte pixel.
template <int InBytes> void pickThree(ConstImage8 src, Image8 dst, const int order[3])
{
    // Clipping to the smaller picture keeps both row pointers inside their buffers; a 100-pixel
    // source into an 80-pixel destination copies 80 pixels per row.
    const int width = std::min(src.width, dst.width);
    const int height = std::min(src.height, dst.height);
    const int a = order[0], b = order[1], c = order[2];
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* in = src.row(y);
        uint8_t* out = dst.row(y);
        // `in` steps by InBytes and `out` by three, so the same template serves three-byte and
        // four-byte sources.
        for (int x = 0; x < width; ++x, in += InBytes, out += 3)
        {
            // Read the whole pixel before writing: src and dst may be the same buffer.
            const uint8_t p0 = in[a], p1 = in[b], p2 = in[c];
            out[0] = p0;
            out[1] = p1;
            out[2] = p2;
        }
    }
}
} // namespace

void swapChannels3(ConstImage8 src, Image8 dst, const int order[3])
{
    // An index limit of 2 keeps each pick inside the three-byte source pixel.
    if (!usable(src) || !usable(dst) || !validOrder(order, 3, 2))
        return;
    pickThree<3>(src, dst, order);
}

void swapChannels3to4(ConstImage8 src, Image8 dst, const int order[4], uint8_t constant)
{
    if (!usable(src) || !usable(dst) || !validOrder(order, 4, 3))
        return;
    const int width = std::min(src.width, dst.width);
    const int height = std::min(src.height, dst.height);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* in = src.row(y);
        uint8_t* out = dst.row(y);
        for (int x = 0; x < width; ++x, in += 3, out += 4)
        {
            // The constant sits at index 3, so order {2, 1, 0, 3} with constant 255 turns input
            // (10, 20, 30) into (30, 20, 10, 255).
            const uint8_t pixel[4] = {in[0], in[1], in[2], constant};
            for (int k = 0; k < 4; ++k)
                out[k] = pixel[order[k]];
        }
    }
}

void swapChannels4to3(ConstImage8 src, Image8 dst, const int order[3])
{
    // An index limit of 3 allows any of the four source bytes, so the fourth channel can be
    // dropped or moved.
    if (!usable(src) || !usable(dst) || !validOrder(order, 3, 3))
        return;
    pickThree<4>(src, dst, order);
}

void grayToPacked(ConstImage8 gray, Image8 dst, int channels)
{
    if (!usable(gray) || !usable(dst) || channels <= 0)
        return;
    const int width = std::min(gray.width, dst.width);
    const int height = std::min(gray.height, dst.height);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* in = gray.row(y);
        uint8_t* out = dst.row(y);
        // The three-channel case writes each sample directly instead of calling fill_n once per
        // pixel.
        if (channels == 3)
        {
            for (int x = 0; x < width; ++x)
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
        }
        else
        {
            for (int x = 0; x < width; ++x)
                std::fill_n(out + x * channels, channels, in[x]);
        }
    }
}

namespace
{
// The size three planes and a packed picture have in common; false when one is unusable.
template <class P, class Q>
bool commonSize(const ImageRef<P> planes[3], const ImageRef<Q>& packed, int& width, int& height)
{
    // The result starts at the packed size and shrinks to each plane's size: packed 100×50 with
    // planes 80×60 gives 80×50. A null planes array or any unusable plane stops the conversion.
    if (!planes || !usable(packed))
        return false;
    width = packed.width;
    height = packed.height;
    for (int k = 0; k < 3; ++k)
    {
        if (!usable(planes[k]))
            return false;
        width = std::min(width, planes[k].width);
        height = std::min(height, planes[k].height);
    }
    return true;
}

template <class T> void planarToPacked(const ImageRef<const T> planes[3], ImageRef<T> dst)
{
    int width = 0, height = 0;
    if (!commonSize(planes, dst, width, height))
        return;
    for (int y = 0; y < height; ++y)
    {
        const T* p0 = planes[0].row(y);
        const T* p1 = planes[1].row(y);
        const T* p2 = planes[2].row(y);
        T* out = dst.row(y);
        for (int x = 0; x < width; ++x)
        {
            // Plane k supplies channel k of each packed pixel, so the order of the planes array is
            // the channel order.
            out[3 * x] = p0[x];
            out[3 * x + 1] = p1[x];
            out[3 * x + 2] = p2[x];
        }
    }
}

template <class T> void packedToPlanar(ImageRef<const T> src, const ImageRef<T> planes[3])
{
    int width = 0, height = 0;
    if (!commonSize(planes, src, width, height))
        return;
    for (int y = 0; y < height; ++y)
    {
        const T* in = src.row(y);
        T* p0 = planes[0].row(y);
        T* p1 = planes[1].row(y);
        T* p2 = planes[2].row(y);
        for (int x = 0; x < width; ++x)
        {
            // Channel k of each packed pixel goes to plane k, the exact inverse of planarToPacked.
            p0[x] = in[3 * x];
            p1[x] = in[3 * x + 1];
            p2[x] = in[3 * x + 2];
        }
    }
}
} // namespace

void planarToPacked8(const ConstImage8 planes[3], Image8 dst)
{
    planarToPacked(planes, dst);
}

void packedToPlanar8(ConstImage8 src, const Image8 planes[3])
{
    packedToPlanar(src, planes);
}

void planarToPacked16(const ConstImage16 planes[3], Image16 dst)
{
    planarToPacked(planes, dst);
}

void packedToPlanar16(ConstImage16 src, const Image16 planes[3])
{
    packedToPlanar(src, planes);
}

namespace
{
// The row loop is a separate function so that the clone attribute applies to the hot loop.
VX_PX_VECTOR_CLONES
void scaleRows16to8(ConstImage16 src, Image8 dst, int samplesPerRow, int height)
{
    for (int y = 0; y < height; ++y)
    {
        const uint16_t* in = src.row(y);
        uint8_t* out = dst.row(y);
        // Equals v * 255 / 65535 rounded to nearest for every 16-bit v (checked exhaustively).
        for (int x = 0; x < samplesPerRow; ++x)
            out[x] = static_cast<uint8_t>((in[x] * 255u + 32895u) >> 16);
    }
}
} // namespace

void scale16to8(ConstImage16 src, Image8 dst, int samplesPerRow)
{
    if (!usable(src) || !usable(dst) || !validSamples(samplesPerRow))
        return;
    scaleRows16to8(src, dst, samplesPerRow, std::min(src.height, dst.height));
}

void convert32sTo8(const int32_t* src, std::ptrdiff_t srcStride, Image8 dst, int samplesPerRow)
{
    if (!src || !usable(dst) || !validSamples(samplesPerRow))
        return;
    const auto* base = reinterpret_cast<const std::byte*>(src);
    for (int y = 0; y < dst.height; ++y)
    {
        // srcStride is in bytes, so rows are located through a byte pointer before being read as
        // 32-bit samples.
        const auto* in = reinterpret_cast<const int32_t*>(base + y * srcStride);
        uint8_t* out = dst.row(y);
        for (int x = 0; x < samplesPerRow; ++x)
            out[x] = static_cast<uint8_t>(std::clamp(in[x], 0, 255));
    }
}

void convert32sTo16(const int32_t* src, std::ptrdiff_t srcStride, Image16 dst, int samplesPerRow)
{
    if (!src || !usable(dst) || !validSamples(samplesPerRow))
        return;
    const auto* base = reinterpret_cast<const std::byte*>(src);
    for (int y = 0; y < dst.height; ++y)
    {
        const auto* in = reinterpret_cast<const int32_t*>(base + y * srcStride);
        uint16_t* out = dst.row(y);
        for (int x = 0; x < samplesPerRow; ++x)
            out[x] = static_cast<uint16_t>(std::clamp(in[x], 0, 65535));
    }
}
} // namespace vx::px
