/*
 * Gives libjpeg a destination manager that gathers compressed bytes in a 4096-byte buffer and
 * writes them to a vx_stream. setJpegStreamDestination installs the callbacks; libjpeg then calls
 * initDestination when a picture starts, emptyOutputBuffer whenever the buffer is full and
 * termDestination at the end, which writes the rest and flushes. A failed write or flush raises a
 * libjpeg error through ERREXIT.
 */
#include "decode/vx_jpeg_destination.h"

#include "core/vx_stream.h"

#include <jerror.h>
#include <span>

namespace
{
constexpr size_t blockSize = 4096;

struct StreamDestination
{
    jpeg_destination_mgr pub; // first: libjpeg sees only this part
    vx_stream* stream;
    JOCTET* buffer;
};

StreamDestination& destinationOf(j_compress_ptr cinfo)
{
    // Works only because pub is the first member, so the manager pointer libjpeg holds is also the
    // address of the whole struct.
    return *reinterpret_cast<StreamDestination*>(cinfo->dest);
}

void initDestination(j_compress_ptr cinfo)
{
    StreamDestination& destination = destinationOf(cinfo);
    // Taken from the image pool, so libjpeg releases it with the picture and each picture gets a
    // fresh buffer.
    destination.buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, blockSize));
    destination.pub.next_output_byte = destination.buffer;
    destination.pub.free_in_buffer = blockSize;
}

void writeOrFail(j_compress_ptr cinfo, size_t count)
{
    StreamDestination& destination = destinationOf(cinfo);
    if (!vx_writeAll(*destination.stream, std::span<const uint8_t>(destination.buffer, count)))
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

// libjpeg calls this with a full buffer whatever free_in_buffer says.
boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    writeOrFail(cinfo, blockSize);
    StreamDestination& destination = destinationOf(cinfo);
    destination.pub.next_output_byte = destination.buffer;
    destination.pub.free_in_buffer = blockSize;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    StreamDestination& destination = destinationOf(cinfo);
    // The filled part: with 1000 bytes still free, 3096 bytes are written.
    const size_t count = blockSize - destination.pub.free_in_buffer;
    if (count > 0)
        writeOrFail(cinfo, count);
    if (destination.stream->flush() != VX_OK)
        ERREXIT(cinfo, JERR_FILE_WRITE);
}
} // namespace

void setJpegStreamDestination(j_compress_ptr cinfo, vx_stream* stream)
{
    // A manager of ours from an earlier picture is reused; anyone else's is replaced.
    if (!cinfo->dest || cinfo->dest->init_destination != initDestination)
    {
        // The permanent pool keeps it for the compressor's life, which is what lets a later
        // picture reuse it.
        cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(StreamDestination)));
    }
    StreamDestination& destination = destinationOf(cinfo);
    destination.pub.init_destination = initDestination;
    destination.pub.empty_output_buffer = emptyOutputBuffer;
    destination.pub.term_destination = termDestination;
    destination.stream = stream;
    // The buffer is only set once initDestination runs.
    destination.buffer = nullptr;
}
