#pragma once

#include "LevelHistograms.h"

#include <juce_graphics/juce_graphics.h>

// The histogram as the levels dialog shows it: w x 101 pixels (w = 256, or 512 for 16-bit),
// white with grey grid lines and border, one black column per 8-bit bin (64 bins per column
// for 16-bit), heights scaled so that 1.5 % of the pixels in one bin fill the picture.
namespace HistogramPicture
{
int widthFor(bool is16Bit);
// A cleared picture (grid and border only).
juce::Image blank(bool is16Bit);
void clear(juce::Image& picture, bool is16Bit);
// Clears it and draws channel `channel` of the finished histograms.
void draw(juce::Image& picture, const LevelHistograms& histograms, int channel);
// The height in pixels (0..100) of column x.
int columnHeight(const LevelHistograms& histograms, int channel, int x);
} // namespace HistogramPicture
