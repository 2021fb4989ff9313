/*
 * Exercises imageContainer's allocation, lock counting, cropping, cloning, copying, format
 * conversion, plane assembly and resizing. The helpers fill a container through lock and unlock
 * with a deterministic 8- or 16-bit pattern. They read its visible rows back without row padding,
 * and capture stderr. Most checks therefore compare byte rows before and after an operation, and
 * match the exact message each refusal prints. Conversion results are checked pixel by pixel
 * against expectedPixel, and plane assembly against the JFIF formula within one level.
 */
#include "core/vx_image_container.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace
{
// A deterministic, non-repeating sample for byte k of row y (8-bit) or sample k (16-bit).
uint8_t byteAt(int k, int y, int seed)
{
    // For k = 1, y = 1, seed 0 this gives 37 + 101 + 0 + 1 = 139. The (k × y) % 7 term keeps a row
    // from differing from the previous row by a constant.
    return static_cast<uint8_t>((k * 37 + y * 101 + seed * 13 + (k * y) % 7) & 0xff);
}

uint16_t sampleAt(int k, int y, int seed)
{
    // The first two samples of row 0 are pinned to the ends of the 16-bit range, so conversions to
    // 8 bits are checked at 0 and 255 as well as in between.
    if (k == 0 && y == 0)
        return 0;
    if (k == 1 && y == 0)
        return 65535;
    // Otherwise, for k = 2, y = 0, seed 0 the value is 2 × 7919 = 15838.
    return static_cast<uint16_t>((k * 7919 + y * 104729 + seed * 31) & 0xffff);
}

// Fills the visible area with the pattern above.
void paint(imageContainer& c, int seed = 0)
{
    uint8_t* data = nullptr;
    int32_t stride = 0;
    c.lock(data, stride);
    // Counted in samples, not bytes: a 16-bit row is addressed as uint16_t, so k steps two bytes
    // at a time. Padding past the visible width is never written.
    const int rowSamples = c.getWidth() * c.getChannels();
    for (int y = 0; y < c.getHeight(); ++y)
    {
        // The offset is widened before multiplying, so a large stride times y cannot overflow int.
        uint8_t* row = data + std::ptrdiff_t {y} * stride;
        for (int k = 0; k < rowSamples; ++k)
        {
            if (c.getBitsPerChannel() == 16)
                reinterpret_cast<uint16_t*>(row)[k] = sampleAt(k, y, seed);
            else
                row[k] = byteAt(k, y, seed);
        }
    }
    // Every lock is matched by an unlock, because a locked container refuses reshaping.
    c.unlock();
}

vx_ptr<imageContainer> painted(int32_t format, int32_t w, int32_t h, int seed = 0)
{
    // Rows are padded (the last create argument is false), so later checks also cover row padding.
    // A failed create is reported with its format code.
    auto c = vx_createImageContainer();
    EXPECT_TRUE(c->create(format, w, h, false)) << "format " << format;
    paint(*c, seed);
    return c;
}

// The visible pixels as rows of bytes, stride removed.
std::vector<std::vector<uint8_t>> rowsOf(imageContainer& c)
{
    std::vector<std::vector<uint8_t>> rows;
    uint8_t* data = nullptr;
    int32_t stride = 0;
    c.lock(data, stride);
    // Only width × bytesPerPixel bytes are kept per row, so packed and padded containers with the
    // same pixels compare equal.
    const std::size_t bytes = std::size_t(c.getWidth()) * std::size_t(c.bytesPerPixel());
    for (int y = 0; y < c.getHeight(); ++y)
    {
        const uint8_t* row = data + std::ptrdiff_t {y} * stride;
        rows.emplace_back(row, row + bytes);
    }
    c.unlock();
    return rows;
}

const uint8_t* pixel(imageContainer& c, int x, int y)
{
    uint8_t* data = nullptr;
    int32_t stride = 0;
    // Locks only to read the data pointer and stride, then unlocks at once. The lock count is left
    // as it was, so callers may compare the address across operations.
    c.lock(data, stride);
    c.unlock();
    return data + std::ptrdiff_t {y} * stride + std::ptrdiff_t {x} * c.bytesPerPixel();
}

uint16_t sample16(imageContainer& c, int x, int y, int channel)
{
    uint16_t v;
    // memcpy avoids assuming that the pixel address is aligned for uint16_t; channel c sits 2 × c
    // bytes into the pixel.
    std::memcpy(&v, pixel(c, x, y) + 2 * channel, 2);
    return v;
}

std::string stderrOf(const std::function<void()>& action)
{
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

// The message each reshaping call prints when refused while the lock count is above zero.
const std::string lockedMessage = "Cannot modify container when it is locked\n";
} // namespace

TEST(ImageContainer, NewContainerIsEmpty)
{
    auto c = vx_createImageContainer();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->useCount(), 1);
    // A fresh container has no format, size or buffer, yet reports packed rows and zero channels.
    EXPECT_EQ(c->getType(), PF_NONE);
    EXPECT_EQ(c->getWidth(), 0);
    EXPECT_FALSE(c->isAllocated());
    EXPECT_TRUE(c->isPackedRows());
    EXPECT_FALSE(c->isCropped());
    EXPECT_EQ(c->getChannels(), 0);
    // Zero width, negative height and an unknown format code are all refused.
    EXPECT_FALSE(c->create(PF_RGB, 0, 10, false));
    EXPECT_FALSE(c->create(PF_RGB, 10, -1, false));
    EXPECT_FALSE(c->create(10, 10, 10, false)) << "code 10 is not a format";
}

TEST(ImageContainer, StridesChannelsAndBitsPerFormat)
{
    struct Row
    {
        // channels is nonzero only for multichannel formats, which go through createMultichannel.
        // The remaining fields are what the container must then report.
        int32_t format, channels, width;
        bool packed;
        int32_t stride, reportedChannels, bits;
    };
    // Padded rows are rounded up to a multiple of 64 bytes and packed rows are not. RGB at 250
    // pixels is 750 bytes, 768 when padded. PF_CR at 3 pixels needs 3 bytes and gets 64.
    // PF_MULTI16 with 7 channels at width 1 needs 14 and gets 64.
    const Row rows[] = {
        {PF_RGB, 0, 256, false, 768, 3, 8},     {PF_RGB, 0, 250, false, 768, 3, 8},
        {PF_RGB, 0, 250, true, 750, 3, 8},      {PF_BGR, 0, 21, false, 64, 3, 8},
        {PF_YCBCR, 0, 22, true, 66, 3, 8},      {PF_ABGR, 0, 17, false, 128, 4, 8},
        {PF_RGBA, 0, 17, true, 68, 4, 8},       {PF_MONO8, 0, 65, false, 128, 1, 8},
        {PF_GRAY, 0, 100, true, 100, 1, 8},     {PF_Y, 0, 64, false, 64, 1, 8},
        {PF_CR, 0, 3, false, 64, 1, 8},         {PF_GRAY16, 0, 100, false, 256, 1, 16},
        {PF_GRAY16, 0, 33, true, 66, 1, 16},    {PF_RGB48, 0, 10, false, 64, 3, 16},
        {PF_RGB48, 0, 11, true, 66, 3, 16},     {PF_MULTI8, 5, 10, false, 64, 5, 8},
        {PF_MULTI16, 5, 10, false, 128, 5, 16}, {PF_MULTI16, 7, 1, false, 64, 7, 16},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE("format " + std::to_string(r.format) + " width " + std::to_string(r.width) +
                     (r.packed ? " packed" : " padded"));
        auto c = vx_createImageContainer();
        const bool made = r.channels ? c->createMultichannel(r.format, r.channels, r.width, 3)
                                     : c->create(r.format, r.width, 3, r.packed);
        ASSERT_TRUE(made);
        uint8_t* data = nullptr;
        int32_t stride = 0;
        // lock returns the new lock count, 1 on the first lock.
        EXPECT_EQ(c->lock(data, stride), 1);
        c->unlock();
        EXPECT_EQ(stride, r.stride);
        // The buffer itself starts on a 64-byte boundary.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 64, 0u);
        EXPECT_EQ(c->getChannels(), r.reportedChannels);
        EXPECT_EQ(c->getBitsPerChannel(), r.bits);
        EXPECT_EQ(c->isPackedRows(), r.packed);
        // A new buffer is zeroed in its visible bytes.
        for (const auto& row : rowsOf(*c))
            EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](uint8_t b) { return b == 0; }));
    }
}

TEST(ImageContainer, HugeSizesFailCleanly)
{
    auto c = vx_createImageContainer();
    const std::string err = stderrOf(
        [&]
        {
            // A width of INT32_MAX RGB pixels cannot be allocated and is refused.
            EXPECT_FALSE(c->create(PF_RGB, std::numeric_limits<int32_t>::max(), 1, false));
            // 6 × 400 000 000 bytes a row wraps a 32-bit product into a small positive number.
            EXPECT_FALSE(c->create(PF_RGB48, 400000000, 4, false));
            // Here channels is 1 << 20 and width is 1 << 12, so one row of 16-bit samples needs 2
            // × 2^20 × 2^12 = 2^33 bytes, beyond 32 bits.
            EXPECT_FALSE(c->createMultichannel(PF_MULTI16, 1 << 20, 1 << 12, 1));
            EXPECT_FALSE(c->create(PF_GRAY, 200000, 200000, false)); // 40 GB in total
        });
    EXPECT_FALSE(c->isAllocated());
    // At least one of the failures prints this message, and the container stays unallocated after
    // all of them.
    EXPECT_NE(err.find("Cannot allocate image buffer\n"), std::string::npos);
    // Zero and negative channel counts are refused as well.
    EXPECT_FALSE(c->createMultichannel(PF_MULTI8, 0, 10, 10));
    EXPECT_FALSE(c->createMultichannel(PF_MULTI8, -3, 10, 10));
}

TEST(ImageContainer, CreateWithSameShapeReusesAndClearsTheBuffer)
{
    auto c = painted(PF_RGB, 40, 30);
    // The address of the first pixel, used to show that recreating with the same shape keeps the
    // buffer.
    const uint8_t* before = pixel(*c, 0, 0);
    // The crop is set first, so the checks below show that create clears it again.
    c->crop(10, 10);
    ASSERT_TRUE(c->create(PF_RGB, 40, 30, false));
    EXPECT_EQ(pixel(*c, 0, 0), before);
    EXPECT_EQ(c->getWidth(), 40);
    EXPECT_FALSE(c->isCropped());
    for (const auto& row : rowsOf(*c))
        EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](uint8_t b) { return b == 0; }));

    // Recreating the same size with packed rows succeeds and reports packed rows.
    ASSERT_TRUE(c->create(PF_RGB, 40, 30, true));
    EXPECT_TRUE(c->isPackedRows());
    EXPECT_EQ(rowsOf(*c)[29].size(), 120u);

    // Multichannel buffers are reused the same way and cleared as well.
    auto m = vx_createImageContainer();
    ASSERT_TRUE(m->createMultichannel(PF_MULTI8, 5, 9, 4));
    paint(*m, 3);
    ASSERT_TRUE(m->createMultichannel(PF_MULTI8, 5, 9, 4));
    for (const auto& row : rowsOf(*m))
        EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](uint8_t b) { return b == 0; }));
    // create with a multichannel format is refused with its own message; such formats need
    // createMultichannel.
    const std::string err = stderrOf([&] { EXPECT_FALSE(m->create(PF_MULTI8, 9, 4, false)); });
    EXPECT_EQ(err, "Trying to create multichannel container with wrong method\n");
}

TEST(ImageContainer, LockedContainerRefusesReshaping)
{
    auto source = painted(PF_RGB, 8, 8, 1);
    struct Row
    {
        const char* name;
        std::function<bool(imageContainer&)> action;
    };
    // Each operation here reshapes, reallocates or rewrites the buffer. While the container is
    // locked, each must print lockedMessage and fail, canConvert included. The free row returns
    // whether the buffer was really released.
    const Row rows[] = {
        {"create", [](imageContainer& c) { return c.create(PF_GRAY, 4, 4, false); }},
        {"createMultichannel",
         [](imageContainer& c) { return c.createMultichannel(PF_MULTI8, 2, 4, 4); }},
        {"clone", [&](imageContainer& c) { return c.clone(source.get(), false); }},
        {"cloneWithBorder", [&](imageContainer& c) { return c.cloneWithBorder(source.get(), 2); }},
        {"allocate", [](imageContainer& c) { return c.allocate(false); }},
        {"convertTo", [](imageContainer& c) { return c.convertTo(PF_BGR); }},
        {"flipVertical", [](imageContainer& c) { return c.flipVertical(); }},
        {"canConvert", [](imageContainer& c) { return c.canConvert(PF_RGB, PF_BGR); }},
        {"free",
         [](imageContainer& c)
         {
             c.free();
             return !c.isAllocated();
         }},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        auto c = painted(PF_RGB, 20, 10);
        // The bytes before the attempt, used to show that the refused action changed nothing.
        const auto before = rowsOf(*c);
        uint8_t* data = nullptr;
        int32_t stride = 0;
        ASSERT_EQ(c->lock(data, stride), 1);
        bool result = true;
        EXPECT_EQ(stderrOf([&] { result = r.action(*c); }), lockedMessage);
        EXPECT_FALSE(result);
        EXPECT_EQ(c->getType(), PF_RGB);
        EXPECT_EQ(pixel(*c, 0, 0), data);
        EXPECT_EQ(rowsOf(*c), before);
        // unlock returns the remaining lock count, here 0, after which the same action must
        // succeed.
        EXPECT_EQ(c->unlock(), 0);
        EXPECT_TRUE(r.action(*c));
    }
    auto c = vx_createImageContainer();
    // Unlocking at count 0 leaves the count at 0 rather than going negative.
    EXPECT_EQ(c->unlock(), 0);
    EXPECT_EQ(c->unlock(), 0);
    uint16_t* words = nullptr;
    int32_t stride = 0;
    // An empty container can still be locked: the count goes to 1, then 2, and one unlock brings
    // it back to 1. This uses the uint16_t pointer form of lock.
    EXPECT_EQ(c->lock(words, stride), 1);
    EXPECT_EQ(c->lock(words, stride), 2);
    EXPECT_EQ(c->unlock(), 1);
}

TEST(ImageContainer, CropUncropAndFullSize)
{
    auto c = painted(PF_GRAY, 256, 256);
    // Wider than the full width: refused with a message, and the width stays 256.
    EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(c->crop(300, 10)); }),
              "Cropping to larger than original width\n");
    EXPECT_EQ(c->getWidth(), 256);
    // The width 100 is kept even though the height 300 is refused. The test therefore expects
    // width 100, height 256 and a cropped container afterwards.
    EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(c->crop(100, 300)); }),
              "Cropping to larger than original height\n");
    EXPECT_EQ(c->getWidth(), 100);
    EXPECT_EQ(c->getHeight(), 256);
    EXPECT_TRUE(c->isCropped());
    EXPECT_EQ(c->getFullSize(), (ImageSize {256, 256}));
    // A negative width is refused and changes nothing.
    EXPECT_FALSE(c->crop(-1, 5));
    EXPECT_EQ(c->getWidth(), 100);
    ASSERT_TRUE(c->crop(100, 60));
    // uncrop restores the full 256 × 256 view, yet isCropped still reports true.
    c->uncrop();
    EXPECT_EQ(c->getWidth(), 256);
    EXPECT_EQ(c->getHeight(), 256);
    EXPECT_TRUE(c->isCropped());
}

TEST(ImageContainer, CloneCopiesVisiblePixelsAndFullSize)
{
    auto source = painted(PF_RGB48, 30, 20, 4);
    source->crop(25, 15);
    auto c = vx_createImageContainer();
    // Cloning a 30 × 20 container cropped to 25 × 15 copies only the visible pixels but keeps the
    // full size. The true argument yields packed rows.
    ASSERT_TRUE(c->clone(source.get(), true));
    EXPECT_EQ(c->getFullSize(), (ImageSize {30, 20}));
    EXPECT_EQ(c->getWidth(), 25);
    EXPECT_EQ(c->getHeight(), 15);
    EXPECT_TRUE(c->isPackedRows());
    EXPECT_EQ(rowsOf(*c), rowsOf(*source));
    // The source and the target are the same object here.
    EXPECT_TRUE(c->clone(c.get(), false)) << "cloning itself keeps the pixels";
    EXPECT_EQ(rowsOf(*c), rowsOf(*source));

    // Cloning null returns true, prints a message and leaves the container unallocated.
    EXPECT_EQ(stderrOf([&] { EXPECT_TRUE(c->clone(nullptr, false)); }),
              "Trying to clone empty container\n");
    EXPECT_FALSE(c->isAllocated());
}

TEST(ImageContainer, CroppedContainerStartsAtTheOffsetForEveryDepth)
{
    for (int32_t format : {PF_GRAY, PF_RGB, PF_ABGR, PF_GRAY16, PF_RGB48})
    {
        SCOPED_TRACE("format " + std::to_string(format));
        // The seed is the format code, so each format gets its own pattern.
        auto source = painted(format, 40, 30, format);
        vx_ptr<imageContainer> out;
        ASSERT_TRUE(source->createCroppedContainer(7, 5, 20, 12, out));
        ASSERT_EQ(out->getType(), format);
        ASSERT_EQ(out->getWidth(), 20);
        ASSERT_EQ(out->getHeight(), 12);
        const std::size_t bpp = std::size_t(source->bytesPerPixel());
        const auto all = rowsOf(*source);
        const auto part = rowsOf(*out);
        // Row y of the 20 × 12 crop is source row y + 5, pixels 7 to 26.
        for (int y = 0; y < 12; ++y)
            EXPECT_EQ(part[y], std::vector<uint8_t>(all[y + 5].begin() + 7 * bpp,
                                                    all[y + 5].begin() + 27 * bpp))
                << "row " << y;

        // copyDataTo from row 5 starts at row 5 for the same depths.
        std::vector<uint8_t> rows(3 * (40 * bpp + 8));
        // copyDataTo takes the first row, the row count, the width in pixels and the destination
        // stride. The stride is 8 bytes wider than a row, so each copied row is followed by a gap
        // that the comparison skips.
        ASSERT_TRUE(source->copyDataTo(rows.data(), 5, 3, 40, int32_t(40 * bpp + 8)));
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(std::vector<uint8_t>(rows.begin() + y * (40 * bpp + 8),
                                           rows.begin() + y * (40 * bpp + 8) + 40 * bpp),
                      all[5 + y]);
    }
}

TEST(ImageContainer, CroppedContainerRefusesBadRectangles)
{
    auto source = painted(PF_RGB, 256, 256);
    struct Row
    {
        int32_t x, y, w, h;
    };
    const int32_t big = std::numeric_limits<int32_t>::max();
    // Each rectangle breaks one bound: 250 + 10 passes 256, a negative x, a y equal to the height,
    // a zero width, x + w and y + h past INT32_MAX, and a width of 257.
    const Row bad[] = {{250, 0, 10, 10}, {-1, 0, 10, 10}, {0, 256, 1, 1}, {0, 0, 0, 5},
                       {1, 0, big, 1},   {0, 1, 1, big},  {0, 0, 257, 1}};
    for (const Row& r : bad)
    {
        SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) +
                     "x" + std::to_string(r.h));
        vx_ptr<imageContainer> out;
        EXPECT_EQ(
            stderrOf([&]
                     { EXPECT_FALSE(source->createCroppedContainer(r.x, r.y, r.w, r.h, out)); }),
            "Invalid parameters to createCroppedContainer\n");
        // A refused request leaves out empty.
        EXPECT_FALSE(out);
    }
    vx_ptr<imageContainer> whole;
    // The whole image is an allowed rectangle, and it is copied exactly.
    ASSERT_TRUE(source->createCroppedContainer(0, 0, 256, 256, whole));
    EXPECT_EQ(rowsOf(*whole), rowsOf(*source));

    auto empty = vx_createImageContainer();
    EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(empty->createCroppedContainer(0, 0, 1, 1, whole)); }),
              "Cannot create cropped container from unallocated container\n");
}

TEST(ImageContainer, CopyDataToRefusesOutOfRangeRequests)
{
    auto c = painted(PF_GRAY16, 10, 8);
    std::vector<uint8_t> buffer(1000);
    struct Row
    {
        uint8_t* dst;
        int32_t first, count, width;
    };
    // Refused here: a null destination; a width of 11 on a 10-wide image; rows 5 to 8 when only 0
    // to 7 exist; a negative first row or count; and a count whose end overflows. The stride 20 is
    // 10 pixels of 2 bytes.
    const Row bad[] = {
        {nullptr, 0, 1, 1},         {buffer.data(), 0, 1, 11},
        {buffer.data(), 5, 4, 10},  {buffer.data(), -1, 2, 10},
        {buffer.data(), 0, -1, 10}, {buffer.data(), 1, std::numeric_limits<int32_t>::max(), 10}};
    for (const Row& r : bad)
        EXPECT_EQ(
            stderrOf([&] { EXPECT_FALSE(c->copyDataTo(r.dst, r.first, r.count, r.width, 20)); }),
            "Bad copyDataTo\n")
            << r.first << " " << r.count << " " << r.width;
    // Rows 4 to 7 end exactly at the last row and are accepted.
    EXPECT_TRUE(c->copyDataTo(buffer.data(), 4, 4, 10, 20));

    // Multichannel pixels are copied, not skipped.
    auto m = vx_createImageContainer();
    // 3 channels of 16 bits over 4 pixels make 24 bytes a row, the destination stride used below.
    ASSERT_TRUE(m->createMultichannel(PF_MULTI16, 3, 4, 2));
    paint(*m, 2);
    std::vector<uint8_t> out(2 * 24);
    ASSERT_TRUE(m->copyDataTo(out.data(), 0, 2, 4, 24));
    const auto rows = rowsOf(*m);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 24), rows[0]);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 24, out.end()), rows[1]);
}

TEST(ImageContainer, FillSetsEverySampleUnscaled)
{
    auto c = painted(PF_GRAY16, 9, 5);
    // The value is stored as is: a 16-bit sample filled with 255 holds 255, not 65535.
    c->fill(255);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(sample16(*c, x, y, 0), 255);
    auto rgb = painted(PF_RGBA, 9, 5);
    // Every byte of an RGBA pixel, alpha included, is set to 17.
    rgb->fill(17);
    for (const auto& row : rowsOf(*rgb))
        EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](uint8_t b) { return b == 17; }));
}

TEST(ImageContainer, FlipVerticalReversesVisibleRows)
{
    for (int32_t format : {PF_GRAY, PF_RGB, PF_RGBA, PF_GRAY16, PF_RGB48})
    {
        SCOPED_TRACE("format " + std::to_string(format));
        auto c = painted(format, 13, 7, 2);
        auto rows = rowsOf(*c);
        ASSERT_TRUE(c->flipVertical());
        std::reverse(rows.begin(), rows.end());
        EXPECT_EQ(rowsOf(*c), rows);
    }
    auto empty = vx_createImageContainer();
    // An unallocated container cannot be flipped.
    EXPECT_FALSE(empty->flipVertical());
}

namespace
{
uint8_t scaled(uint16_t v)
{
    // Rounds to the nearest 8-bit level, halves away from zero. 65535 gives 255, and 32768 gives
    // 127.502, so 128.
    return static_cast<uint8_t>(std::lround(v * 255.0 / 65535.0));
}

// What one pixel of `from` becomes in `to`, computed from the format table.
std::vector<uint8_t> expectedPixel(int32_t from, const uint8_t* p, int32_t to)
{
    std::vector<uint8_t> rgb; // red, green, blue (and alpha when the source has one)
    // Gray sources repeat one value in all three colours, and 16-bit sources are scaled to 8 bits
    // first. The second switch then lays the colours out in the target's order, adding alpha 255
    // where the target has an alpha byte.
    switch (from)
    {
    case PF_RGB:
        rgb = {p[0], p[1], p[2]};
        break;
    case PF_BGR:
        rgb = {p[2], p[1], p[0]};
        break;
    case PF_RGBA:
        rgb = {p[0], p[1], p[2]};
        break;
    case PF_GRAY:
        rgb = {p[0], p[0], p[0]};
        break;
    case PF_GRAY16:
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        if (to == PF_GRAY)
            return {scaled(v)};
        rgb = {scaled(v), scaled(v), scaled(v)};
        break;
    }
    case PF_RGB48:
    {
        uint16_t v[3];
        std::memcpy(v, p, 6);
        rgb = {scaled(v[0]), scaled(v[1]), scaled(v[2])};
        break;
    }
    }
    switch (to)
    {
    case PF_RGB:
        return rgb;
    case PF_BGR:
        return {rgb[2], rgb[1], rgb[0]};
    case PF_RGBA:
        return {rgb[0], rgb[1], rgb[2], 255};
    case PF_ABGR:
        return {255, rgb[2], rgb[1], rgb[0]};
    }
    // A target outside both switches gives an empty pixel.
    return {};
}

struct Pair
{
    int32_t from, to;
};
// The only pairs, besides a format to itself, that the container converts. Both the canConvert and
// the convertTo tests are driven by this table.
const Pair convertible[] = {{PF_BGR, PF_RGB},     {PF_RGB, PF_BGR},    {PF_RGBA, PF_RGB},
                            {PF_RGB, PF_RGBA},    {PF_BGR, PF_ABGR},   {PF_GRAY, PF_BGR},
                            {PF_GRAY, PF_RGB},    {PF_GRAY16, PF_BGR}, {PF_GRAY16, PF_RGB},
                            {PF_GRAY16, PF_GRAY}, {PF_RGB48, PF_BGR},  {PF_RGB48, PF_RGB}};

void expectConverted(imageContainer& source, const std::vector<std::vector<uint8_t>>& before,
                     int32_t from, imageContainer& result, int32_t to)
{
    ASSERT_EQ(result.getType(), to);
    ASSERT_EQ(result.getWidth(), source.getWidth());
    // Source pixels come from the rows saved before conversion, at the source format's pixel size,
    // because convertTo rewrites the container in place.
    const std::size_t inBpp = std::size_t(formatBytesPerPixel(from));
    for (int y = 0; y < result.getHeight(); ++y)
        for (int x = 0; x < result.getWidth(); ++x)
        {
            const auto want = expectedPixel(from, before[y].data() + x * inBpp, to);
            const uint8_t* got = pixel(result, x, y);
            // Only as many bytes as the reference pixel holds are compared, so row padding never
            // enters the comparison.
            ASSERT_EQ(std::vector<uint8_t>(got, got + want.size()), want)
                << "pixel " << x << "," << y;
        }
}
} // namespace

TEST(ImageContainer, CanConvertAnswersExactlyTheConvertiblePairs)
{
    auto c = vx_createImageContainer();
    // Every pair of codes from -1 to 14, whether they are formats or not.
    for (int32_t from = -1; from <= 14; ++from)
        for (int32_t to = -1; to <= 14; ++to)
        {
            const bool listed = std::any_of(std::begin(convertible), std::end(convertible),
                                            [&](Pair p) { return p.from == from && p.to == to; });
            // Identical codes always count as convertible, even codes that are not formats.
            EXPECT_EQ(c->canConvert(from, to), listed || from == to) << from << " -> " << to;
        }
}

TEST(ImageContainer, ConvertToMatchesTheFormatTable)
{
    for (const Pair& p : convertible)
    {
        SCOPED_TRACE(std::to_string(p.from) + " -> " + std::to_string(p.to));
        for (bool packed : {false, true})
        {
            auto c = vx_createImageContainer();
            // Width 19 leaves padding at the end of each padded row.
            ASSERT_TRUE(c->create(p.from, 19, 6, packed));
            paint(*c, p.from);
            const auto before = rowsOf(*c);
            auto reference = vx_createImageContainer();
            // An untouched copy of the pixels, used as the source for createConverted.
            ASSERT_TRUE(reference->clone(c.get(), false));

            ASSERT_TRUE(c->convertTo(p.to));
            // Conversion keeps the row packing.
            EXPECT_EQ(c->isPackedRows(), packed);
            expectConverted(*reference, before, p.from, *c, p.to);

            auto made = vx_createImageContainer();
            ASSERT_TRUE(made->createConverted(p.to, reference.get()));
            expectConverted(*reference, before, p.from, *made, p.to);
            // createConverted must leave the source's lock count at zero.
            EXPECT_EQ(reference->getLockCount(), 0);
        }
    }
}

TEST(ImageContainer, ConversionRoundTripsAndRefusals)
{
    auto c = painted(PF_BGR, 11, 4);
    const auto start = rowsOf(*c);
    ASSERT_TRUE(c->convertTo(PF_RGB));
    ASSERT_TRUE(c->convertTo(PF_BGR));
    EXPECT_EQ(rowsOf(*c), start);

    auto d = painted(PF_RGB, 11, 4);
    const auto rgb = rowsOf(*d);
    // Adding alpha gives 255 in every pixel, and dropping it again returns the original bytes.
    ASSERT_TRUE(d->convertTo(PF_RGBA));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 11; ++x)
            ASSERT_EQ(pixel(*d, x, y)[3], 255);
    ASSERT_TRUE(d->convertTo(PF_RGB));
    EXPECT_EQ(rowsOf(*d), rgb);

    // A cropped container converts its hidden part too, so uncrop shows consistent pixels.
    auto e = painted(PF_GRAY16, 8, 8);
    e->crop(4, 4);
    ASSERT_TRUE(e->convertTo(PF_GRAY));
    e->uncrop();
    // The hidden pixel 7,7 holds the scaled pattern. The pinned samples at 1,0 and 0,0 show 65535
    // and 0 becoming 255 and 0.
    EXPECT_EQ(pixel(*e, 7, 7)[0], scaled(sampleAt(7, 7, 0)));
    EXPECT_EQ(pixel(*e, 1, 0)[0], 255);
    EXPECT_EQ(pixel(*e, 0, 0)[0], 0);

    // Pairs missing from the table: alpha sources to other orders, colour to gray, YCbCr, to no
    // format, and 8 bits to 16 bits.
    const Pair refused[] = {{PF_ABGR, PF_RGB},  {PF_RGBA, PF_BGR}, {PF_RGB, PF_GRAY},
                            {PF_YCBCR, PF_RGB}, {PF_RGB, PF_NONE}, {PF_GRAY, PF_GRAY16}};
    for (const Pair& p : refused)
    {
        SCOPED_TRACE(std::to_string(p.from) + " -> " + std::to_string(p.to));
        auto f = painted(p.from, 5, 3);
        const auto bytes = rowsOf(*f);
        EXPECT_FALSE(f->convertTo(p.to));
        EXPECT_EQ(f->getType(), p.from);
        // A refused conversion keeps the format and the bytes.
        EXPECT_EQ(rowsOf(*f), bytes);
        auto g = painted(PF_GRAY, 2, 2);
        // createConverted refuses the same pairs and leaves its target untouched.
        EXPECT_FALSE(g->createConverted(p.to, f.get()));
        EXPECT_EQ(g->getType(), PF_GRAY) << "a refused pair leaves the target as it was";
    }
    auto none = vx_createImageContainer();
    // Converting an empty container fails.
    EXPECT_FALSE(none->convertTo(PF_RGB));
}

TEST(ImageContainer, CopyRegionFromChecksFormatsAndBounds)
{
    auto source = painted(PF_RGB48, 20, 10, 1);
    auto target = painted(PF_RGB48, 16, 16, 2);
    auto before = rowsOf(*target);
    // The arguments are the source, the source x and y, the target x and y, then the width and
    // height. Here an 8 × 4 block from source 3,2 lands at target 5,6.
    ASSERT_TRUE(target->copyRegionFrom(source.get(), 3, 2, 5, 6, 8, 4));
    const auto from = rowsOf(*source);
    const auto after = rowsOf(*target);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            // Inside the block, the target pixel must equal the source pixel offset by (3 − 5, 2 −
            // 6); outside it, the target keeps its own bytes. An RGB48 pixel is 6 bytes.
            const bool inside = x >= 5 && x < 13 && y >= 6 && y < 10;
            const auto& want = inside ? from[y - 6 + 2] : before[y];
            const int wx = inside ? x - 5 + 3 : x;
            ASSERT_TRUE(std::equal(after[y].begin() + x * 6, after[y].begin() + x * 6 + 6,
                                   want.begin() + wx * 6))
                << x << "," << y;
        }
    EXPECT_EQ(source->getLockCount(), 0);
    EXPECT_EQ(target->getLockCount(), 0);

    auto gray = painted(PF_GRAY16, 20, 10);
    const int32_t big = std::numeric_limits<int32_t>::max();
    // A source of another format and a null source are refused.
    EXPECT_FALSE(target->copyRegionFrom(gray.get(), 0, 0, 0, 0, 1, 1));
    EXPECT_FALSE(target->copyRegionFrom(nullptr, 0, 0, 0, 0, 1, 1));
    // Each of the next four reaches past one edge: 13 + 8 > 20 in the source, 7 + 4 > 10, 9 + 8 >
    // 16 in the target, and 13 + 4 > 16. Then come a negative origin and a width whose sum
    // overflows.
    EXPECT_FALSE(target->copyRegionFrom(source.get(), 13, 0, 0, 0, 8, 1));
    EXPECT_FALSE(target->copyRegionFrom(source.get(), 0, 7, 0, 0, 1, 4));
    EXPECT_FALSE(target->copyRegionFrom(source.get(), 0, 0, 9, 0, 8, 1));
    EXPECT_FALSE(target->copyRegionFrom(source.get(), 0, 0, 0, 13, 1, 4));
    EXPECT_FALSE(target->copyRegionFrom(source.get(), -1, 0, 0, 0, 1, 1));
    EXPECT_FALSE(target->copyRegionFrom(source.get(), 1, 0, 0, 0, big, 1));
}

TEST(ImageContainer, CloneWithBorderReplicatesEdges)
{
    for (int32_t format : {PF_RGB, PF_GRAY, PF_GRAY16, PF_RGB48})
    {
        SCOPED_TRACE("format " + std::to_string(format));
        auto source = painted(format, 7, 6, 5);
        // The 7 × 6 source is cropped to 5 × 3, so the border is added around the visible part.
        source->crop(5, 3);
        auto c = vx_createImageContainer();
        ASSERT_TRUE(c->cloneWithBorder(source.get(), 4));
        // A border of 4 adds 8 to each dimension: the full size 7 × 6 becomes 15 × 14, and the
        // visible 5 × 3 becomes 13 × 11.
        EXPECT_EQ(c->getFullSize(), (ImageSize {15, 14}));
        ASSERT_EQ(c->getWidth(), 13);
        ASSERT_EQ(c->getHeight(), 11);
        EXPECT_EQ(source->getLockCount(), 0);
        const int bpp = source->bytesPerPixel();
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 13; ++x)
            {
                // Each border pixel copies the nearest edge pixel. Clamping x − 4 into 0..4 and y
                // − 4 into 0..2 maps 0,0 to the source's 0,0 and 12,10 to 4,2.
                const int sx = std::clamp(x - 4, 0, 4);
                const int sy = std::clamp(y - 4, 0, 2);
                ASSERT_EQ(std::memcmp(pixel(*c, x, y), pixel(*source, sx, sy), bpp), 0)
                    << x << "," << y;
            }
    }
    auto abgr = painted(PF_ABGR, 4, 4);
    auto c = painted(PF_GRAY, 4, 4);
    // An ABGR source is refused, and the target is left unallocated.
    EXPECT_FALSE(c->cloneWithBorder(abgr.get(), 4));
    EXPECT_FALSE(c->isAllocated());
    // A null source returns true and prints the same message as clone.
    EXPECT_EQ(stderrOf([&] { EXPECT_TRUE(c->cloneWithBorder(nullptr, 4)); }),
              "Trying to clone empty container\n");
}

namespace
{
uint8_t jfif(double v)
{
    // Rounds to the nearest integer and clamps to 0..255.
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Reference JFIF conversion of one pixel.
std::array<uint8_t, 3> jfifRgb(double y, double cb, double cr)
{
    // The standard JFIF YCbCr-to-RGB equations, with chroma centred on 128.
    return {jfif(y + 1.402 * (cr - 128)), jfif(y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128)),
            jfif(y + 1.772 * (cb - 128))};
}

// Linear interpolation of a column of n samples at full-size row y of h (centres aligned).
double linearAt(const std::function<uint8_t(int)>& sample, int n, int h, int y)
{
    // Sample centres are aligned. For n = 12 and h = 23, row 10 maps to 10.5 × 12 / 23 − 0.5 ≈
    // 4.98, blending samples 4 and 5. Row 0 maps to −0.24 and clamps to sample 0.
    const double pos = std::clamp((y + 0.5) * n / h - 0.5, 0.0, double(n - 1));
    const int i = std::min(int(pos), n - 1);
    const int j = std::min(i + 1, n - 1);
    return sample(i) + (sample(j) - sample(i)) * (pos - i);
}
} // namespace

TEST(ImageContainer, CreateFromPlanesMatchesJfifForEverySubsampling)
{
    const int w = 37, h = 23;
    for (int32_t s : {1, 2, 3, 4})
    {
        SCOPED_TRACE("subsampling " + std::to_string(s));
        // Codes 2 and 4 halve the chroma width and codes 3 and 4 halve its height, rounding up: 37
        // gives 19 and 23 gives 12.
        const int cw = (s == 2 || s == 4) ? (w + 1) / 2 : w;
        const int ch = (s == 3 || s == 4) ? (h + 1) / 2 : h;
        auto y = painted(PF_Y, w, h, 1);
        auto cb = painted(PF_CB, cw, ch, 2);
        auto cr = painted(PF_CR, cw, ch, 3);
        // Y is cropped, so the result takes its visible size from Y while keeping the full 37 × 23
        // size. The loop below checks the hidden part too.
        y->crop(33, 20);
        auto rgb = vx_createImageContainer();
        ASSERT_TRUE(rgb->createFromPlanes(y.get(), cb.get(), cr.get(), s));
        EXPECT_EQ(rgb->getType(), PF_RGB);
        EXPECT_EQ(rgb->getWidth(), 33);
        EXPECT_EQ(rgb->getHeight(), 20);
        EXPECT_EQ(rgb->getFullSize(), (ImageSize {w, h}));
        for (int yy = 0; yy < h; ++yy)
            for (int x = 0; x < w; ++x)
            {
                // Chroma candidates: the sample itself, or for the linear resize of 3 the two
                // 8-bit levels around the exact value (the resize is exact to within one level).
                std::vector<double> bs, rs;
                if (s == 3)
                {
                    const double lb =
                        linearAt([&](int i) { return pixel(*cb, x, i)[0]; }, ch, h, yy);
                    const double lr =
                        linearAt([&](int i) { return pixel(*cr, x, i)[0]; }, ch, h, yy);
                    bs = {std::floor(lb), std::ceil(lb)};
                    rs = {std::floor(lr), std::ceil(lr)};
                }
                else
                {
                    // Halved planes are sampled at x / 2 and y / 2, so each chroma sample covers
                    // two pixels in that direction.
                    const int cx = cw == w ? x : x / 2;
                    const int cy = ch == h ? yy : yy / 2;
                    bs = {double(pixel(*cb, cx, cy)[0])};
                    rs = {double(pixel(*cr, cx, cy)[0])};
                }
                const uint8_t* got = pixel(*rgb, x, yy);
                bool matched = false;
                for (double b : bs)
                    for (double r : rs)
                    {
                        const auto want = jfifRgb(pixel(*y, x, yy)[0], b, r);
                        // A pixel passes if any candidate pair matches every channel within one
                        // level.
                        matched = matched || (std::abs(got[0] - want[0]) <= 1 &&
                                              std::abs(got[1] - want[1]) <= 1 &&
                                              std::abs(got[2] - want[2]) <= 1);
                    }
                ASSERT_TRUE(matched) << "pixel " << x << "," << yy;
            }
    }
}

TEST(ImageContainer, CreateFromPlanesRefusesPlanesThatDoNotFit)
{
    auto y = painted(PF_Y, 16, 16);
    // For code 4, a 16 × 16 Y plane needs 8 × 8 chroma, so a plane 7 wide is too small.
    auto small = painted(PF_CB, 7, 8);
    auto half = painted(PF_CR, 8, 8);
    auto rgb = painted(PF_RGB, 2, 2);
    EXPECT_FALSE(rgb->createFromPlanes(y.get(), small.get(), half.get(), 4));
    // Also refused: half-size planes with code 1, which needs full-size chroma; the unknown code
    // 5; a null plane; and a Y plane that is RGB.
    EXPECT_FALSE(rgb->createFromPlanes(y.get(), half.get(), half.get(), 1));
    EXPECT_FALSE(rgb->createFromPlanes(y.get(), half.get(), half.get(), 5));
    EXPECT_FALSE(rgb->createFromPlanes(y.get(), nullptr, half.get(), 4));
    auto colour = painted(PF_RGB, 16, 16);
    EXPECT_FALSE(rgb->createFromPlanes(colour.get(), half.get(), half.get(), 4));
    EXPECT_EQ(rgb->getWidth(), 2) << "refusals leave the container as it was";
    // The same planes with code 4 succeed.
    EXPECT_TRUE(rgb->createFromPlanes(y.get(), half.get(), half.get(), 4));
}

TEST(ImageContainer, ResizeFromTakesTheRectangleWithEachInterpolation)
{
    // Nearest by exactly 2 repeats pixels; a scale of 1 copies the rectangle.
    auto source = painted(PF_RGB48, 12, 9, 6);
    auto c = vx_createImageContainer();
    // The arguments are the source, the rectangle's x, y, width and height, the output width and
    // height, then the interpolation code. Here the 5 × 4 block at 3,2 becomes 10 × 8.
    ASSERT_TRUE(c->resizeFrom(source.get(), 3, 2, 5, 4, 10, 8, 1));
    EXPECT_EQ(c->getType(), PF_RGB48);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(std::memcmp(pixel(*c, x, y), pixel(*source, 3 + x / 2, 2 + y / 2), 6), 0);
    EXPECT_EQ(source->getLockCount(), 0);

    // Each accepted interpolation code must also reproduce a uniform 90 exactly when reducing 30 ×
    // 20 to 13 × 7.
    for (int32_t interpolation : {1, 2, 4, 8})
    {
        SCOPED_TRACE("interpolation " + std::to_string(interpolation));
        auto gray = painted(PF_GRAY, 30, 20);
        ASSERT_TRUE(c->resizeFrom(gray.get(), 4, 3, 7, 5, 7, 5, interpolation));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(pixel(*c, x, y)[0], pixel(*gray, 4 + x, 3 + y)[0]);
        gray->fill(90);
        ASSERT_TRUE(c->resizeFrom(gray.get(), 0, 0, 30, 20, 13, 7, interpolation));
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ(pixel(*c, x, y)[0], 90);
    }

    auto rgba = painted(PF_RGBA, 8, 8);
    // Refused: an RGBA source, interpolation code 3, a rectangle past the right edge (8 + 5 > 12),
    // a negative y, and the container resizing from itself.
    EXPECT_FALSE(c->resizeFrom(rgba.get(), 0, 0, 8, 8, 4, 4, 2));
    EXPECT_FALSE(c->resizeFrom(source.get(), 0, 0, 12, 9, 4, 4, 3));
    EXPECT_FALSE(c->resizeFrom(source.get(), 8, 0, 5, 9, 4, 4, 2));
    EXPECT_FALSE(c->resizeFrom(source.get(), 0, -1, 5, 5, 4, 4, 2));
    EXPECT_FALSE(c->resizeFrom(c.get(), 0, 0, 1, 1, 4, 4, 2));
    // A rectangle past the visible area but inside the buffer (a stretched edge tile) is read.
    source->crop(6, 6);
    // With the 6 × 6 crop, this rectangle spans x 4 to 12 and y 4 to 9, reaching exactly the 12 ×
    // 9 buffer's edges.
    EXPECT_TRUE(c->resizeFrom(source.get(), 4, 4, 8, 5, 4, 4, 2));
}
