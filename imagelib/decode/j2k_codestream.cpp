#include "decode/j2k_codestream.h"

#include <algorithm>
#include <cstring>

namespace
{
struct ByteReader
{
    const uint8_t* data;
    uint64_t size;
    uint64_t position;
};

OPJ_SIZE_T readBytes(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* reader = static_cast<ByteReader*>(user);
    const uint64_t left = reader->size - reader->position;
    if (left == 0 || count == 0)
        return static_cast<OPJ_SIZE_T>(-1);
    const uint64_t n = std::min<uint64_t>(count, left);
    std::memcpy(buffer, reader->data + reader->position, n);
    reader->position += n;
    return static_cast<OPJ_SIZE_T>(n);
}

// Clamped to the bytes: the codec learns how far it really got.
OPJ_OFF_T skipBytes(OPJ_OFF_T count, void* user)
{
    auto* reader = static_cast<ByteReader*>(user);
    const uint64_t from = reader->position;
    if (count >= 0)
        reader->position += std::min<uint64_t>(static_cast<uint64_t>(count), reader->size - from);
    else
        reader->position -= std::min<uint64_t>(0 - static_cast<uint64_t>(count), from);
    return static_cast<OPJ_OFF_T>(reader->position) - static_cast<OPJ_OFF_T>(from);
}

OPJ_BOOL seekBytes(OPJ_OFF_T offset, void* user)
{
    auto* reader = static_cast<ByteReader*>(user);
    if (offset < 0 || static_cast<uint64_t>(offset) > reader->size)
        return OPJ_FALSE;
    reader->position = static_cast<uint64_t>(offset);
    return OPJ_TRUE;
}

void dropMessage(const char*, void*) {}

struct CodecDeleter
{
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter
{
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};

// The codec's read buffer: no larger than the codestream (tiles are tens of kilobytes; the
// library's default is a megabyte per stream).
OPJ_SIZE_T bufferSizeFor(uint64_t bytes)
{
    return static_cast<OPJ_SIZE_T>(
        std::clamp<uint64_t>(bytes, 4096, uint64_t {OPJ_J2K_STREAM_CHUNK_SIZE}));
}

uint32_t bigEndian32(const uint8_t* p)
{
    return (uint32_t {p[0]} << 24) | (uint32_t {p[1]} << 16) | (uint32_t {p[2]} << 8) | p[3];
}

// SOC, then SIZ: Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz, YTOsiz, Csiz. The
// standard puts SIZ right after SOC; a codestream that does not is refused.
bool withinLimits(std::span<const uint8_t> bytes, const J2KLimits& limits)
{
    if (bytes.size() < 42 || bytes[0] != 0xFF || bytes[1] != 0x4F || bytes[2] != 0xFF ||
        bytes[3] != 0x51)
        return false;
    const uint8_t* siz = bytes.data() + 8;
    const uint32_t x1 = bigEndian32(siz), y1 = bigEndian32(siz + 4);
    const uint32_t x0 = bigEndian32(siz + 8), y0 = bigEndian32(siz + 12);
    const uint32_t tileWidth = bigEndian32(siz + 16), tileHeight = bigEndian32(siz + 20);
    const uint32_t tileX0 = bigEndian32(siz + 24), tileY0 = bigEndian32(siz + 28);
    const uint32_t components = (uint32_t {bytes[40]} << 8) | bytes[41];
    if (x1 <= x0 || y1 <= y0 || tileWidth == 0 || tileHeight == 0 || tileX0 > x0 || tileY0 > y0 ||
        components == 0 || components > limits.maxComponents)
        return false;
    const uint64_t width = x1 - x0, height = y1 - y0;
    if ((limits.maxWidth && width > limits.maxWidth) ||
        (limits.maxHeight && height > limits.maxHeight) ||
        width * height > static_cast<uint64_t>(limits.maxPixels))
        return false;
    const uint64_t columns = (uint64_t {x1} - tileX0 + tileWidth - 1) / tileWidth;
    const uint64_t rows = (uint64_t {y1} - tileY0 + tileHeight - 1) / tileHeight;
    return columns * rows <= limits.maxTiles;
}

bool hasSamples(const opj_image_t& image)
{
    if (image.numcomps == 0 || !image.comps)
        return false;
    for (OPJ_UINT32 i = 0; i < image.numcomps; ++i)
    {
        const opj_image_comp_t& component = image.comps[i];
        if (!component.data || component.w == 0 || component.h == 0)
            return false;
    }
    return true;
}
} // namespace

J2KImage decodeJ2KCodestream(std::span<const uint8_t> bytes, const J2KLimits& limits,
                             const std::function<bool(const opj_image_t&)>& acceptHeader)
{
    if (bytes.empty() || !bytes.data() || !withinLimits(bytes, limits))
        return nullptr;
    ByteReader reader {bytes.data(), bytes.size(), 0};

    std::unique_ptr<opj_stream_t, StreamDeleter> stream(
        opj_stream_create(bufferSizeFor(bytes.size()), OPJ_TRUE));
    if (!stream)
        return nullptr;
    opj_stream_set_user_data(stream.get(), &reader, nullptr);
    opj_stream_set_user_data_length(stream.get(), bytes.size());
    opj_stream_set_read_function(stream.get(), readBytes);
    opj_stream_set_skip_function(stream.get(), skipBytes);
    opj_stream_set_seek_function(stream.get(), seekBytes);

    std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(OPJ_CODEC_J2K));
    if (!codec)
        return nullptr;
    opj_set_info_handler(codec.get(), dropMessage, nullptr);
    opj_set_warning_handler(codec.get(), dropMessage, nullptr);
    opj_set_error_handler(codec.get(), dropMessage, nullptr);

    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters))
        return nullptr;
    // No worker threads (0 also overrides OPJ_NUM_THREADS): the tile threads already decode
    // tiles in parallel. A library built without threads refuses the call and runs on the
    // calling thread anyway.
    opj_codec_set_threads(codec.get(), 0);

    opj_image_t* header = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &header))
    {
        opj_image_destroy(header);
        return nullptr;
    }
    J2KImage image(header);
    // The resolution factor can only be set once the header has told the codec its levels.
    if (!image || !image->comps || !opj_set_decoded_resolution_factor(codec.get(), 0) ||
        !acceptHeader(*image))
        return nullptr;
    if (!opj_decode(codec.get(), stream.get(), image.get()) ||
        !opj_end_decompress(codec.get(), stream.get()))
        return nullptr;
    if (!hasSamples(*image))
        return nullptr;
    return image;
}
