/*
 * Counts the pixels of image tiles into four histograms for the levels dialog, then derives
 * per-channel totals and automatic black and white points. count locks a container, checks that
 * its bit depth matches the histogram's and adds every pixel to the bins. finish must run after
 * the last count so that maxBin and pixelCount cover all tiles, and autoLevels relies on those
 * totals. Bins accumulate across calls, so a tile counted twice is counted twice.
 */
#include "LevelHistograms.h"

#include <algorithm>

namespace
{
// Counts packed 8-bit colour pixels; r, g and b are the byte offsets of the components.
void countColour8(const ContainerLock& lock, int width, int height, int r, int g, int b,
                  std::array<std::vector<uint32_t>, 4>& h)
{
    uint32_t* value = h[0].data();
    uint32_t* red = h[1].data();
    uint32_t* green = h[2].data();
    uint32_t* blue = h[3].data();
    for (int y = 0; y < height; ++y)
    {
        // Each row starts at a stride step, so any padding after width * 3 bytes is never read.
        const uint8_t* p = lock.data() + static_cast<std::ptrdiff_t>(y) * lock.stride();
        for (int x = 0; x < width; ++x, p += 3)
        {
            ++red[p[r]];
            ++green[p[g]];
            ++blue[p[b]];
            // Value takes the largest of the three bytes, which is the same whatever the component
            // order.
            ++value[std::max({p[0], p[1], p[2]})];
        }
    }
}
} // namespace

LevelHistograms::LevelHistograms(bool is16Bit) : sixteen(is16Bit)
{
    for (auto& h : histograms)
        h.assign(static_cast<std::size_t>(binCount()), 0);
}

bool LevelHistograms::count(imageContainer* container)
{
    if (!container || !container->isAllocated())
        return false;
    const int format = container->getType();
    if ((formatBitsPerChannel(format) == 16) != sixteen)
        return false;
    const ContainerLock lock(container);
    if (!lock.data())
        return false;
    const int width = container->getWidth();
    const int height = container->getHeight();
    switch (format)
    {
    case PF_RGB:
        countColour8(lock, width, height, 0, 1, 2, histograms);
        return true;
    case PF_BGR:
        countColour8(lock, width, height, 2, 1, 0, histograms);
        return true;
    case PF_GRAY:
    case PF_MONO8:
        for (int y = 0; y < height; ++y)
        {
            const uint8_t* p = lock.data() + static_cast<std::ptrdiff_t>(y) * lock.stride();
            for (int x = 0; x < width; ++x)
                ++histograms[0][p[x]];
        }
        return true;
    case PF_GRAY16:
    case PF_RGB48:
    {
        const int channels = format == PF_GRAY16 ? 1 : 3;
        for (int y = 0; y < height; ++y)
        {
            const auto* p = reinterpret_cast<const uint16_t*>(
                lock.data() + static_cast<std::ptrdiff_t>(y) * lock.stride());
            for (int x = 0; x < width; ++x, p += channels)
            {
                if (channels == 1)
                {
                    // Shifting right by one puts two neighbouring sample values in each of the
                    // 32768 bins; for example, 65534 and 65535 both land in bin 32767.
                    ++histograms[0][p[0] >> 1];
                    continue;
                }
                ++histograms[1][p[0] >> 1];
                ++histograms[2][p[1] >> 1];
                ++histograms[3][p[2] >> 1];
                ++histograms[0][std::max({p[0], p[1], p[2]}) >> 1];
            }
        }
        return true;
    }
    default:
        return false;
    }
}

void LevelHistograms::finish()
{
    for (std::size_t c = 0; c < histograms.size(); ++c)
    {
        const auto& h = histograms[c];
        // Totals are summed in 64 bits, since the sum of many 32-bit bins can exceed 32 bits.
        maxBins[c] = h.empty() ? 0 : *std::max_element(h.begin(), h.end());
        uint64_t sum = 0;
        for (const uint32_t v : h)
            sum += v;
        pixelCounts[c] = sum;
    }
}

std::pair<int, int> LevelHistograms::autoLevels(int channel) const
{
    const auto& h = histograms[static_cast<std::size_t>(std::clamp(channel, 0, 3))];
    const int binsN = binCount();
    const uint64_t total = pixelCount(std::clamp(channel, 0, 3));
    // Clips 2 pixels per 1000 at each end, and at least one. Example: 1,000,000 pixels give a
    // threshold of 2000. An empty channel gives a threshold of 1, which no bin reaches, so black
    // stays 0 and white keeps the bin count.
    const uint64_t threshold = std::max<uint64_t>(total * 2 / 1000, 1);
    int black = 0;
    uint64_t sum = 0;
    for (int i = 0; i < binsN; ++i)
    {
        sum += h[static_cast<std::size_t>(i)];
        if (sum >= threshold)
        {
            black = i;
            break;
        }
    }
    int white = binsN;
    sum = 0;
    // The downward scan stops above the black bin, so white is never found at or below it.
    for (int i = binsN - 1; i > black; --i)
    {
        sum += h[static_cast<std::size_t>(i)];
        if (sum >= threshold)
        {
            white = i;
            break;
        }
    }
    const int scale = sixteen ? 2 : 1;
    const int top = sixteen ? 65535 : 255;
    // For 16-bit histograms bins are doubled back to sample values; for example, bin 32767 becomes
    // 65534.
    black *= scale;
    // A channel whose upper tail never reaches the threshold gives the bin count, one past
    // the slider's range: the top of the range is meant.
    white = std::min(white * scale, top);
    if (white <= black)
    {
        // Everything in one bin at the very top: keep a one-step ramp below it, so those
        // pixels stay white instead of collapsing to black.
        if (black >= top)
            black = top - 1;
        // Example, 8-bit: black 255 becomes 254 and white becomes 255.
        white = std::min(black + 1, top);
    }
    return {black, white};
}
