#pragma once

#include "tiff/vx_svs_ifdItem_read.h"

#include <cstdint>
#include <span>
#include <string_view>

class vx_svs_stream;

// One directory entry being built for writing: tag, field type and values in memory, then
// serialised in classic (12-byte) or BigTIFF (20-byte) form.
//
// Values of at most 4 bytes live in the inline field in element order; once they pass 4 bytes
// they live in the value bytes (the inline bytes move there first), as for entries read from a
// file. writeData puts values that do not fit the entry at the end of the file once and
// remembers where (dataOffset); later writes rewrite them in place. Operations that refuse
// return false, print a one-line message to stderr (unless stated) and change nothing.
//
// Plain value; one thread at a time (the flat TIFF writer serialises all use of one file).
class vx_svs_ifdItem : public vx_svs_ifdItem_read
{
public:
    explicit vx_svs_ifdItem(uint16_t tag = 0, int16_t type = 0, bool bigTiff = false);

    void setTag(uint16_t newTag) { tag = newTag; }
    void setBigTiff(bool big) { bigTiff = big; }
    // Sets the type and its element size; an unrecognised code leaves type 0 (false). Warns
    // when a type was already set, and sets the new one anyway.
    bool setType(int16_t newType);

    // Appends one element of exactly the element size.
    bool appendValue(std::span<const uint8_t> element);
    bool appendShort(uint16_t value); // SHORT entries only
    bool appendLong(uint32_t value);  // LONG entries only
    // RATIONAL entries only (silently refused otherwise): x as numerator / denominator. Also
    // refuses, without a message, a value that 32-bit numbers cannot hold (negative, not finite,
    // or 2^32 and above).
    bool appendRational(double x);
    // BYTE, ASCII, SBYTE and UNDEFINED entries.
    bool appendBytes(std::span<const uint8_t> bytes);
    // ASCII only: the text and its terminating zero byte; without `append` the entry is emptied
    // first. Refuses a text holding a zero byte.
    bool setString(std::string_view text, bool append);
    // Grows the count to n with zero values; n equal to the count changes nothing.
    bool reserveCount(int32_t n);
    bool setLongAt(int32_t index, uint32_t value);  // 4-byte elements
    bool setLong8At(int32_t index, uint64_t value); // 8-byte elements

    // Bytes the values take in memory (count × element size).
    uint64_t valueSize() const;
    // Whether writeData must place the values outside the entry in the entry's current form.
    bool needsData() const;
    uint64_t getDataOffset() const { return dataOffset; }

    // The entry itself (12 or 20 bytes, by the entry's BigTIFF flag).
    bool writeEntry(vx_svs_stream& stream) const;
    // The values that do not fit the entry: at the current position (made even) the first
    // time, at dataOffset afterwards. In classic form LONG8 and SLONG8 values are written as
    // their low 32 bits followed by as many zero bytes, so both forms take the same space.
    bool writeData(vx_svs_stream& stream);

private:
    bool isEightByteInteger() const;
    bool checkType(bool accepted);
    uint8_t* mutableValueAt(int32_t index);
    // Stores a value of the element size at an index; refuses an index past the count.
    template <class T> bool setAt(int32_t index, T value);
    // Makes room for `newCount` elements (zeros), moving inline values out when they pass 4
    // bytes; false when the size cannot be held.
    bool resizeValues(int32_t newCount);
    bool writeValues(vx_svs_stream& stream) const;
};
