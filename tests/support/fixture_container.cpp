/*
 * Builds an image container of the given format and size and fills each sample from the callback,
 * writing 8- or 16-bit values row by row through a lock on the container's pixel memory.
 */
#include "fixture_container.h"

namespace corvane::test
{
vx_ptr<imageContainer> filledContainer(int format, int width, int height,
                                       const std::function<int(int x, int y, int channel)>& sample)
{
    vx_ptr<imageContainer> c = vx_createImageContainer();
    // Returns nullptr if the container cannot be allocated or created.
    if (!c || !c->create(format, width, height, false))
        return nullptr;
    const int channels = formatChannels(format);
    const bool sixteen = formatBitsPerChannel(format) == 16;
    const ContainerLock lock(c.get());
    for (int y = 0; y < height; ++y)
    {
        // Rows are found through the lock's stride because they may be padded; the ptrdiff_t cast
        // keeps y * stride from overflowing int.
        uint8_t* row = lock.data() + static_cast<std::ptrdiff_t>(y) * lock.stride();
        for (int x = 0; x < width; ++x)
            for (int ch = 0; ch < channels; ++ch)
            {
                const int v = sample(x, y, ch);
                // Sixteen-bit samples are stored as host-order uint16 at index x * channels + ch
                // within the row. Callback values are truncated to the sample width.
                if (sixteen)
                    reinterpret_cast<uint16_t*>(row)[x * channels + ch] = static_cast<uint16_t>(v);
                else
                    row[x * channels + ch] = static_cast<uint8_t>(v);
            }
    }
    return c;
}
} // namespace corvane::test
