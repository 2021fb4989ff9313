/*
 * Writes an image directory: entries collected by addEntry are sorted by tag and written as a
 * table, with out-of-line values appended at the end of the file. The first writeDirectory with
 * offset 0 appends the table and keeps that position, so later calls rewrite it in place.
 * reservedSize tells the writer what space is still to come.
 */
#include "tiff/vx_svs_ifdDir.h"

#include "tiff/vx_svs_stream.h"

#include <algorithm>
#include <cstdio>
#include <limits>

vx_svs_ifdItem& vx_svs_ifdDir::emptyWriteEntry()
{
    static vx_svs_ifdItem empty;
    return empty;
}

bool vx_svs_ifdDir::addEntry(vx_svs_ifdItem entry)
{
    if (!entry.isValid())
    {
        std::fputs("Trying to add invalid item to directory\n", stderr);
        return false;
    }
    // Only entries added for writing are searched; the first one added stays.
    if (findEntry(entry.getTag()).isValid())
    {
        std::fputs("Trying to add duplicate item to directory\n", stderr);
        return false;
    }
    entriesToWrite.push_back(std::move(entry));
    return true;
}

vx_svs_ifdItem& vx_svs_ifdDir::findEntry(uint16_t tag)
{
    for (auto& entry : entriesToWrite)
        if (entry.getTag() == tag)
            return entry;
    return emptyWriteEntry();
}

uint64_t vx_svs_ifdDir::reservedSize() const
{
    // Example: 10 entries with no offset reserve 20 × 10 + 16 = 216 bytes; each unplaced value
    // over 4 bytes adds its size.
    uint64_t size = offset == 0 ? 20 * uint64_t {entriesToWrite.size()} + 16 : 0;
    for (const auto& entry : entriesToWrite)
        if (entry.getDataOffset() == 0 && entry.valueSize() > 4)
            size += entry.valueSize();
    return size;
}

bool vx_svs_ifdDir::writeWithData(vx_svs_stream& stream)
{
    if (stream.seekEnd() < 0)
        return false;
    for (auto& entry : entriesToWrite)
    {
        entry.setBigTiff(bigTiff);
        if (!entry.writeData(stream))
            return false;
    }
    return writeDirectory(stream);
}

bool vx_svs_ifdDir::writeDirectory(vx_svs_stream& stream)
{
    const uint64_t count = entriesToWrite.size();
    if (count == 0 || (!bigTiff && count > std::numeric_limits<uint16_t>::max()))
        return false;
    // Ascending tag order is what TIFF asks; ties keep their insertion order.
    std::stable_sort(entriesToWrite.begin(), entriesToWrite.end(),
                     [](const vx_svs_ifdItem& a, const vx_svs_ifdItem& b)
                     { return a.getTag() < b.getTag(); });
    if (offset != 0)
    {
        if (!stream.seek(offset))
            return false;
    }
    else
    {
        const int64_t end = stream.seekEnd();
        // An end of 0 would put the table at offset 0, which means no directory.
        if (end <= 0)
            return false;
        offset = static_cast<uint64_t>(end);
    }
    if (bigTiff)
    {
        if (!stream.writeUInt64(count))
            return false;
    }
    else if (offset > std::numeric_limits<uint32_t>::max() ||
             nextOffset > std::numeric_limits<uint32_t>::max() ||
             !stream.writeUInt16(static_cast<uint16_t>(count)))
        return false;
    for (auto& entry : entriesToWrite)
    {
        entry.setBigTiff(bigTiff);
        if (!entry.writeEntry(stream))
            return false;
    }
    // Both forms take 20 bytes per entry plus 16, so either can later be rewritten in place.
    if (bigTiff)
        return stream.seek(offset + 8 + 20 * count) && stream.writeUInt64(nextOffset);
    // Example: count 3 gives 2 + 36 + 4 bytes plus 34 zeros, 76 = 20 × 3 + 16.
    return stream.seek(offset + 2 + 12 * count) &&
           stream.writeUInt32(static_cast<uint32_t>(nextOffset)) &&
           stream.writeZeros(8 * count + 10);
}
