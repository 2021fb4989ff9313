/*
 * Encodes pictures into raw JPEG 2000 codestreams with OpenJPEG and decodes them back, using
 * in-memory stream callbacks instead of files. encodeJ2k splits the picture into one plane per
 * channel, or into Y, Cb and Cr planes through toYCbCr422. It copies the planes into an
 * opj_image_t, sets the encoder parameters and writes through MemoryOut with writeOut, skipOut and
 * seekOut. decodeJ2k reads through MemoryIn with readIn, skipIn and seekIn and returns each
 * component at its own resolution. OpenJPEG errors are collected into a string that goes into the
 * thrown runtime_error, and warnings and info are dropped.
 */
#include "fixture_codecs.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <openjpeg.h>
#include <stdexcept>
#include <string>

namespace corvane::test
{
namespace
{
// A growable output buffer with a cursor. The cursor can move back, so the codec can overwrite
// bytes it wrote earlier. The vector's size is the furthest point reached.
struct MemoryOut
{
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

// Writes at the cursor and grows the buffer only when the write runs past its end; after a
// backward seek it overwrites bytes in place. It always reports the full size as written.
OPJ_SIZE_T writeOut(void* buffer, OPJ_SIZE_T size, void* user)
{
    auto* m = static_cast<MemoryOut*>(user);
    if (m->bytes.size() < m->position + size)
        m->bytes.resize(m->position + size);
    std::memcpy(m->bytes.data() + m->position, buffer, size);
    m->position += size;
    return size;
}

OPJ_OFF_T skipOut(OPJ_OFF_T size, void* user)
{
    auto* m = static_cast<MemoryOut*>(user);
    // A backward skip past the start fails with -1. A forward skip past the end zero-fills the gap
    // through resize.
    if (size < 0 && OPJ_OFF_T(m->position) < -size)
        return -1;
    m->position = size_t(OPJ_OFF_T(m->position) + size);
    if (m->bytes.size() < m->position)
        m->bytes.resize(m->position);
    return size;
}

OPJ_BOOL seekOut(OPJ_OFF_T position, void* user)
{
    auto* m = static_cast<MemoryOut*>(user);
    if (position < 0)
        return OPJ_FALSE;
    // Seeking beyond the end grows the buffer with zeros: seeking to 100 in a 40-byte buffer adds
    // 60 zero bytes for later writes to overwrite.
    m->position = size_t(position);
    if (m->bytes.size() < m->position)
        m->bytes.resize(m->position);
    return OPJ_TRUE;
}

// A read cursor over a vector owned by the caller, which must outlive the OpenJPEG stream using
// it.
struct MemoryIn
{
    const std::vector<uint8_t>* bytes;
    size_t position = 0;
};

OPJ_SIZE_T readIn(void* buffer, OPJ_SIZE_T size, void* user)
{
    auto* m = static_cast<MemoryIn*>(user);
    const size_t left = m->bytes->size() - m->position;
    // At the end it returns (OPJ_SIZE_T)-1, which OpenJPEG reads as end of stream. Otherwise a
    // short read returns only the bytes left.
    if (left == 0)
        return OPJ_SIZE_T(-1);
    const size_t n = std::min(left, size);
    std::memcpy(buffer, m->bytes->data() + m->position, n);
    m->position += n;
    return n;
}

OPJ_OFF_T skipIn(OPJ_OFF_T size, void* user)
{
    auto* m = static_cast<MemoryIn*>(user);
    // The target is clamped to [0, size] and the distance actually moved is returned: at position
    // 90 of 100 bytes, a skip of 20 moves and returns 10.
    const OPJ_OFF_T target =
        std::clamp<OPJ_OFF_T>(OPJ_OFF_T(m->position) + size, 0, OPJ_OFF_T(m->bytes->size()));
    const OPJ_OFF_T moved = target - OPJ_OFF_T(m->position);
    m->position = size_t(target);
    return moved;
}

OPJ_BOOL seekIn(OPJ_OFF_T position, void* user)
{
    auto* m = static_cast<MemoryIn*>(user);
    // Position equal to the size is accepted, which leaves the cursor at the end.
    if (position < 0 || size_t(position) > m->bytes->size())
        return OPJ_FALSE;
    m->position = size_t(position);
    return OPJ_TRUE;
}

// Appends each message to the std::string given as user data, so several errors end up
// concatenated.
void collectMessage(const char* message, void* user)
{
    *static_cast<std::string*>(user) += message;
}

void ignoreMessage(const char*, void*) {}

int clamp8(int v)
{
    return std::clamp(v, 0, 255);
}

// Largest resolution count OpenJPEG accepts for the smallest component (each level halves it).
int resolutionsFor(int smallestSide)
{
    // For side 20 the shifts give 10, 5, 2, 1, 0, so n stops at 5. Side 1 gives 1, and any side of
    // 32 or more is capped at 6.
    int n = 1;
    while (n < 6 && (smallestSide >> n) >= 1)
        ++n;
    return n;
}
} // namespace

YCbCrPlanes toYCbCr422(const Picture& rgb)
{
    // Chroma width rounds up: width 5 gives cw 3, and the last chroma column comes from one pixel.
    if (rgb.channels != 3 || rgb.bitsPerSample != 8)
        throw std::invalid_argument("YCbCr planes need 8-bit RGB");
    const int cw = (rgb.width + 1) / 2;
    YCbCrPlanes p {Picture(rgb.width, rgb.height, 1, 8), Picture(cw, rgb.height, 1, 8),
                   Picture(cw, rgb.height, 1, 8)};
    // JFIF equations in 16-bit fixed point, rounded.
    for (int y = 0; y < rgb.height; ++y)
    {
        for (int x = 0; x < rgb.width; ++x)
        {
            const int r = int(rgb.sample(x, y, 0)), g = int(rgb.sample(x, y, 1)),
                      b = int(rgb.sample(x, y, 2));
            // The three weights sum to 65536, so gray r = g = b = v gives (65536 v + 32768) >> 16
            // = v exactly.
            p.y.setSample(x, y, 0, clamp8((19595 * r + 38470 * g + 7471 * b + 32768) >> 16));
        }
        for (int cx = 0; cx < cw; ++cx)
        {
            int cb = 0, cr = 0, n = 0;
            // n ends as 2 for a full pair, or 1 for the lone last column of an odd width. Sums are
            // averaged before rounding.
            for (int x = 2 * cx; x < std::min(rgb.width, 2 * cx + 2); ++x, ++n)
            {
                const int r = int(rgb.sample(x, y, 0)), g = int(rgb.sample(x, y, 1)),
                          b = int(rgb.sample(x, y, 2));
                cb += -11059 * r - 21709 * g + 32768 * b;
                cr += 32768 * r - 27439 * g - 5329 * b;
            }
            // The Cb weights sum to 0, so white gives 128. Pure red 255,0,0 gives (-2820045 +
            // 32768) >> 16 = -43, so Cb is 85.
            p.cb.setSample(cx, y, 0, clamp8(128 + ((cb / n + 32768) >> 16)));
            p.cr.setSample(cx, y, 0, clamp8(128 + ((cr / n + 32768) >> 16)));
        }
    }
    return p;
}

std::vector<uint8_t> encodeJ2k(const Picture& picture, J2kLayout layout, float compressionRatio)
{
    if (picture.empty())
        throw std::invalid_argument("empty picture");
    std::vector<Picture> planes;
    std::vector<int> dx;
    if (layout == J2kLayout::YCbCr422)
    {
        auto ycc = toYCbCr422(picture);
        planes = {ycc.y, ycc.cb, ycc.cr};
        // dx 2 marks the two chroma planes as horizontally subsampled against the image grid.
        dx = {1, 2, 2};
    }
    else
    {
        // Direct layout: one full-size plane per channel at the picture's bit depth.
        for (int c = 0; c < picture.channels; ++c)
        {
            Picture plane(picture.width, picture.height, 1, picture.bitsPerSample);
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x)
                    plane.setSample(x, y, 0, picture.sample(x, y, c));
            planes.push_back(std::move(plane));
            dx.push_back(1);
        }
    }

    std::vector<opj_image_cmptparm_t> params(planes.size());
    // Includes the chroma planes. A 5x4 picture in 4:2:2 has 3x4 chroma, so smallest is 3 and
    // resolutionsFor gives 2.
    int smallest = std::min(picture.width, picture.height);
    for (size_t i = 0; i < planes.size(); ++i)
    {
        auto& cp = params[i];
        // Zeroing also clears the component offsets and any fields not set below.
        std::memset(&cp, 0, sizeof cp);
        cp.dx = OPJ_UINT32(dx[i]);
        cp.dy = 1;
        cp.w = OPJ_UINT32(planes[i].width);
        cp.h = OPJ_UINT32(planes[i].height);
        cp.prec = OPJ_UINT32(planes[i].bitsPerSample);
        cp.sgnd = 0;
        smallest = std::min({smallest, planes[i].width, planes[i].height});
    }
    // Three planes are marked sRGB; any other channel count is marked gray.
    const OPJ_COLOR_SPACE space = layout == J2kLayout::YCbCr422 ? OPJ_CLRSPC_SYCC
                                  : planes.size() == 3          ? OPJ_CLRSPC_SRGB
                                                                : OPJ_CLRSPC_GRAY;
    std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> image(
        opj_image_create(OPJ_UINT32(planes.size()), params.data(), space), opj_image_destroy);
    if (!image)
        throw std::runtime_error("opj_image_create failed");
    image->x0 = 0;
    image->y0 = 0;
    // The image area is the full picture. With dx 2, chroma components cover it at width
    // ceil(width / 2).
    image->x1 = OPJ_UINT32(picture.width);
    image->y1 = OPJ_UINT32(picture.height);
    for (size_t i = 0; i < planes.size(); ++i)
    {
        // opj_image_create allocated w times h samples per component; they are filled row by row.
        OPJ_INT32* out = image->comps[i].data;
        for (int y = 0; y < planes[i].height; ++y)
            for (int x = 0; x < planes[i].width; ++x)
                *out++ = OPJ_INT32(planes[i].sample(x, y, 0));
    }

    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.tcp_numlayers = 1;
    p.cp_disto_alloc = 1;
    // With rate 0 the single layer keeps every bit, and the reversible 5-3 wavelet is used. A
    // ratio above 1 switches to the irreversible 9-7 wavelet.
    p.tcp_rates[0] = compressionRatio > 1 ? compressionRatio : 0;
    p.irreversible = compressionRatio > 1 ? 1 : 0;
    // The colour transform needs three equal components; subsampled chroma must go without it.
    p.tcp_mct = layout == J2kLayout::Direct && planes.size() == 3 ? 1 : 0;
    p.numresolution = resolutionsFor(smallest);

    std::unique_ptr<opj_codec_t, void (*)(opj_codec_t*)> codec(opj_create_compress(OPJ_CODEC_J2K),
                                                               opj_destroy_codec);
    std::string errors;
    // The handlers write into errors, which lives until after every throw below.
    opj_set_error_handler(codec.get(), collectMessage, &errors);
    opj_set_warning_handler(codec.get(), ignoreMessage, nullptr);
    opj_set_info_handler(codec.get(), ignoreMessage, nullptr);
    if (!opj_setup_encoder(codec.get(), &p, image.get()))
        throw std::runtime_error("opj_setup_encoder failed: " + errors);

    MemoryOut memory;
    std::unique_ptr<opj_stream_t, void (*)(opj_stream_t*)> stream(
        opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE), opj_stream_destroy);
    if (!stream)
        throw std::runtime_error("opj_stream_create failed");
    opj_stream_set_user_data(stream.get(), &memory, nullptr);
    opj_stream_set_write_function(stream.get(), writeOut);
    opj_stream_set_skip_function(stream.get(), skipOut);
    opj_stream_set_seek_function(stream.get(), seekOut);
    if (!opj_start_compress(codec.get(), image.get(), stream.get()) ||
        !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get()))
        throw std::runtime_error("JPEG 2000 encoding failed: " + errors);
    // The stream still points at memory, so it is released before the bytes are moved out.
    stream.reset();
    return std::move(memory.bytes);
}

std::vector<J2kComponent> decodeJ2k(const std::vector<uint8_t>& codestream)
{
    std::unique_ptr<opj_codec_t, void (*)(opj_codec_t*)> codec(opj_create_decompress(OPJ_CODEC_J2K),
                                                               opj_destroy_codec);
    std::string errors;
    opj_set_error_handler(codec.get(), collectMessage, &errors);
    opj_set_warning_handler(codec.get(), ignoreMessage, nullptr);
    opj_set_info_handler(codec.get(), ignoreMessage, nullptr);
    opj_dparameters_t p;
    opj_set_default_decoder_parameters(&p);
    if (!opj_setup_decoder(codec.get(), &p))
        throw std::runtime_error("opj_setup_decoder failed");

    MemoryIn memory {&codestream};
    std::unique_ptr<opj_stream_t, void (*)(opj_stream_t*)> stream(
        opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE), opj_stream_destroy);
    opj_stream_set_user_data(stream.get(), &memory, nullptr);
    // OpenJPEG is given the full length, so it knows where the data ends.
    opj_stream_set_user_data_length(stream.get(), codestream.size());
    opj_stream_set_read_function(stream.get(), readIn);
    opj_stream_set_skip_function(stream.get(), skipIn);
    opj_stream_set_seek_function(stream.get(), seekIn);

    opj_image_t* raw = nullptr;
    const bool header = opj_read_header(stream.get(), codec.get(), &raw);
    // The image is wrapped straight after the header read, so it is destroyed on every failure
    // path; raw may still be null.
    std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> image(raw, opj_image_destroy);
    if (!header || !opj_decode(codec.get(), stream.get(), image.get()) ||
        !opj_end_decompress(codec.get(), stream.get()))
        throw std::runtime_error("JPEG 2000 decoding failed: " + errors);

    std::vector<J2kComponent> out;
    for (OPJ_UINT32 i = 0; i < image->numcomps; ++i)
    {
        const auto& c = image->comps[i];
        // Each component keeps its own size and subsampling, so 4:2:2 chroma comes back ceil(width
        // / 2) wide with dx 2.
        J2kComponent comp {int(c.w), int(c.h), int(c.dx), int(c.dy), int(c.prec), {}};
        // Samples are row-major, w times h, as OpenJPEG's signed 32-bit values.
        comp.samples.assign(c.data, c.data + size_t(c.w) * c.h);
        out.push_back(std::move(comp));
    }
    return out;
}
} // namespace corvane::test
