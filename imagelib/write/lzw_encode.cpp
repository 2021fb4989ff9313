#include "write/lzw_encode.h"

#include "tiff/lzw_codes.h"

#include <array>
#include <memory>
#include <new>

namespace
{
using tiff_lzw::minWidth;
constexpr auto codeClear = static_cast<uint32_t>(tiff_lzw::codeClear);
constexpr auto codeEnd = static_cast<uint32_t>(tiff_lzw::codeEOI);
constexpr auto firstFree = static_cast<uint32_t>(tiff_lzw::firstFree);
// The dictionary starts afresh rather than assign this code, which keeps every code below the
// 12-bit limit with room for the one-early width change.
constexpr uint32_t codeLimit = 4093;

// Open-addressing table of (prefix code, next byte) -> code. Slots carry the cycle they were
// filled in, so starting a new dictionary costs nothing; the table is cleared only when the
// cycle counter wraps.
class Dictionary
{
public:
    Dictionary() { clearAll(); }

    void restart()
    {
        if (++cycle == cycleLimit)
            clearAll();
    }

    // The code of (prefix, byte), or the slot where it would go (negative result).
    int32_t find(uint32_t prefix, uint32_t byte, uint32_t& slot) const
    {
        const uint32_t key = (prefix << 8) | byte;
        const uint32_t tagged = (cycle << keyBits) | key;
        uint32_t at = (key * 2654435761u) >> (32 - tableBits);
        for (;;)
        {
            const uint32_t held = keys[at];
            if (held == tagged)
                return codes[at];
            if ((held >> keyBits) != cycle)
            {
                slot = at;
                return -1;
            }
            at = (at + 1) & (tableSize - 1);
        }
    }

    void insert(uint32_t slot, uint32_t prefix, uint32_t byte, uint32_t code)
    {
        keys[slot] = (cycle << keyBits) | (prefix << 8) | byte;
        codes[slot] = static_cast<uint16_t>(code);
    }

private:
    static constexpr int keyBits = 20; // 12-bit prefix, 8-bit byte
    static constexpr uint32_t cycleLimit = 1u << (32 - keyBits);
    static constexpr int tableBits = 14; // 16384 slots for at most 3835 entries
    static constexpr uint32_t tableSize = 1u << tableBits;

    void clearAll()
    {
        // Cycle 0 is never used, so every slot reads as free.
        keys.fill(0);
        cycle = 1;
    }

    std::array<uint32_t, tableSize> keys;
    std::array<uint16_t, tableSize> codes {};
    uint32_t cycle = 1;
};

// Packs codes most significant bit first into a buffer sized by vx_lzw_encodeBound.
class CodeWriter
{
public:
    explicit CodeWriter(uint8_t* out) : out(out) {}

    // Writes a code at the current width, then widens once 512, 1024 and 2048 codes have been
    // counted since the last Clear.
    void put(uint32_t code)
    {
        bits = (bits << width) | code;
        count += width;
        if (count >= 32)
        {
            count -= 32;
            const auto word = static_cast<uint32_t>(bits >> count);
            out[0] = static_cast<uint8_t>(word >> 24);
            out[1] = static_cast<uint8_t>(word >> 16);
            out[2] = static_cast<uint8_t>(word >> 8);
            out[3] = static_cast<uint8_t>(word);
            out += 4;
        }
        if (code == codeClear)
        {
            width = minWidth;
            counter = firstFree;
            return;
        }
        ++counter;
        if (counter == 512 || counter == 1024 || counter == 2048)
            ++width;
    }

    // Pads the last byte with zero bits; returns the end of the output.
    uint8_t* finish()
    {
        while (count > 0)
        {
            const int take = count >= 8 ? 8 : count;
            *out++ = static_cast<uint8_t>((bits >> (count - take)) << (8 - take));
            count -= take;
        }
        return out;
    }

private:
    uint8_t* out;
    uint64_t bits = 0;
    int count = 0;
    int width = minWidth;
    uint32_t counter = firstFree;
};
} // namespace

size_t vx_lzw_encodeBound(size_t length)
{
    // Codes: one per byte at most, the last prefix, End-of-Information, the first Clear and one
    // Clear per cycle of at least 3835 codes; each at most 12 bits, plus the last byte's padding.
    const size_t codes = length + 3 + length / 3835 + 1;
    return (codes * 12 + 7) / 8;
}

bool vx_lzw_encode(std::span<const uint8_t> input, std::vector<uint8_t>& output)
{
    try
    {
        output.resize(vx_lzw_encodeBound(input.size()));
    }
    catch (const std::bad_alloc&)
    {
        output.clear();
        return false;
    }
    std::unique_ptr<Dictionary> dictionary;
    try
    {
        dictionary = std::make_unique<Dictionary>();
    }
    catch (const std::bad_alloc&)
    {
        output.clear();
        return false;
    }
    CodeWriter writer(output.data());
    writer.put(codeClear);
    if (!input.empty())
    {
        uint32_t prefix = input[0];
        uint32_t next = firstFree;
        for (size_t i = 1; i < input.size(); ++i)
        {
            const uint32_t byte = input[i];
            uint32_t slot = 0;
            const int32_t code = dictionary->find(prefix, byte, slot);
            if (code >= 0)
            {
                prefix = static_cast<uint32_t>(code);
                continue;
            }
            writer.put(prefix);
            if (next == codeLimit)
            {
                writer.put(codeClear);
                dictionary->restart();
                next = firstFree;
            }
            else
                dictionary->insert(slot, prefix, byte, next++);
            prefix = byte;
        }
        writer.put(prefix);
    }
    writer.put(codeEnd);
    output.resize(static_cast<size_t>(writer.finish() - output.data()));
    return true;
}
