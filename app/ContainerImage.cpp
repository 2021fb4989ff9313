/*
 * Copies the pixels of an 8-bit BGR, RGB or gray image container into a new software RGB image.
 * The container's lock is held while its rows are read. An unallocated container, any other format
 * or a lock that yields no data gives an invalid image instead.
 */
#include "ContainerImage.h"

#include <cstring>

juce::Image imageOfContainer(imageContainer* container)
{
    if (container == nullptr || !container->isAllocated())
        return {};
    const int format = container->getType();
    if (format != PF_BGR && format != PF_RGB && format != PF_GRAY)
        return {};
    const int w = container->getWidth(), h = container->getHeight();
    juce::Image image(juce::Image::RGB, w, h, false, juce::SoftwareImageType());
    const ContainerLock lock(container);
    if (!lock.data())
        return {};
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
    {
        // Rows are addressed through the lock's stride because a row may be padded past w * 3
        // bytes. The ptrdiff_t cast keeps y * stride from overflowing int on tall images.
        const uint8_t* from = lock.data() + static_cast<std::ptrdiff_t>(y) * lock.stride();
        // The toolkit keeps 24-bit pixels as blue, green, red on this platform, as PF_BGR does.
        if (format == PF_BGR && pixels.pixelStride == 3 && juce::PixelRGB::indexB == 0 &&
            juce::PixelRGB::indexR == 2)
        {
            std::memcpy(pixels.getLinePointer(y), from, static_cast<size_t>(w) * 3);
            continue;
        }
        // Per-pixel path for gray and RGB, and for BGR when the toolkit's byte order differs. A
        // gray byte is copied into all three channels.
        for (int x = 0; x < w; ++x)
        {
            uint8_t r, g, b;
            if (format == PF_GRAY)
                r = g = b = from[x];
            else if (format == PF_BGR)
                b = from[x * 3], g = from[x * 3 + 1], r = from[x * 3 + 2];
            else
                r = from[x * 3], g = from[x * 3 + 1], b = from[x * 3 + 2];
            pixels.setPixelColour(x, y, juce::Colour(r, g, b));
        }
    }
    return image;
}
