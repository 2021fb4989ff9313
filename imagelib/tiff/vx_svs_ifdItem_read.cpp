/*
 * Reads one directory entry from a TIFF stream and gives typed access to its values. readEntry
 * reads tag, type and count and reads values that fit the entry at once; for larger ones it
 * records their offset and a pending count, and loadValues reads those later without moving the
 * caller's position. readValues checks bounds and converts to host order through the reader, and
 * the getters read elements by index with type and range checks.
 */
#include "tiff/vx_svs_ifdItem_read.h"

#include "tiff/vx_svs_stream_read.h"
#include "tiff/vx_tiff_types.h"

#include <cstring>
#include <limits>

namespace
{
// Bytes of an entry's value field: values up to this size are stored in the entry itself.
uint64_t fieldSize(bool bigTiff)
{
    return bigTiff ? 8 : 4;
}

template <class T> T load(const uint8_t* bytes)
{
    T v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

template <class T> void store(uint8_t* bytes, T v)
{
    std::memcpy(bytes, &v, sizeof v);
}
} // namespace

bool vx_svs_ifdItem_read::readEntry(vx_svs_stream_read& reader)
{
    const bool big = bigTiff;
    // Resets all fields to a fresh entry of the same form, so nothing from an earlier read
    // survives.
    vx_svs_ifdItem_read::operator=(vx_svs_ifdItem_read(big));

    const size_t entrySize = big ? 20 : 12;
    // The raw bytes are copied with the position restored, so the fields below are read again from
    // the entry's start.
    if (!reader.pushPosition())
        return false;
    const bool rawRead = reader.readBytes(std::span<uint8_t>(rawEntry.data(), entrySize));
    if (!reader.popPosition() || !rawRead)
        return false;

    uint16_t tagRead = 0, typeRead = 0;
    if (!reader.readUInt16(tagRead) || !reader.readUInt16(typeRead))
        return false;
    tag = tagRead;
    elementSize = vx_tiffTypeSize(typeRead);
    // An unknown type has element size 0, so its field counts as 0 bytes of inline values and is
    // skipped.
    type = elementSize != 0 ? static_cast<int16_t>(typeRead) : int16_t {VX_TIFF_NOTYPE};

    uint64_t countRead = 0;
    if (big)
    {
        if (!reader.readUInt64(countRead))
            return false;
    }
    else
    {
        uint32_t count32 = 0;
        if (!reader.readUInt32(count32))
            return false;
        countRead = count32;
    }
    // Counts are held as 32-bit signed numbers; a larger one cannot describe a real value.
    if (countRead > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        return false;
    count = static_cast<int32_t>(countRead);

    // Example: classic SHORT count 3 is 6 bytes, over the 4-byte field, so only its offset is
    // kept; count 2 is read now.
    if (countRead * static_cast<uint64_t>(elementSize) > fieldSize(big))
    {
        if (big)
        {
            if (!reader.readUInt64(valueOffset))
                return false;
        }
        else
        {
            uint32_t offset32 = 0;
            if (!reader.readUInt32(offset32))
                return false;
            valueOffset = offset32;
        }
        pendingCount = count;
        return true;
    }
    // valueOffset is 0 after the reset, so inline values come from the current position, the
    // entry's value field.
    return readValues(reader, count);
}

bool vx_svs_ifdItem_read::readValues(vx_svs_stream_read& reader, int32_t n)
{
    if (n < 0)
        return false;
    const uint64_t bytes = static_cast<uint64_t>(n) * static_cast<uint64_t>(elementSize);
    const bool outOfLine = bytes > fieldSize(bigTiff);
    if (outOfLine)
    {
        // Offset 0 is the file header, never values; and the values must lie inside the file
        // before anything is allocated for them.
        const int64_t size = reader.streamSize();
        // Written as bytes > size - valueOffset so the check cannot overflow.
        if (valueOffset == 0 || size < 0 || valueOffset > static_cast<uint64_t>(size) ||
            bytes > static_cast<uint64_t>(size) - valueOffset)
            return false;
    }
    if (valueOffset != 0 && !reader.seek(valueOffset))
        return false;

    uint8_t* dst = inlineValue.data();
    try
    {
        // When the bytes are larger than the inline field they go to the vector; otherwise the
        // vector is emptied and the inline field zeroed.
        if (bytes > inlineValue.size())
        {
            valueBytes.assign(bytes, 0);
            dst = valueBytes.data();
        }
        else
        {
            valueBytes.clear();
            inlineValue = {};
        }
    }
    catch (const std::exception&)
    {
        valueBytes.clear();
        return false;
    }
    if (!reader.readBytes(std::span<uint8_t>(dst, bytes)))
    {
        valueBytes.clear();
        return false;
    }
    convertToHost(reader, dst, n);
    count = n;

    // An inline read skips the rest of the field so the stream ends just past the entry: classic
    // SHORT count 1 reads 2 bytes and skips 2.
    if (!outOfLine && valueOffset == 0)
    {
        uint8_t rest[8];
        if (!reader.readBytes(std::span<uint8_t>(rest, fieldSize(bigTiff) - bytes)))
            return false;
    }
    pendingCount = 0;
    return true;
}

void vx_svs_ifdItem_read::convertToHost(const vx_svs_stream_read& reader, uint8_t* bytes,
                                        int32_t n) const
{
    // Types not listed stay as read, byte-sized ones included.
    switch (type)
    {
    case VX_TIFF_SHORT:
    case VX_TIFF_SSHORT:
        for (int32_t i = 0; i < n; ++i)
            store(bytes + 2 * i, reader.decode16(bytes + 2 * i));
        break;
    case VX_TIFF_LONG:
    case VX_TIFF_SLONG:
    case VX_TIFF_FLOAT:
    case VX_TIFF_IFD:
        for (int32_t i = 0; i < n; ++i)
            store(bytes + 4 * i, reader.decode32(bytes + 4 * i));
        break;
    // n RATIONALs are 2n words: one value swaps 2.
    case VX_TIFF_RATIONAL:
    case VX_TIFF_SRATIONAL:
        // Numerator and denominator are two separate 32-bit numbers.
        for (int64_t i = 0; i < 2 * int64_t {n}; ++i)
            store(bytes + 4 * i, reader.decode32(bytes + 4 * i));
        break;
    case VX_TIFF_DOUBLE:
    case VX_TIFF_LONG8:
    case VX_TIFF_SLONG8:
    case VX_TIFF_IFD8:
        for (int32_t i = 0; i < n; ++i)
            store(bytes + 8 * int64_t {i}, reader.decode64(bytes + 8 * int64_t {i}));
        break;
    default:
        break;
    }
}

const std::vector<uint8_t>& vx_svs_ifdItem_read::loadValues(vx_svs_stream_read& reader)
{
    // A failure in readValues is not reported; pendingCount stays set, so a later call tries
    // again. Inline values stay in the inline field, so the returned vector is then empty.
    if (pendingCount > 0 && isValid() && reader.pushPosition())
    {
        readValues(reader, pendingCount);
        reader.popPosition();
    }
    return valueBytes;
}

bool vx_svs_ifdItem_read::isLongType() const
{
    return type == VX_TIFF_LONG || type == VX_TIFF_SLONG;
}

std::span<const uint8_t> vx_svs_ifdItem_read::getRawEntry() const
{
    return std::span<const uint8_t>(rawEntry.data(), bigTiff ? 20 : 12);
}

std::span<const uint8_t> vx_svs_ifdItem_read::getValues() const
{
    if (!isLoaded())
        return {};
    const uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(elementSize);
    // Up to the inline size, values come from the inline field; larger ones only when the vector
    // holds exactly count × element size.
    if (bytes <= inlineValue.size())
        return std::span<const uint8_t>(inlineValue.data(), bytes);
    if (bytes != valueBytes.size())
        return {};
    return valueBytes;
}

const uint8_t* vx_svs_ifdItem_read::valueAt(int32_t index) const
{
    if (index < 0 || index >= count || elementSize == 0)
        return nullptr;
    const auto values = getValues();
    // Example: LONG index 2 starts at byte 8; values not loaded give an empty span and fail the
    // end check.
    const uint64_t at = static_cast<uint64_t>(index) * static_cast<uint64_t>(elementSize);
    if (at + static_cast<uint64_t>(elementSize) > values.size())
        return nullptr;
    return values.data() + at;
}

bool vx_svs_ifdItem_read::getInt32(int32_t& out) const
{
    // Only a whole field of 4 bytes or less counts: one LONG, or one or two SHORTs, of which the
    // first is returned.
    if (static_cast<int64_t>(count) * elementSize > 4)
        return false;
    return getInt32At(out, 0);
}

bool vx_svs_ifdItem_read::getInt32At(int32_t& out, int32_t index) const
{
    if (type != VX_TIFF_SHORT && type != VX_TIFF_SSHORT && !isLongType())
        return false;
    const uint8_t* at = valueAt(index);
    if (!at)
        return false;
    switch (type)
    {
    // SHORT is zero-extended, SSHORT sign-extended; LONG and SLONG load as signed 32-bit.
    case VX_TIFF_SHORT:
        out = load<uint16_t>(at);
        break;
    case VX_TIFF_SSHORT:
        out = load<int16_t>(at);
        break;
    default:
        out = load<int32_t>(at);
        break;
    }
    return true;
}

bool vx_svs_ifdItem_read::getInt64At(int32_t index, int64_t& out) const
{
    switch (type)
    {
    case VX_TIFF_LONG:
        if (const uint8_t* at = valueAt(index))
        {
            // LONG is zero-extended, so its full unsigned range fits.
            out = load<uint32_t>(at);
            return true;
        }
        return false;
    case VX_TIFF_LONG8:
    case VX_TIFF_SLONG8:
        if (const uint8_t* at = valueAt(index))
        {
            out = load<int64_t>(at);
            return true;
        }
        return false;
    case VX_TIFF_SHORT:
    case VX_TIFF_SSHORT:
    case VX_TIFF_SLONG:
    {
        int32_t v = 0;
        if (!getInt32At(v, index))
            return false;
        out = v;
        return true;
    }
    default:
        return false;
    }
}

bool vx_svs_ifdItem_read::getRational(int64_t& numerator, int64_t& denominator) const
{
    // Exactly one value; the outputs stay untouched on any refusal.
    if ((type != VX_TIFF_RATIONAL && type != VX_TIFF_SRATIONAL) || count != 1)
        return false;
    const uint8_t* at = valueAt(0);
    if (!at)
        return false;
    int64_t num, den;
    if (type == VX_TIFF_RATIONAL)
    {
        // RATIONAL parts are unsigned and SRATIONAL parts signed, both widened to 64 bits.
        num = load<uint32_t>(at);
        den = load<uint32_t>(at + 4);
    }
    else
    {
        num = load<int32_t>(at);
        den = load<int32_t>(at + 4);
    }
    if (den == 0)
        return false;
    numerator = num;
    denominator = den;
    return true;
}
