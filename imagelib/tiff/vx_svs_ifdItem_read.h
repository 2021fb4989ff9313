#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class vx_svs_stream_read;

// One directory entry: tag, field type, count and values, held in the host's byte order.
//
// readEntry parses the entry where the reader stands. Values that fit the entry's value field
// (4 bytes classic, 8 BigTIFF) are read at once; larger ones stay on disk (pending) until
// loadValues fetches them through the file's reader, then stay in memory. The typed getters see
// loaded values only. Not thread-safe; loading goes through the loader's lock like every read.
// The writer's entry class derives from this one and uses its fields.
class vx_svs_ifdItem_read
{
public:
    explicit vx_svs_ifdItem_read(bool bigTiff = false) : bigTiff(bigTiff) {}
    vx_svs_ifdItem_read(const vx_svs_ifdItem_read&) = default;
    vx_svs_ifdItem_read(vx_svs_ifdItem_read&&) = default;
    vx_svs_ifdItem_read& operator=(const vx_svs_ifdItem_read&) = default;
    vx_svs_ifdItem_read& operator=(vx_svs_ifdItem_read&&) = default;
    virtual ~vx_svs_ifdItem_read() = default;

    // Parses one entry (12 bytes classic, 20 BigTIFF) at the reader's position and leaves the
    // reader at the next entry. An unrecognised field type still parses (type 0: not valid).
    // False on a short read or a count above INT32_MAX.
    bool readEntry(vx_svs_stream_read& reader);
    // Reads count values: at the value offset for out-of-line values (which must lie inside the
    // stream), else at the reader's position, consuming the rest of the value field.
    bool readValues(vx_svs_stream_read& reader, int32_t count);
    // Fetches pending values (keeping the reader's position), then gives the value bytes. Values
    // that fit in 4 bytes live in the inline field and the vector is empty: use getValues.
    // When the load fails the entry stays pending (isLoaded() is false).
    const std::vector<uint8_t>& loadValues(vx_svs_stream_read& reader);

    bool isValid() const { return tag != 0 && type != 0; }
    bool isLoaded() const { return pendingCount == 0; }
    bool isLongType() const;

    // First value of a SHORT, SSHORT, LONG or SLONG entry whose values fit in 4 bytes.
    bool getInt32(int32_t& out) const;
    // Value at index of a SHORT, SSHORT, LONG or SLONG entry (LONG as its 32-bit pattern).
    bool getInt32At(int32_t& out, int32_t index) const;
    // Value at index: LONG unsigned; LONG8, SLONG8 as 64-bit; SHORT, SSHORT, SLONG extended.
    bool getInt64At(int32_t index, int64_t& out) const;
    // The single value of an entry of one RATIONAL or SRATIONAL; false for a zero denominator.
    bool getRational(int64_t& numerator, int64_t& denominator) const;

    uint16_t getTag() const { return tag; }
    int16_t getType() const { return type; }
    int32_t getCount() const { return count; }
    int32_t getPendingCount() const { return pendingCount; }
    int32_t getElementSize() const { return elementSize; }
    bool isBigTiff() const { return bigTiff; }
    uint64_t getValueOffset() const { return valueOffset; }
    // The entry as stored: 12 bytes classic, 20 BigTIFF.
    std::span<const uint8_t> getRawEntry() const;
    // All loaded values in host order (inline or not); empty while pending.
    std::span<const uint8_t> getValues() const;

protected:
    // Where the values sit once loaded: the inline field up to 4 bytes, else the value bytes.
    const uint8_t* valueAt(int32_t index) const;
    void convertToHost(const vx_svs_stream_read& reader, uint8_t* bytes, int32_t n) const;

    std::array<uint8_t, 20> rawEntry {};
    uint64_t dataOffset = 0; // zero when read; the writer records where it wrote the values
    uint16_t tag = 0;
    int16_t type = 0;
    int32_t count = 0;
    int32_t pendingCount = 0;
    int32_t elementSize = 0;
    std::array<uint8_t, 4> inlineValue {};
    std::vector<uint8_t> valueBytes;
    bool bigTiff = false;
    uint64_t valueOffset = 0;
};
