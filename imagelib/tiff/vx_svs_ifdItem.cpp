/*
 * Builds one directory entry's values in memory and writes them in classic or BigTIFF form. The
 * append and set methods go through resizeValues, which moves the values between the inline field
 * and the byte vector as their size crosses the inline size. writeData places values that do not
 * fit the entry and sets valueOffset, which writeEntry then records, so a table written before
 * writeData is rewritten afterwards.
 */
#include "tiff/vx_svs_ifdItem.h"

#include "tiff/vx_svs_stream.h"
#include "tiff/vx_tiff_types.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

// Values are kept in host order and written as they are: the file's little-endian order on
// every platform this builds for.
static_assert(std::endian::native == std::endian::little);

namespace
{
constexpr double two28 = 268435456.0;

void refuse(const char* message)
{
    std::fputs(message, stderr);
}
} // namespace

vx_svs_ifdItem::vx_svs_ifdItem(uint16_t newTag, int16_t newType, bool big)
    : vx_svs_ifdItem_read(big)
{
    tag = newTag;
    if (newType != 0)
        setType(newType);
}

bool vx_svs_ifdItem::setType(int16_t newType)
{
    if (type != 0)
        refuse("Warning:resetting ifdItem type\n");
    // An unknown code gives element size 0, which appendValue and reserveCount then refuse.
    elementSize = vx_tiffTypeSize(newType);
    type = elementSize != 0 ? newType : int16_t {VX_TIFF_NOTYPE};
    return type != 0;
}

bool vx_svs_ifdItem::checkType(bool accepted)
{
    if (!accepted)
        refuse("Adding incorrect data type to IFD item\n");
    return accepted;
}

uint64_t vx_svs_ifdItem::valueSize() const
{
    return static_cast<uint64_t>(count) * static_cast<uint64_t>(elementSize);
}

bool vx_svs_ifdItem::isEightByteInteger() const
{
    return type == VX_TIFF_LONG8 || type == VX_TIFF_SLONG8;
}

bool vx_svs_ifdItem::needsData() const
{
    const uint64_t n = valueSize();
    // Example: in classic form one LONG8 stays in the entry, but two LONG8s or one DOUBLE go out
    // of line; in BigTIFF only values over 8 bytes do.
    if (bigTiff)
        return n > 8;
    // A single 64-bit integer goes into the classic entry as its low 32 bits.
    return n > 4 && !(isEightByteInteger() && count == 1);
}

bool vx_svs_ifdItem::resizeValues(int32_t newCount)
{
    const uint64_t newBytes = static_cast<uint64_t>(newCount) * static_cast<uint64_t>(elementSize);
    // newCount < 0 catches negatives even when the element size is 0; the byte limit keeps sizes
    // within int32.
    if (newCount < 0 || newBytes > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        return false;
    const uint64_t oldBytes = valueSize();
    try
    {
        // Crossing above the inline size copies the inline bytes into the vector first; the new
        // tail is zero.
        if (newBytes > inlineValue.size())
        {
            if (oldBytes <= inlineValue.size())
                valueBytes.assign(inlineValue.begin(), inlineValue.begin() + oldBytes);
            valueBytes.resize(newBytes, 0);
        }
        else
        {
            // Shrinking back copies the kept prefix out of the vector and zeroes the rest of the
            // inline field.
            if (oldBytes > inlineValue.size())
                std::memcpy(inlineValue.data(), valueBytes.data(), newBytes);
            valueBytes.clear();
            std::fill(inlineValue.begin() + newBytes, inlineValue.end(), 0);
        }
    }
    catch (const std::exception&)
    {
        return false;
    }
    // count changes only after storage succeeded, so a failed allocation leaves the old values
    // readable; clearing pendingCount stops loadValues from reading file values over them.
    count = newCount;
    pendingCount = 0;
    return true;
}

uint8_t* vx_svs_ifdItem::mutableValueAt(int32_t index)
{
    return const_cast<uint8_t*>(valueAt(index));
}

bool vx_svs_ifdItem::appendValue(std::span<const uint8_t> element)
{
    if (elementSize == 0 || element.size() != static_cast<size_t>(elementSize) ||
        count == std::numeric_limits<int32_t>::max() || !resizeValues(count + 1))
        return false;
    // After the resize the new element is the last, at count - 1.
    std::memcpy(mutableValueAt(count - 1), element.data(), element.size());
    return true;
}

bool vx_svs_ifdItem::appendShort(uint16_t value)
{
    if (!checkType(type == VX_TIFF_SHORT))
        return false;
    uint8_t bytes[2];
    std::memcpy(bytes, &value, 2);
    return appendValue(bytes);
}

bool vx_svs_ifdItem::appendLong(uint32_t value)
{
    if (!checkType(type == VX_TIFF_LONG))
        return false;
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    return appendValue(bytes);
}

// Large values with no useful fraction are stored as whole numbers; everything else gets the
// largest power-of-eight denominator that keeps the numerator below 2^28.
bool vx_svs_ifdItem::appendRational(double x)
{
    if (type != VX_TIFF_RATIONAL || !std::isfinite(x) || x < 0.0)
        return false;
    double whole = 0.0;
    const double fraction = std::modf(x, &whole);
    double numerator = 0.0;
    double denominator = 1.0;
    // Example: 300.0 becomes 300 / 1 and 1000.0005 becomes 1000 / 1, while 1000.5 goes to the
    // loop; values from 2^28 up are rounded to a whole number over 1.
    if ((whole > 800.0 && fraction <= 0.001) || (whole >= 120.0 && fraction <= 1e-8))
        numerator = whole;
    else if (x < two28)
    {
        double v = x;
        // The loop stops after the step where v first reaches 2^28, or once the denominator
        // reaches it: 1000.5 gives 2098200576 / 2097152, and 0.5 gives 2^29 / 2^30.
        while (denominator < two28)
        {
            v *= 8.0;
            denominator *= 8.0;
            if (v >= two28)
                break;
        }
        numerator = std::floor(v + 0.5);
    }
    else
        numerator = std::floor(x + 0.5);
    // A 32-bit numerator cannot hold it (a pixel size of a millionth of a micron gives 2.5e10
    // pixels per inch): the caller leaves the value out instead of writing a wrapped number.
    if (numerator > static_cast<double>(std::numeric_limits<uint32_t>::max()))
        return false;
    // Numerator then denominator, each 32 bits in host order, make the 8-byte element.
    const auto parts = std::array<uint32_t, 2> {static_cast<uint32_t>(numerator),
                                                static_cast<uint32_t>(denominator)};
    uint8_t bytes[8];
    std::memcpy(bytes, parts.data(), 8);
    return appendValue(bytes);
}

bool vx_svs_ifdItem::appendBytes(std::span<const uint8_t> bytes)
{
    if (!checkType(type == VX_TIFF_BYTE || type == VX_TIFF_ASCII || type == VX_TIFF_SBYTE ||
                   type == VX_TIFF_UNDEFINED))
        return false;
    // Compared with the room left below the int32 maximum, so the new count cannot overflow.
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() - count))
        return false;
    const int32_t first = count;
    if (!resizeValues(count + static_cast<int32_t>(bytes.size())))
        return false;
    if (!bytes.empty())
        std::memcpy(mutableValueAt(first), bytes.data(), bytes.size());
    return true;
}

bool vx_svs_ifdItem::setString(std::string_view text, bool append)
{
    if (type != VX_TIFF_ASCII || text.find('\0') != std::string_view::npos)
        return false;
    // Appending continues after the previous text's terminating zero.
    if (!append && !resizeValues(0))
        return false;
    // Example: "a" then "b" with append gives a, 0, b, 0, count 4; empty text stores one zero
    // byte.
    const auto* begin = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t zero = 0;
    return appendBytes(std::span<const uint8_t>(begin, text.size())) &&
           appendBytes(std::span<const uint8_t>(&zero, 1));
}

bool vx_svs_ifdItem::reserveCount(int32_t n)
{
    if (type == 0 || elementSize == 0)
    {
        refuse("Trying to reserve space for unknown type\n");
        return false;
    }
    if (n < count)
    {
        refuse("Do not support shrinking item count\n");
        return false;
    }
    // Growing keeps existing values; new elements are zero.
    return n == count || resizeValues(n);
}

template <class T> bool vx_svs_ifdItem::setAt(int32_t index, T value)
{
    if (index < 0 || index >= count)
    {
        std::fprintf(stderr, "Trying to set IFD item %d past bounds %d\n", index, count);
        return false;
    }
    // setLongAt on a LONG8 entry is refused here, without a message.
    if (elementSize != static_cast<int32_t>(sizeof(T)))
        return false;
    std::memcpy(mutableValueAt(index), &value, sizeof(T));
    return true;
}

bool vx_svs_ifdItem::setLongAt(int32_t index, uint32_t value)
{
    return setAt(index, value);
}

bool vx_svs_ifdItem::setLong8At(int32_t index, uint64_t value)
{
    return setAt(index, value);
}

bool vx_svs_ifdItem::writeEntry(vx_svs_stream& stream) const
{
    if (tag == 0 || type == 0)
    {
        refuse("Attempting to write bad ifd entry\n");
        return false;
    }
    const auto values = getValues();
    const uint64_t n = valueSize();
    // Values still pending from a file give an empty span and are refused here unless the count is
    // 0.
    if (values.size() != n)
        return false;
    if (!bigTiff)
    {
        // Classic form has no 8-byte integer types, so LONG8 and SLONG8 take the 4-byte codes; the
        // low halves written below match them.
        const uint16_t classicType = type == VX_TIFF_LONG8    ? uint16_t {VX_TIFF_LONG}
                                     : type == VX_TIFF_SLONG8 ? uint16_t {VX_TIFF_SLONG}
                                                              : static_cast<uint16_t>(type);
        if (!stream.writeUInt16(tag) || !stream.writeUInt16(classicType) ||
            !stream.writeUInt32(static_cast<uint32_t>(count)))
            return false;
        if (needsData())
            return valueOffset <= std::numeric_limits<uint32_t>::max() &&
                   stream.writeUInt32(static_cast<uint32_t>(valueOffset));
        uint8_t field[4] = {};
        // Little-endian order puts a single LONG8's low 32 bits first, so copying 4 bytes keeps
        // them; shorter values are zero-padded.
        std::memcpy(field, values.data(), std::min<uint64_t>(n, 4));
        return stream.writeBytes(field);
    }
    if (!stream.writeUInt16(tag) || !stream.writeUInt16(static_cast<uint16_t>(type)) ||
        !stream.writeUInt64(static_cast<uint64_t>(count)))
        return false;
    if (n > 8)
        return stream.writeUInt64(valueOffset);
    uint8_t field[8] = {};
    std::memcpy(field, values.data(), n);
    return stream.writeBytes(field);
}

bool vx_svs_ifdItem::writeValues(vx_svs_stream& stream) const
{
    const auto values = getValues();
    if (bigTiff || !isEightByteInteger())
        return stream.writeBytes(values);
    // Classic form: the low 32 bits of each value, then zeros to the 8-byte elements' space.
    std::vector<uint8_t> low;
    try
    {
        // Example: 3 LONG8 values take 24 bytes: 12 of low halves, then 12 zeros.
        low.resize(static_cast<size_t>(count) * 4);
    }
    catch (const std::exception&)
    {
        return false;
    }
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(low.data() + 4 * static_cast<size_t>(i), values.data() + 8 * size_t(i), 4);
    return stream.writeBytes(low) && stream.writeZeros(low.size());
}

bool vx_svs_ifdItem::writeData(vx_svs_stream& stream)
{
    if (!needsData())
        return true;
    // dataOffset 0 means not placed yet; the values go at the current position, which
    // writeWithData has moved to the end.
    if (dataOffset == 0)
    {
        int64_t here = stream.tell();
        if (here < 0)
            return false;
        // Values start on an even offset, as TIFF asks.
        if (here % 2 != 0)
        {
            // Example: at position 1001 one zero is written and the values start at 1002.
            if (!stream.writeZeros(1))
                return false;
            ++here;
        }
        if (!writeValues(stream))
            return false;
        dataOffset = static_cast<uint64_t>(here);
        valueOffset = dataOffset;
        return true;
    }
    // The saved position is restored even when the write fails, and both must succeed.
    if (!stream.pushPosition())
        return false;
    const bool written = stream.seek(dataOffset) && writeValues(stream);
    return stream.popPosition() && written;
}
