/*
 * Test helpers around plain libjpeg-turbo. encode fills a deterministic pattern and compresses it
 * through encodeRaw into memory, and reference decodes bytes through decodeRaw into packed rows.
 * Both replace libjpeg's error exit with a longjmp back to their own setjmp. packed and topLeft
 * turn a container into packed rows for comparison. frameHeaderOffset and withClaimedSize find and
 * rewrite the size in the frame header.
 */
#pragma once

// Plain libjpeg-turbo encoding and decoding for the tests: fixtures are made at test time and
// every decode of ours is compared with libjpeg decoding the same bytes with its defaults.

#include "core/vx_image_container.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace jpegtest
{
// Chooses the colour space, sampling and markers that encodeRaw writes. Gray and Cmyk keep what
// jpeg_set_defaults picks for their input space.
enum class Mode
{
    RgbIds,   // 4:4:4, component identifiers 'R', 'G', 'B', no JFIF or Adobe marker
    YCbCr420, // identifiers 1, 2, 3, no JFIF marker
    YCbCr422, // identifiers 1, 2, 3, with a JFIF marker
    YCbCr444, // identifiers 1, 2, 3, with a JFIF marker
    Gray,
    Cmyk,
};

// Tests build it by aggregate initialisation in field order, as in {64, 64, Mode::YCbCr420, 1}.
// restartRows 0 writes no restart markers, and seed drives pattern.
struct Spec
{
    int width = 64;
    int height = 48;
    Mode mode = Mode::YCbCr420;
    int restartRows = 0;
    bool progressive = false;
    int quality = 90;
    uint32_t seed = 1;
};

inline int inputComponents(Mode mode)
{
    // One component for Gray, four for Cmyk, three otherwise.
    return mode == Mode::Gray ? 1 : (mode == Mode::Cmyk ? 4 : 3);
}

// Smooth gradients with noise on top, so that both colour conversion and chroma upsampling
// matter; deterministic for a seed.
inline std::vector<uint8_t> pattern(int width, int height, int components, uint32_t seed)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * components);
    // The + 1 means seed 0 starts at state 1 rather than 0.
    uint32_t state = seed * 2654435761u + 1;
    size_t i = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
            {
                state = state * 1664525u + 1013904223u;
                // The top five bits give 0 to 31, shifted to -16 to 15.
                const int noise = static_cast<int>(state >> 27) - 16;
                // Component 0 ramps across, 1 ramps down, and later ones alternate 40 and 200 in 5
                // x 3 cells. For example, width 64 at x = 63 gives 255. std::max avoids dividing
                // by zero when the width or height is 1.
                const int base = (c == 0)   ? x * 255 / std::max(1, width - 1)
                                 : (c == 1) ? y * 255 / std::max(1, height - 1)
                                            : ((x / 5 + y / 3) % 2) * 160 + 40;
                // Clamped because noise can push a ramp's ends below 0 or above 255.
                pixels[i++] = static_cast<uint8_t>(std::clamp(base + noise, 0, 255));
            }
    return pixels;
}

// pub comes first, so the jpeg_error_mgr pointer held in cinfo->err can be cast back to the whole
// struct in jumpOut.
struct JumpingError
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

inline void jumpOut(j_common_ptr cinfo)
{
    // Used as libjpeg's error exit: control returns to the setjmp in encodeRaw or decodeRaw with
    // value 1.
    std::longjmp(reinterpret_cast<JumpingError*>(cinfo->err)->jump, 1);
}

// Discards every message, warnings included.
inline void quiet(j_common_ptr) {}

// The setjmp frames below own nothing with a destructor.
inline bool encodeRaw(const Spec& spec, const uint8_t* pixels, unsigned char** out,
                      unsigned long* outSize)
{
    jpeg_compress_struct cinfo {};
    JumpingError error {};
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = jumpOut;
    // Nonzero only after jumpOut. The compressor is destroyed and encode receives false.
    if (setjmp(error.jump))
    {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates *out and sets *outSize, and encode frees the buffer.
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = static_cast<JDIMENSION>(spec.width);
    cinfo.image_height = static_cast<JDIMENSION>(spec.height);
    cinfo.input_components = inputComponents(spec.mode);
    cinfo.in_color_space = spec.mode == Mode::Gray   ? JCS_GRAYSCALE
                           : spec.mode == Mode::Cmyk ? JCS_CMYK
                                                     : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    switch (spec.mode)
    {
    case Mode::RgbIds:
        // RGB is stored untransformed. With neither an Adobe nor a JFIF marker, only the component
        // identifiers tell a decoder that it is RGB.
        jpeg_set_colorspace(&cinfo, JCS_RGB);
        cinfo.write_Adobe_marker = FALSE;
        cinfo.write_JFIF_header = FALSE;
        break;
    case Mode::YCbCr420:
        cinfo.write_JFIF_header = FALSE;
        break;
    case Mode::YCbCr422:
        // The defaults sample luma 2 x 2, which is 4:2:0; a vertical factor of 1 gives 4:2:2.
        cinfo.comp_info[0].v_samp_factor = 1;
        break;
    case Mode::YCbCr444:
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
        break;
    default:
        break;
    }
    // TRUE forces baseline-compatible quantisation tables.
    jpeg_set_quality(&cinfo, spec.quality, TRUE);
    // Counted in MCU rows; 0 writes no restart markers.
    cinfo.restart_in_rows = spec.restartRows;
    if (spec.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t rowBytes = static_cast<size_t>(spec.width) * cinfo.input_components;
    while (cinfo.next_scanline < cinfo.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + cinfo.next_scanline * rowBytes);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

inline std::vector<uint8_t> encode(const Spec& spec)
{
    const auto pixels = pattern(spec.width, spec.height, inputComponents(spec.mode), spec.seed);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> bytes;
    if (encodeRaw(spec, pixels.data(), &out, &size))
        bytes.assign(out, out + size);
    // Freed whether or not encoding succeeded, since a failure can leave a buffer behind. bytes
    // stays empty on failure.
    std::free(out);
    return bytes;
}

struct Decoded
{
    bool ok = false;
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<uint8_t> pixels; // packed rows
};

// Decodes the whole image into out->pixels. On a libjpeg error it returns false, and out may be
// partly filled.
inline bool decodeRaw(const uint8_t* data, size_t size, J_COLOR_SPACE space, Decoded* out)
{
    jpeg_decompress_struct cinfo {};
    JumpingError error {};
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = jumpOut;
    // Warnings such as a premature end are silenced here, so the stderr captured in the loader
    // tests comes from the loader alone.
    error.pub.output_message = quiet;
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    // Must be set after the header is read and before decompression starts.
    cinfo.out_color_space = space;
    jpeg_start_decompress(&cinfo);
    out->width = static_cast<int>(cinfo.output_width);
    out->height = static_cast<int>(cinfo.output_height);
    out->components = cinfo.output_components;
    const size_t rowBytes = static_cast<size_t>(out->width) * out->components;
    // Sized from the output dimensions, which are known only after jpeg_start_decompress.
    out->pixels.resize(rowBytes * out->height);
    while (cinfo.output_scanline < cinfo.output_height)
    {
        JSAMPROW row = out->pixels.data() + cinfo.output_scanline * rowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// libjpeg-turbo with its defaults (ISLOW DCT, fancy upsampling), one scanline at a time.
inline Decoded reference(const std::vector<uint8_t>& bytes, J_COLOR_SPACE space)
{
    Decoded result;
    result.ok = decodeRaw(bytes.data(), bytes.size(), space, &result);
    return result;
}

// The visible pixels of a container as packed rows.
inline std::vector<uint8_t> packed(imageContainer& container)
{
    std::vector<uint8_t> pixels;
    ContainerLock lock(&container);
    // A container that cannot be locked yields no rows.
    if (!lock.data())
        return pixels;
    // Row length without stride padding.
    const size_t rowBytes = static_cast<size_t>(container.getWidth()) * container.bytesPerPixel();
    for (int y = 0; y < container.getHeight(); ++y)
    {
        const uint8_t* row = lock.data() + static_cast<std::ptrdiff_t>(y) * lock.stride();
        pixels.insert(pixels.end(), row, row + rowBytes);
    }
    return pixels;
}

// The top-left width x height part of packed rows of rowWidth pixels.
inline std::vector<uint8_t> topLeft(const std::vector<uint8_t>& pixels, int rowWidth,
                                    int bytesPerPixel, int width, int height)
{
    std::vector<uint8_t> part;
    for (int y = 0; y < height; ++y)
    {
        // Row y starts at y * rowWidth * bytesPerPixel. For example, y = 1 with rowWidth 50 and 3
        // bytes per pixel starts at byte 150.
        const auto first =
            pixels.begin() + static_cast<std::ptrdiff_t>(y) * rowWidth * bytesPerPixel;
        part.insert(part.end(), first, first + static_cast<std::ptrdiff_t>(width) * bytesPerPixel);
    }
    return part;
}

// Offset of the first SOFn marker's height field, or 0.
inline size_t frameHeaderOffset(const std::vector<uint8_t>& bytes)
{
    // i + 9 < size keeps the height and width bytes after the marker in range. 0xC0 to 0xC2 cover
    // baseline, extended and progressive frames.
    for (size_t i = 2; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xFF &&
            (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC1 || bytes[i + 1] == 0xC2))
            return i + 5;
    return 0;
}

// The same stream with the frame header claiming another size.
inline std::vector<uint8_t> withClaimedSize(std::vector<uint8_t> bytes, int width, int height)
{
    // A stream without a frame header gives an empty vector.
    const size_t at = frameHeaderOffset(bytes);
    if (at == 0)
        return {};
    // Writes the big-endian 16-bit height, then the width, each truncated to its low 16 bits.
    bytes[at] = static_cast<uint8_t>(height >> 8);
    bytes[at + 1] = static_cast<uint8_t>(height);
    bytes[at + 2] = static_cast<uint8_t>(width >> 8);
    bytes[at + 3] = static_cast<uint8_t>(width);
    return bytes;
}
} // namespace jpegtest
