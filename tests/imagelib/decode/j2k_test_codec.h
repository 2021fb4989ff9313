/*
 * Makes deterministic test pictures, encodes them as raw J2K codestreams with OpenJPEG into an
 * in-memory Buffer, and decodes codestreams back into plain planes. A Picture holds one int32
 * plane per Component, sized by planeWidth and planeHeight. encode and decode each create and
 * destroy their own codec, stream and image, so calls share no state.
 */
#pragma once

// OpenJPEG encoding and plain decoding for the tests: codestreams are made at test time and
// the decoder's output is compared with OpenJPEG's own planes.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <openjpeg.h>
#include <vector>

namespace j2ktest
{
struct Component
{
    // Factors of 1 keep a component at full resolution.
    int dx = 1;
    int dy = 1;
    std::vector<int32_t> samples; // ceil(width / dx) x ceil(height / dy)
};

struct Picture
{
    int width = 0;
    int height = 0;
    // Samples made by makePicture lie in 0 to 2^precision - 1.
    int precision = 8;
    std::vector<Component> components;
};

inline int planeWidth(const Picture& p, const Component& c)
{
    // Ceiling division; width 255 with dx 2 gives 128.
    return (p.width + c.dx - 1) / c.dx;
}
inline int planeHeight(const Picture& p, const Component& c)
{
    return (p.height + c.dy - 1) / c.dy;
}

// Gradients plus noise, one plane per component, within the precision.
inline Picture makePicture(int width, int height, int precision,
                           std::vector<std::pair<int, int>> factors, uint32_t seed = 3)
{
    Picture p {width, height, precision, {}};
    const int32_t top = (1 << precision) - 1;
    // Linear congruential state seeded from seed, so equal arguments give equal pictures.
    uint32_t state = seed * 2654435761u + 7;
    int index = 0;
    for (const auto& [dx, dy] : factors)
    {
        Component c {dx, dy, {}};
        const int w = (width + dx - 1) / dx, h = (height + dy - 1) / dy;
        c.samples.resize(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                state = state * 1664525u + 1013904223u;
                // Component 0 is a horizontal ramp from 0 to top, component 1 a vertical ramp, and
                // later ones a checkerboard of 3 x 4 blocks alternating between top/5 and top/2 +
                // top/5. std::max(1, w - 1) avoids dividing by zero for one-pixel planes.
                const int64_t base = index == 0   ? int64_t {top} * x / std::max(1, w - 1)
                                     : index == 1 ? int64_t {top} * y / std::max(1, h - 1)
                                                  : ((x / 3 + y / 4) % 2) * (top / 2) + top / 5;
                // The top 8 state bits scaled by top/2048, minus top/16, centre the noise near
                // zero; for 8 bits it is -15 to 16 before clamping.
                const int64_t noise = static_cast<int64_t>(state >> 24) * top / 2048 - top / 16;
                c.samples[static_cast<size_t>(y) * w + x] =
                    static_cast<int32_t>(std::clamp<int64_t>(base + noise, 0, top));
            }
        p.components.push_back(std::move(c));
        ++index;
    }
    return p;
}

struct Buffer
{
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

inline OPJ_SIZE_T writeBytes(void* data, OPJ_SIZE_T count, void* user)
{
    auto* b = static_cast<Buffer*>(user);
    // Writing past the end grows the buffer; writes after a backward seek overwrite in place.
    if (b->position + count > b->bytes.size())
        b->bytes.resize(b->position + count);
    std::memcpy(b->bytes.data() + b->position, data, count);
    b->position += count;
    return count;
}
inline OPJ_SIZE_T readBytes(void* data, OPJ_SIZE_T count, void* user)
{
    auto* b = static_cast<Buffer*>(user);
    // At or past the end, the value OpenJPEG's stream takes as no more data; otherwise as many
    // bytes as remain, up to count.
    if (b->position >= b->bytes.size())
        return static_cast<OPJ_SIZE_T>(-1);
    const size_t n = std::min<size_t>(count, b->bytes.size() - b->position);
    std::memcpy(data, b->bytes.data() + b->position, n);
    b->position += n;
    return n;
}
inline OPJ_OFF_T skipBytes(OPJ_OFF_T count, void* user)
{
    auto* b = static_cast<Buffer*>(user);
    // The target is clamped to 0 to size and the distance actually moved is returned, which may be
    // less than asked for or negative.
    const int64_t target = std::clamp<int64_t>(static_cast<int64_t>(b->position) + count, 0,
                                               static_cast<int64_t>(b->bytes.size()));
    const int64_t moved = target - static_cast<int64_t>(b->position);
    b->position = static_cast<size_t>(target);
    return moved;
}
inline OPJ_BOOL seekBytes(OPJ_OFF_T offset, void* user)
{
    auto* b = static_cast<Buffer*>(user);
    if (offset < 0)
        return OPJ_FALSE;
    b->position = static_cast<size_t>(offset);
    // Seeking past the end grows the buffer with zero bytes.
    if (b->position > b->bytes.size())
        b->bytes.resize(b->position);
    return OPJ_TRUE;
}
inline void quiet(const char*, void*) {}

// A raw J2K codestream; lossless (5/3) unless a compression ratio is given (9/7 then).
inline std::vector<uint8_t> encode(const Picture& p, float ratio = 0.0f, int resolutions = 3)
{
    std::vector<opj_image_cmptparm_t> parameters(p.components.size());
    for (size_t i = 0; i < p.components.size(); ++i)
    {
        auto& c = parameters[i];
        std::memset(&c, 0, sizeof c);
        c.dx = static_cast<OPJ_UINT32>(p.components[i].dx);
        c.dy = static_cast<OPJ_UINT32>(p.components[i].dy);
        c.w = static_cast<OPJ_UINT32>(planeWidth(p, p.components[i]));
        c.h = static_cast<OPJ_UINT32>(planeHeight(p, p.components[i]));
        c.prec = static_cast<OPJ_UINT32>(p.precision);
        c.sgnd = 0;
    }
    // One component is declared gray, any other count sRGB, even for subsampled chroma; tcp_mct 0
    // stores the components without a colour transform.
    const OPJ_COLOR_SPACE space = p.components.size() == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB;
    opj_image_t* image =
        opj_image_create(static_cast<OPJ_UINT32>(parameters.size()), parameters.data(), space);
    if (!image)
        return {};
    image->x0 = 0;
    image->y0 = 0;
    image->x1 = static_cast<OPJ_UINT32>(p.width);
    image->y1 = static_cast<OPJ_UINT32>(p.height);
    for (size_t i = 0; i < p.components.size(); ++i)
        std::copy(p.components[i].samples.begin(), p.components[i].samples.end(),
                  image->comps[i].data);

    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = 1;
    // One quality layer at the given rate; a ratio of 0 sets no rate limit.
    settings.cp_disto_alloc = 1;
    settings.tcp_rates[0] = ratio;
    settings.irreversible = ratio > 0 ? 1 : 0;
    settings.numresolution = resolutions;
    settings.tcp_mct = 0;

    Buffer out;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_set_error_handler(codec, quiet, nullptr);
    opj_set_warning_handler(codec, quiet, nullptr);
    opj_set_info_handler(codec, quiet, nullptr);
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    opj_stream_set_user_data(stream, &out, nullptr);
    opj_stream_set_write_function(stream, writeBytes);
    opj_stream_set_skip_function(stream, skipBytes);
    opj_stream_set_seek_function(stream, seekBytes);
    // Each stage runs only if the previous one succeeded, and the stream, codec and image are
    // destroyed on every path; a failure yields an empty vector.
    const bool ok = opj_setup_encoder(codec, &settings, image) &&
                    opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return ok ? out.bytes : std::vector<uint8_t> {};
}

// OpenJPEG's own planes for a codestream; empty components on failure.
inline Picture decode(const std::vector<uint8_t>& bytes)
{
    Buffer in {bytes, 0};
    Picture result;
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_set_error_handler(codec, quiet, nullptr);
    opj_set_warning_handler(codec, quiet, nullptr);
    opj_set_info_handler(codec, quiet, nullptr);
    opj_dparameters_t settings;
    opj_set_default_decoder_parameters(&settings);
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    opj_stream_set_user_data(stream, &in, nullptr);
    // The stream is given the total length of the input bytes.
    opj_stream_set_user_data_length(stream, bytes.size());
    opj_stream_set_read_function(stream, readBytes);
    opj_stream_set_skip_function(stream, skipBytes);
    opj_stream_set_seek_function(stream, seekBytes);
    opj_image_t* image = nullptr;
    if (opj_setup_decoder(codec, &settings) && opj_read_header(stream, codec, &image) &&
        opj_decode(codec, stream, image) && opj_end_decompress(codec, stream))
    {
        // Width and height come from the image bounds, the precision from component 0 only.
        result.width = static_cast<int>(image->x1 - image->x0);
        result.height = static_cast<int>(image->y1 - image->y0);
        result.precision = static_cast<int>(image->comps[0].prec);
        for (OPJ_UINT32 i = 0; i < image->numcomps; ++i)
        {
            const auto& c = image->comps[i];
            result.components.push_back(
                {static_cast<int>(c.dx), static_cast<int>(c.dy),
                 std::vector<int32_t>(c.data, c.data + static_cast<size_t>(c.w) * c.h)});
        }
    }
    opj_image_destroy(image);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    return result;
}
} // namespace j2ktest
