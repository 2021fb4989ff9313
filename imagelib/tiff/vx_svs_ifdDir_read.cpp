/*
 * Finds and adds a directory's entries and derives compression and pixel format from them.
 * findEntry returns a shared empty entry on a miss, so callers test isValid instead of null.
 * addEntry keeps tags unique with a cheap check for ascending order and a bitmap built only when a
 * tag arrives out of order.
 */
#include "tiff/vx_svs_ifdDir_read.h"

#include "core/vx_image_container_format.h"
#include "tiff/vx_svs_stream_read.h"
#include "tiff/vx_tiff_tags.h"

#include <cstdio>

namespace
{
// Bits per sample when every sample has the same depth, else 0.
int32_t commonBits(const vx_svs_ifdItem_read& bits)
{
    // Example: {8, 8, 8} gives 8; {8, 8, 16} or no values give 0, which derivePixelFormat turns
    // into PF_NONE.
    int32_t first = 0;
    if (bits.getCount() < 1 || !bits.getInt32At(first, 0))
        return 0;
    for (int32_t i = 1; i < bits.getCount(); ++i)
    {
        int32_t other = 0;
        if (!bits.getInt32At(other, i) || other != first)
            return 0;
    }
    return first;
}
} // namespace

vx_svs_ifdItem_read& vx_svs_ifdDir_read::emptyEntry()
{
    static vx_svs_ifdItem_read empty;
    return empty;
}

vx_svs_ifdItem_read& vx_svs_ifdDir_read::findEntry(uint16_t tag)
{
    for (auto& entry : entries)
        if (entry.getTag() == tag)
            return entry;
    return emptyEntry();
}

const vx_svs_ifdItem_read& vx_svs_ifdDir_read::findEntry(uint16_t tag) const
{
    return const_cast<vx_svs_ifdDir_read*>(this)->findEntry(tag);
}

bool vx_svs_ifdDir_read::addEntry(vx_svs_ifdItem_read entry)
{
    if (!entry.isValid())
    {
        std::fputs("Trying to add invalid item to directory\n", stderr);
        return false;
    }
    const uint16_t tag = entry.getTag();
    if (!entries.empty() && tag <= highestTag)
    {
        if (tagsSeen.empty())
        {
            // 1024 words of 64 bits cover every tag. Example: after 256, 257 and 259, tag 258
            // builds the bitmap and finds bit 2 of word 4 clear, so it is accepted.
            tagsSeen.assign(65536 / 64, 0);
            for (const auto& e : entries)
                tagsSeen[e.getTag() / 64] |= uint64_t {1} << (e.getTag() % 64);
        }
        if (tagsSeen[tag / 64] & (uint64_t {1} << (tag % 64)))
        {
            std::fputs("Trying to add duplicate item to directory\n", stderr);
            return false;
        }
    }
    // Once built, the bitmap records every later tag, ascending ones too, or a later duplicate
    // would pass.
    if (!tagsSeen.empty())
        tagsSeen[tag / 64] |= uint64_t {1} << (tag % 64);
    if (tag > highestTag)
        highestTag = tag;
    entries.push_back(std::move(entry));
    return true;
}

void vx_svs_ifdDir_read::readCompression()
{
    compression = VX_COMPRESSION_NONE;
    const auto& entry = findEntry(VX_TAG_COMPRESSION);
    if (!entry.isValid())
        return;
    int32_t value = 0;
    if (!entry.getInt32(value))
        compression = 0;
    else
        compression = value == VX_COMPRESSION_APERIO_J2K_RGB ? VX_COMPRESSION_APERIO_J2K : value;
}

int32_t vx_svs_ifdDir_read::derivePixelFormat(vx_svs_stream_read& reader)
{
    if (entries.empty() || !reader.getStream())
        return -1;
    auto& samplesEntry = findEntry(VX_TAG_SAMPLES_PER_PIXEL);
    auto& bitsEntry = findEntry(VX_TAG_BITS_PER_SAMPLE);
    // Out-of-line values may still be pending, so they are loaded before commonBits and getInt32
    // read them.
    samplesEntry.loadValues(reader);
    bitsEntry.loadValues(reader);

    int32_t photometric = VX_PHOTOMETRIC_RGB;
    const auto& photometricEntry = findEntry(VX_TAG_PHOTOMETRIC);
    if (photometricEntry.isValid() && !photometricEntry.getInt32(photometric))
        return -1;
    // YCbCr is reported whatever the samples and bit depth.
    if (photometric == VX_PHOTOMETRIC_YCBCR)
        return PF_YCBCR;

    // SamplesPerPixel defaults to 1 in TIFF; BitsPerSample has no useful default (1 bit).
    int32_t samples = 1;
    if (samplesEntry.isValid() && !samplesEntry.getInt32(samples))
        return -1;
    const int32_t bits = commonBits(bitsEntry);
    // A matching layout with an unsupported depth gives PF_NONE; any other layout gives -1.
    if (photometric == VX_PHOTOMETRIC_MINISBLACK && samples == 1)
        return bits == 8 ? PF_GRAY : bits == 16 ? PF_GRAY16 : PF_NONE;
    if (photometric == VX_PHOTOMETRIC_RGB && samples == 3)
        return bits == 8 ? PF_RGB : bits == 16 ? PF_RGB48 : PF_NONE;
    return -1;
}
