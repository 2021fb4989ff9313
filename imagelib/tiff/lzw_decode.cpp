#include "lzw_decode.h"

#include "lzw_codes.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace
{
using namespace tiff_lzw;

// MSB-first code reader over the exact input bytes (no padding bits count as data). Refills
// several bytes at once; bits above count_ are stale and masked off.
class CodeReader
{
public:
    explicit CodeReader(std::span<const uint8_t> in) : data_(in.data()), size_(in.size()) {}

    bool next(int width, int& code)
    {
        if (count_ < width)
        {
            refill();
            if (count_ < width)
                return false;
        }
        count_ -= width;
        code = int((bits_ >> count_) & ((uint64_t {1} << width) - 1));
        return true;
    }

private:
    void refill()
    {
        if (size_ - pos_ >= 8)
        {
            uint64_t word;
            std::memcpy(&word, data_ + pos_, 8);
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);
            const int take = (63 - count_) / 8;
            bits_ = (bits_ << (8 * take)) | (word >> (64 - 8 * take));
            pos_ += size_t(take);
            count_ += 8 * take;
            return;
        }
        while (count_ <= 56 && pos_ < size_)
        {
            bits_ = (bits_ << 8) | data_[pos_++];
            count_ += 8;
        }
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    uint64_t bits_ = 0;
    int count_ = 0;
};
} // namespace

LzwStatus decodeLzw(std::span<const uint8_t> compressed, std::span<uint8_t> output)
{
    // Old-style LZW stores ClearCode LSB-first: 00 then a byte with its low bit set.
    if (compressed.size() >= 2 && compressed[0] == 0 && (compressed[1] & 1))
        return LzwStatus::oldStyle;

    CodeReader reader(compressed);
    int code = 0;
    if (!reader.next(minWidth, code) || code != codeClear)
        return LzwStatus::noClearCode;

    // Every table string also lies in the output already written (LZW only ever extends the
    // previous string by one byte), so an entry is an offset and a length into output.
    size_t entryOffset[tableSize];
    uint32_t entryLength[tableSize];

    uint8_t* out = output.data();
    const size_t capacity = output.size();
    size_t pos = 0;
    int width = minWidth;
    int nextFree = firstFree;
    bool havePrevious = false;
    size_t previousOffset = 0;
    uint32_t previousLength = 0;

    while (pos < capacity)
    {
        if (!reader.next(width, code))
            return LzwStatus::tooShort;
        if (code == codeClear)
        {
            width = minWidth;
            nextFree = firstFree;
            havePrevious = false;
            continue;
        }
        if (code == codeEOI)
            return LzwStatus::tooShort;

        if (!havePrevious)
        {
            if (code > 255)
                return LzwStatus::badCode;
            out[pos] = uint8_t(code);
            previousOffset = pos++;
            previousLength = 1;
            havePrevious = true;
            continue;
        }
        if (code > nextFree)
            return LzwStatus::badCode;
        // The new entry is the previous string plus the first byte of this one; when code is
        // the entry being defined (KwKwK) that byte is the previous string's own first byte.
        if (nextFree < tableSize)
        {
            entryOffset[nextFree] = previousOffset;
            entryLength[nextFree] = previousLength + 1;
            ++nextFree;
            // One code early, as every TIFF writer does.
            if (nextFree == (1 << width) - 1 && width < maxWidth)
                ++width;
        }

        const size_t room = capacity - pos;
        if (code < 256)
        {
            out[pos] = uint8_t(code);
            previousOffset = pos++;
            previousLength = 1;
            continue;
        }
        const size_t from = entryOffset[code];
        const uint32_t length = entryLength[code];
        const size_t count = std::min<size_t>(length, room);
        if (length <= 16 && room >= 16 && from + 16 <= pos)
        {
            // Most strings are short: one fixed-size copy. The bytes past the string are
            // overwritten by the strings that follow before anything refers to them.
            std::memcpy(out + pos, out + from, 16);
        }
        else if (from + count <= pos)
        {
            std::memcpy(out + pos, out + from, count);
        }
        else
        {
            // KwKwK: the source runs into the bytes being written.
            for (size_t i = 0; i < count; ++i)
                out[pos + i] = out[from + i];
        }
        previousOffset = pos;
        previousLength = length;
        pos += count;
    }
    return LzwStatus::ok;
}

bool vx_lzw_decode(std::span<const uint8_t> compressed, std::span<uint8_t> output)
{
    return decodeLzw(compressed, output) == LzwStatus::ok;
}
