/*
 * Inflates a zlib stream into a buffer of the caller's size. Input and output both go to zlib in
 * slices no larger than uInt can count, and decoding stops when the output is full or the stream
 * ends.
 */
#include "tiff/deflate_decode.h"

#include <algorithm>
#include <limits>
#include <zlib.h>

namespace
{
// zlib counts in uInt; feed larger spans in slices.
constexpr size_t maxSlice = std::numeric_limits<uInt>::max();

// Ends the inflate state on every return after inflateInit has succeeded.
struct InflateGuard
{
    z_stream* stream;
    ~InflateGuard() { inflateEnd(stream); }
};
} // namespace

bool vx_deflate_decode(std::span<const uint8_t> compressed, std::span<uint8_t> output)
{
    if (compressed.empty())
        return false;
    // No bytes are wanted, so any input succeeds.
    if (output.empty())
        return true;

    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return false;
    const InflateGuard guard {&stream};

    size_t inPos = 0;
    size_t outPos = 0;
    while (outPos < output.size())
    {
        if (stream.avail_in == 0 && inPos < compressed.size())
        {
            const size_t slice = std::min(compressed.size() - inPos, maxSlice);
            stream.next_in = const_cast<Bytef*>(compressed.data() + inPos);
            stream.avail_in = static_cast<uInt>(slice);
            inPos += slice;
        }
        const size_t slice = std::min(output.size() - outPos, maxSlice);
        stream.next_out = output.data() + outPos;
        stream.avail_out = static_cast<uInt>(slice);
        const int status = inflate(&stream, Z_NO_FLUSH);
        // Counts what inflate wrote into this output slice.
        outPos += slice - stream.avail_out;
        if (status == Z_STREAM_END)
            break;
        // Z_BUF_ERROR with all input given means no more progress is possible; the size check
        // below then decides.
        if (status == Z_BUF_ERROR && stream.avail_in == 0 && inPos >= compressed.size())
            break; // input exhausted before the stream ended
        if (status != Z_OK && status != Z_BUF_ERROR)
            return false;
    }
    return outPos == output.size();
}
