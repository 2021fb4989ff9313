#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Plain pixel buffers for fixtures and their expectations, plus the deterministic synthetic
// content the fixture slides are painted with.

namespace corvane::test
{
enum class PixelKind
{
    Rgb8,
    Gray8,
    Gray16,
    Rgb16,
};

int channelsOf(PixelKind kind);
int bitsOf(PixelKind kind);
std::string nameOf(PixelKind kind);

// Interleaved samples, rows top to bottom, no padding. 16-bit samples are stored in host order.
// A value type; not shared.
struct Picture
{
    int width = 0;
    int height = 0;
    int channels = 0;
    int bitsPerSample = 8;
    std::vector<uint8_t> data;

    Picture() = default;
    Picture(int width, int height, int channels, int bitsPerSample);

    int bytesPerSample() const { return bitsPerSample / 8; }
    size_t rowBytes() const { return size_t(width) * channels * bytesPerSample(); }
    bool empty() const { return width == 0 || height == 0; }

    uint32_t sample(int x, int y, int c) const;
    void setSample(int x, int y, int c, uint32_t value);

    // The rectangle must lie inside the picture.
    Picture crop(int x, int y, int w, int h) const;
    // A w x h picture (at least as large as this one) with the right and bottom edges repeated
    // outwards, the padding encoders see in edge tiles.
    Picture padded(int w, int h) const;
    // Sample bytes as a TIFF file stores them: 16-bit samples in the file's byte order.
    std::vector<uint8_t> fileOrderBytes(bool bigEndian) const;
};

// Smooth gradients, rings and solid blocks: enough structure that a wrong reduction, a swapped
// channel, a flipped axis or a byte-order slip shows. `seed` varies the palette and layout.
// For 16-bit kinds the low byte varies on its own, so byte-order errors cannot hide.
Picture syntheticPicture(int width, int height, PixelKind kind, int seed = 0);

// Box average over factor x factor blocks; the result is max(1, size / factor) on each side.
Picture reduce(const Picture& source, int factor);

// Box average to an exact size (each output pixel averages its source rectangle).
Picture resizeBox(const Picture& source, int width, int height);

struct PictureDifference
{
    bool sameShape = false;
    uint32_t maxAbs = 0;
    double meanAbs = 0;
    int worstX = 0, worstY = 0, worstChannel = 0;
};

PictureDifference comparePictures(const Picture& actual, const Picture& expected);
std::ostream& operator<<(std::ostream& out, const PictureDifference& d);
} // namespace corvane::test
