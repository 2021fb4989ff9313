/*
 * Converts a decoded tile container into the 24-bit picture a view paints, in the toolkit's native
 * byte order, and can rotate it by quarter turns, cut off a border, scale it and isolate one
 * channel. buildDisplayImage either writes the converted pixels straight into the image bitmap or,
 * for the other cases, converts the whole source into one scratch buffer, rotates it into a
 * second, and then copies or resizes the inner rectangle into the bitmap. The scratch buffers are
 * function statics reused across calls, which ties the function to one thread.
 */
#include "DisplayImage.h"

#include "core/pixels/channel_ops.h"
#include "core/pixels/copy_fill.h"
#include "core/pixels/resize.h"
#include "core/pixels/rotate.h"

#include <vector>

namespace
{
using namespace vx::px;

// Byte positions of red, green and blue in the toolkit's 24-bit pixel.
const int redByte = static_cast<int>(juce::PixelRGB::indexR);
const int greenByte = static_cast<int>(juce::PixelRGB::indexG);
const int blueByte = static_cast<int>(juce::PixelRGB::indexB);

// A reusable byte store: each take resizes it, which can reallocate and invalidate the views taken
// from it earlier.
struct Buffer
{
    std::vector<uint8_t> bytes;

    Image8 take(int width, int height, int channels)
    {
        // The rows are tightly packed: a 256 x 256 three-channel take needs 196608 bytes.
        const auto stride = static_cast<std::ptrdiff_t>(width) * channels;
        bytes.resize(static_cast<size_t>(stride) * static_cast<size_t>(height));
        return {bytes.data(), stride, width, height};
    }
};

// The toolkit's native order from a source in its own format; false for formats the view
// cannot show.
bool toNativeOrder(imageContainer* source, Image8 out, Buffer& wide)
{
    const ContainerLock lock(source);
    // A container that gives no pixel pointer is treated like a format that cannot be shown.
    if (!lock.data())
        return false;
    const int w = source->getWidth(), h = source->getHeight();
    // Output byte k takes input byte order[k]; the input holds red, green, blue.
    int fromRgb[3];
    // Indexing each table by a colour's native byte position means output byte k reads input byte
    // from[k], whichever order the platform uses.
    fromRgb[redByte] = 0;
    fromRgb[greenByte] = 1;
    fromRgb[blueByte] = 2;
    int fromBgr[3];
    fromBgr[redByte] = 2;
    fromBgr[greenByte] = 1;
    fromBgr[blueByte] = 0;
    switch (source->getType())
    {
    case PF_RGB:
        swapChannels3(asConst(lock.image8()), out, fromRgb);
        return true;
    case PF_BGR:
        swapChannels3(asConst(lock.image8()), out, fromBgr);
        return true;
    case PF_GRAY:
    case PF_MONO8:
        grayToPacked(asConst(lock.image8()), out, 3);
        return true;
    case PF_GRAY16:
    {
        // 16-bit gray is first scaled down to 8 bits in the `wide` buffer and then spread over
        // three channels; the third argument of scale16to8 counts samples per row.
        Image8 gray = wide.take(w, h, 1);
        scale16to8(asConst(lock.image16()), gray, w);
        grayToPacked(asConst(gray), out, 3);
        return true;
    }
    case PF_RGB48:
    {
        Image8 rgb = wide.take(w, h, 3);
        scale16to8(asConst(lock.image16()), rgb, w * 3);
        swapChannels3(asConst(rgb), out, fromRgb);
        return true;
    }
    default:
        return false;
    }
}

Image8 bitmapOf(const juce::Image::BitmapData& data)
{
    // Uses the bitmap's own line stride, which may be larger than width * 3.
    return {data.data, data.lineStride, data.width, data.height};
}
} // namespace

void isolateChannel(juce::Image& image, int channel, bool asGray)
{
    // An invalid image or a channel outside 0..2 leaves the picture untouched.
    if (!image.isValid() || channel < 0 || channel > 2)
        return;
    const int kept = channel == 0 ? redByte : channel == 1 ? greenByte : blueByte;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < data.height; ++y)
    {
        uint8_t* p = data.getLinePointer(y);
        for (int x = 0; x < data.width; ++x, p += data.pixelStride)
        {
            const uint8_t v = p[kept];
            // All three bytes are overwritten and the kept byte is then written back, so the kept
            // channel survives whichever index it has.
            p[0] = asGray ? v : 0;
            p[1] = asGray ? v : 0;
            p[2] = asGray ? v : 0;
            p[kept] = v;
        }
    }
}

bool buildDisplayImage(imageContainer* source, int border, const DisplayParams& params,
                       juce::Image& image)
{
    // Static so that their allocations persist across tiles; the results are only valid until the
    // next call.
    static Buffer native, turned, wide;
    const auto fail = [&image]
    {
        image = {};
        return false;
    };
    if (!source || !source->isAllocated())
        return fail();
    const int fullW = source->getWidth(), fullH = source->getHeight();
    // The border is removed from each side: a 260 x 260 source with border 2 shows 256 x 256.
    const int w = fullW - 2 * border, h = fullH - 2 * border;
    if (w <= 0 || h <= 0 || params.zoomPercent <= 0)
        return fail();
    const int rotation = params.rotation & 3;
    const bool oddTurn = (rotation & 1) != 0;
    // The 64-bit product keeps large sizes from overflowing. For w 1000, h 600, one turn and 50 %,
    // outW is 300 and outH is 500.
    const int outW = static_cast<int>(int64_t {oddTurn ? h : w} * params.zoomPercent / 100);
    const int outH = static_cast<int>(int64_t {oddTurn ? w : h} * params.zoomPercent / 100);
    if (outW <= 0 || outH <= 0)
        return fail();
    // The image is reused when it has the target size and the RGB format.
    if (!image.isValid() || image.getWidth() != outW || image.getHeight() != outH ||
        image.getFormat() != juce::Image::RGB)
        image = juce::Image(juce::Image::RGB, outW, outH, false, juce::SoftwareImageType());
    const juce::Image::BitmapData target(image, juce::Image::BitmapData::writeOnly);
    // The writers below assume three bytes per pixel; a bitmap with any other pixel stride is
    // refused.
    if (target.pixelStride != 3)
        return fail();
    const Image8 out = bitmapOf(target);

    // The usual tile (100 %, upright, no border) goes straight into the picture.
    if (params.zoomPercent == 100 && rotation == 0 && border == 0)
    {
        if (!toNativeOrder(source, out, wide))
            return fail();
    }
    else
    {
        // The whole source, border included, is converted, so the rotation and the interpolation
        // can use the border pixels.
        Image8 src = native.take(fullW, fullH, 3);
        if (!toNativeOrder(source, src, wide))
            return fail();
        if (rotation != 0)
        {
            // Rotates the full bordered buffer, so after a quarter turn its width is fullH.
            Image8 dst = turned.take(oddTurn ? fullH : fullW, oddTurn ? fullW : fullH, 3);
            if (!rotateQuarter(asConst(src), dst, 3, rotation))
                return fail();
            src = dst;
        }
        // After an odd turn the shown width and height swap; the border is equal on every side, so
        // the same offset still finds the inner rectangle.
        const int srcW = oddTurn ? h : w, srcH = oddTurn ? w : h;
        if (params.zoomPercent == 100)
            copyRect(src.row(border) + border * 3, src.stride, out.data, out.stride, srcW, srcH, 3);
        else
        {
            // Bilinear when shrinking or when smoothing is on; enlarging without smoothing uses
            // nearest neighbour, so source pixels show as blocks.
            const bool linear = params.zoomPercent <= 100 || params.smooth;
            const ResizeMethod method {linear ? Interpolation::linear : Interpolation::nearest};
            if (!resizeRect8(asConst(src), border, border, srcW, srcH, out, 3, method))
                return fail();
        }
    }
    // A negative result means the mode shows every channel.
    const int channel = isolatedChannelOf(params.mode);
    if (channel >= 0)
        isolateChannel(image, channel, params.channelAsGray);
    return true;
}
