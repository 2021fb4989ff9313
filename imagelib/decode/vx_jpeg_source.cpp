#include "decode/vx_jpeg_source.h"

#include "core/vx_stream.h"

#include <algorithm>
#include <jerror.h>
#include <span>

namespace
{
// The buffer holds the whole remaining stream when it is small (a tile), else this many bytes
// per refill. libjpeg-turbo's fast Huffman decoder runs only while 512 bytes per block of an MCU
// (3 KB at 4:2:0) are buffered, so 4 KB blocks sent most of a tile down its slow path.
constexpr size_t minBlockSize = 4096;
constexpr size_t maxBlockSize = size_t {1} << 18;

struct StreamSource
{
    jpeg_source_mgr pub; // first: libjpeg sees only this part
    vx_stream* stream;
    JOCTET* buffer;
    size_t blockSize;
    bool nothingRead;
};

StreamSource& sourceOf(j_decompress_ptr cinfo)
{
    return *reinterpret_cast<StreamSource*>(cinfo->src);
}

void initSource(j_decompress_ptr cinfo)
{
    sourceOf(cinfo).nothingRead = true;
}

// libjpeg refills only an exhausted buffer, so every refill starts at the front.
boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    StreamSource& source = sourceOf(cinfo);
    int32_t count = source.stream->read(std::span<uint8_t>(source.buffer, source.blockSize));
    if (count <= 0)
    {
        if (source.nothingRead)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source.buffer[0] = 0xFF;
        source.buffer[1] = JPEG_EOI;
        count = 2;
    }
    source.nothingRead = false;
    source.pub.next_input_byte = source.buffer;
    source.pub.bytes_in_buffer = static_cast<size_t>(count);
    return TRUE;
}

// Marker lengths are at most 65535, so skipping through the refill stays bounded even past
// the end of the stream (each fake end marker counts 2 bytes).
void skipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    StreamSource& source = sourceOf(cinfo);
    while (count > static_cast<long>(source.pub.bytes_in_buffer))
    {
        count -= static_cast<long>(source.pub.bytes_in_buffer);
        fillInputBuffer(cinfo);
    }
    source.pub.next_input_byte += count;
    source.pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void termSource(j_decompress_ptr) {}
} // namespace

void setJpegStreamSource(j_decompress_ptr cinfo, vx_stream* stream)
{
    size_t wanted = minBlockSize;
    const int64_t position = stream->tell();
    const int64_t length = stream->size();
    if (position >= 0 && length > position)
        wanted = std::clamp(static_cast<size_t>(std::min<int64_t>(length - position, maxBlockSize)),
                            minBlockSize, maxBlockSize);
    // A manager of ours from an earlier picture is reused (with its buffer when large enough);
    // anyone else's is replaced.
    if (!cinfo->src || cinfo->src->init_source != initSource)
    {
        auto* source = static_cast<StreamSource*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(StreamSource)));
        source->buffer = nullptr;
        source->blockSize = 0;
        cinfo->src = &source->pub;
    }
    StreamSource& source = sourceOf(cinfo);
    if (source.blockSize < wanted)
    {
        source.buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_large)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, wanted));
        source.blockSize = wanted;
    }
    source.pub.init_source = initSource;
    source.pub.fill_input_buffer = fillInputBuffer;
    source.pub.skip_input_data = skipInputData;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = termSource;
    source.pub.next_input_byte = nullptr;
    source.pub.bytes_in_buffer = 0;
    source.stream = stream;
    source.nothingRead = true;
}
