#include "fixture_codecs.h"

#include <stdexcept>
#include <string>
#include <zlib.h>

namespace corvane::test
{
namespace
{
constexpr int kClearCode = 256;
constexpr int kEndOfInformation = 257;
constexpr int kFirstCode = 258;
constexpr int kMaxBits = 12;
// libtiff stops one short of 4095 and clears; decoders accept either, we match the common one.
constexpr int kTableFull = 4094;

// Packs codes most significant bit first, as TIFF LZW requires.
class BitWriter
{
public:
    void put(int code, int bits)
    {
        acc_ = (acc_ << bits) | static_cast<uint32_t>(code);
        count_ += bits;
        while (count_ >= 8)
        {
            count_ -= 8;
            out_.push_back(static_cast<uint8_t>(acc_ >> count_));
        }
        acc_ &= (1u << count_) - 1;
    }
    std::vector<uint8_t> finish()
    {
        if (count_ > 0)
            out_.push_back(static_cast<uint8_t>(acc_ << (8 - count_)));
        count_ = 0;
        acc_ = 0;
        return std::move(out_);
    }

private:
    uint32_t acc_ = 0;
    int count_ = 0;
    std::vector<uint8_t> out_;
};
} // namespace

std::vector<uint8_t> encodeLzw(const std::vector<uint8_t>& data)
{
    // child[code * 256 + byte] = code of the string (code's string + byte), or 0 when absent.
    std::vector<uint16_t> child(4096 * 256, 0);
    std::vector<int> used;
    BitWriter out;
    int bits = 9;
    int next = kFirstCode;
    auto reset = [&]
    {
        for (int code : used)
            for (int b = 0; b < 256; ++b)
                child[code * 256 + b] = 0;
        used.clear();
        next = kFirstCode;
        bits = 9;
    };
    // Mirrors the decoder: every emitted code after the first adds one entry, and the width grows
    // as soon as the next free code no longer fits ("early change").
    auto grow = [&]
    {
        if (next > (1 << bits) - 1 && bits < kMaxBits)
            ++bits;
    };

    out.put(kClearCode, bits);
    if (data.empty())
    {
        out.put(kEndOfInformation, bits);
        return out.finish();
    }
    int current = data[0];
    for (size_t i = 1; i < data.size(); ++i)
    {
        const int byte = data[i];
        const uint16_t found = child[current * 256 + byte];
        if (found != 0)
        {
            current = found;
            continue;
        }
        out.put(current, bits);
        child[current * 256 + byte] = static_cast<uint16_t>(next);
        used.push_back(current);
        ++next;
        current = byte;
        if (next == kTableFull)
        {
            out.put(kClearCode, bits);
            reset();
        }
        else
        {
            grow();
        }
    }
    out.put(current, bits);
    ++next;
    if (next == kTableFull)
    {
        out.put(kClearCode, bits);
        bits = 9;
    }
    else
    {
        grow();
    }
    out.put(kEndOfInformation, bits);
    return out.finish();
}

std::vector<uint8_t> encodeDeflate(const std::vector<uint8_t>& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(size);
    const int rc = compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6);
    if (rc != Z_OK)
        throw std::runtime_error("zlib compress2 failed: " + std::to_string(rc));
    out.resize(size);
    return out;
}

std::vector<uint8_t> encodeTiffBlock(const Picture& picture, uint16_t compression, int predictor,
                                     bool bigEndian)
{
    Picture values = picture;
    if (predictor == 2)
    {
        // Differences of sample values, right to left so each uses its original left neighbour;
        // they wrap at the sample width, and are stored in the file's byte order afterwards.
        const uint32_t mask = picture.bitsPerSample == 16 ? 0xFFFF : 0xFF;
        for (int y = 0; y < picture.height; ++y)
            for (int x = picture.width - 1; x >= 1; --x)
                for (int c = 0; c < picture.channels; ++c)
                    values.setSample(
                        x, y, c, (picture.sample(x, y, c) - picture.sample(x - 1, y, c)) & mask);
    }
    else if (predictor != 1)
    {
        throw std::invalid_argument("predictor must be 1 or 2");
    }
    auto bytes = values.fileOrderBytes(bigEndian);
    switch (compression)
    {
    case kCompressionNone:
        if (predictor != 1)
            throw std::invalid_argument("a predictor needs compression");
        return bytes;
    case kCompressionLzw:
        return encodeLzw(bytes);
    case kCompressionDeflate:
        return encodeDeflate(bytes);
    default:
        throw std::invalid_argument("not a lossless TIFF compression: " +
                                    std::to_string(compression));
    }
}
} // namespace corvane::test
