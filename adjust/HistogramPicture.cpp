#include "HistogramPicture.h"

#include <algorithm>

namespace
{
constexpr int plotHeight = 100;
const juce::Colour gridColour(160, 160, 160);
} // namespace

namespace HistogramPicture
{
int widthFor(bool is16Bit)
{
    return is16Bit ? 512 : 256;
}

juce::Image blank(bool is16Bit)
{
    juce::Image picture(juce::Image::RGB, widthFor(is16Bit), plotHeight + 1, true);
    clear(picture, is16Bit);
    return picture;
}

void clear(juce::Image& picture, bool is16Bit)
{
    const int w = widthFor(is16Bit);
    juce::Graphics g(picture);
    g.fillAll(juce::Colours::white);
    g.setColour(gridColour);
    const int step = is16Bit ? 102 : 51;
    for (int x = 0; x <= 4 * step; x += step)
        g.fillRect(x, 0, 1, plotHeight + 1);
    g.fillRect(0, 0, w, 1);
    g.fillRect(0, plotHeight, w, 1);
    g.fillRect(w - 1, 0, 1, plotHeight + 1);
}

int columnHeight(const LevelHistograms& histograms, int channel, int x)
{
    const int64_t maxBin = histograms.maxBin(channel);
    if (maxBin == 0)
        return 0;
    // A bin holding 1.5 % of the pixels reaches the top; fewer than 67 pixels would make
    // that 0, so at least one pixel is the unit.
    const int64_t clip =
        std::max<int64_t>(std::min<int64_t>(maxBin, histograms.pixelCount(channel) * 3 / 200), 1);
    const int perColumn = histograms.is16Bit() ? 64 : 1;
    const auto& bins = histograms.bins(channel);
    // 64-bit: a mostly white slide puts tens of millions of pixels in one bin.
    int64_t sum = 0;
    for (int b = x * perColumn; b < (x + 1) * perColumn; ++b)
        sum += int64_t {bins[static_cast<std::size_t>(b)]} * 200 / clip;
    return static_cast<int>((std::min<int64_t>(sum, 200) + 1) / 2);
}

void draw(juce::Image& picture, const LevelHistograms& histograms, int channel)
{
    clear(picture, histograms.is16Bit());
    juce::Graphics g(picture);
    g.setColour(juce::Colours::black);
    const int w = widthFor(histograms.is16Bit());
    for (int x = 0; x < w; ++x)
        if (const int h = columnHeight(histograms, channel, x); h > 0)
            g.fillRect(x, plotHeight - h, 1, h);
}
} // namespace HistogramPicture
