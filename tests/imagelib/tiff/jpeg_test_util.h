#pragma once

// Test-only JPEG making and decoding with plain libjpeg, the independent side of the JPEG tests.

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <memory>
#include <span>
#include <vector>

namespace corvane::test
{
struct RgbImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // RGB bytes
};

// Smooth colours, so that JPEG loss stays small and a wrong colour space shows clearly.
inline RgbImage makeColourImage(int width, int height)
{
    RgbImage img {width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &img.pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
            p[0] = uint8_t(200 - x * 100 / width);
            p[1] = uint8_t(40 + y * 120 / height);
            p[2] = uint8_t(90 + (x + y) * 60 / (width + height));
        }
    return img;
}

struct JpegSpec
{
    uint8_t ids[3] = {1, 2, 3};
    bool subsampled = false; // 4:2:0 when true, 4:4:4 otherwise
    bool storeRGB = false;   // store the RGB values as they are (no YCbCr conversion)
    int quality = 95;
};

struct AbbreviatedStrips
{
    std::vector<uint8_t> tables;              // SOI, DQT, DHT, EOI (what JPEGTables holds)
    std::vector<std::vector<uint8_t>> strips; // SOI, SOF, SOS, data, EOI: no tables
};

[[noreturn]] inline void abortOnJpegError(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    std::fprintf(stderr, "test JPEG encoder: %s\n", text);
    std::abort();
}

// Encodes img as abbreviated strips of rowsPerStrip rows (the last one shorter when the height is
// not a multiple) sharing one table stream, the way TIFF writers store JPEG strips and tiles. No
// JFIF or Adobe marker is written, so only the component identifiers tell a decoder the colour
// space. Encoding our own valid parameters cannot fail; if libjpeg disagrees the test aborts.
inline AbbreviatedStrips encodeAbbreviatedStrips(const RgbImage& img, int rowsPerStrip,
                                                 const JpegSpec& spec)
{
    AbbreviatedStrips out;
    jpeg_compress_struct c {};
    jpeg_error_mgr err {};
    c.err = jpeg_std_error(&err);
    err.error_exit = [](j_common_ptr ci) { abortOnJpegError(ci); };
    jpeg_create_compress(&c);
    c.image_width = JDIMENSION(img.width);
    c.image_height = JDIMENSION(rowsPerStrip);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, spec.storeRGB ? JCS_RGB : JCS_YCbCr);
    jpeg_set_quality(&c, spec.quality, TRUE);
    c.write_JFIF_header = FALSE;
    c.write_Adobe_marker = FALSE;
    for (int i = 0; i < 3; ++i)
    {
        c.comp_info[i].component_id = spec.ids[i];
        c.comp_info[i].h_samp_factor = (i == 0 && spec.subsampled) ? 2 : 1;
        c.comp_info[i].v_samp_factor = (i == 0 && spec.subsampled) ? 2 : 1;
    }

    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    jpeg_write_tables(&c);
    out.tables.assign(buffer, buffer + size);
    std::free(buffer);

    for (int first = 0; first < img.height; first += rowsPerStrip)
    {
        const int rows = std::min(rowsPerStrip, img.height - first);
        c.image_height = JDIMENSION(rows);
        buffer = nullptr;
        size = 0;
        jpeg_mem_dest(&c, &buffer, &size);
        jpeg_suppress_tables(&c, TRUE);
        jpeg_start_compress(&c, FALSE);
        for (int r = 0; r < rows; ++r)
        {
            JSAMPROW row =
                const_cast<uint8_t*>(&img.pixels[size_t(first + r) * size_t(img.width) * 3]);
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        out.strips.emplace_back(buffer, buffer + size);
        std::free(buffer);
    }
    jpeg_destroy_compress(&c);
    return out;
}

struct DecodedJpeg
{
    bool ok = false;
    int width = 0;
    int height = 0;
    J_COLOR_SPACE colourSpace = JCS_UNKNOWN; // what libjpeg took the stream to be
    std::vector<uint8_t> pixels;             // RGB bytes
};

struct TestDecodeState
{
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    std::jmp_buf jump;
    bool created;
    unsigned char* pixels;
    size_t size;
};

// C objects only in this frame: libjpeg's error exit longjmps back here.
inline bool runTestDecode(TestDecodeState& s, const uint8_t* data, size_t size, bool fancy)
{
    if (setjmp(s.jump))
        return false;
    s.d.err = jpeg_std_error(&s.err);
    s.err.error_exit = [](j_common_ptr ci)
    { std::longjmp(static_cast<TestDecodeState*>(ci->client_data)->jump, 1); };
    s.err.output_message = [](j_common_ptr) {};
    s.d.client_data = &s;
    jpeg_create_decompress(&s.d);
    s.created = true;
    jpeg_mem_src(&s.d, data, static_cast<unsigned long>(size));
    jpeg_read_header(&s.d, TRUE);
    s.d.out_color_space = JCS_RGB;
    s.d.do_fancy_upsampling = fancy ? TRUE : FALSE;
    jpeg_start_decompress(&s.d);
    const size_t rowBytes = size_t(s.d.output_width) * 3;
    s.size = rowBytes * s.d.output_height;
    s.pixels = static_cast<unsigned char*>(std::malloc(s.size ? s.size : 1));
    if (!s.pixels)
        return false;
    while (s.d.output_scanline < s.d.output_height)
    {
        JSAMPROW row = s.pixels + rowBytes * s.d.output_scanline;
        jpeg_read_scanlines(&s.d, &row, 1);
    }
    jpeg_finish_decompress(&s.d);
    return true;
}

// Decodes a complete JPEG stream to RGB with plain libjpeg; fancy selects libjpeg's smoothing
// chroma upsampling (its default) rather than replication.
inline DecodedJpeg decodeJpeg(std::span<const uint8_t> data, bool fancy = true)
{
    auto s = std::make_unique<TestDecodeState>();
    DecodedJpeg result;
    result.ok = runTestDecode(*s, data.data(), data.size(), fancy);
    if (s->created)
    {
        result.width = int(s->d.image_width);
        result.height = int(s->d.image_height);
        result.colourSpace = s->d.jpeg_color_space;
        jpeg_destroy_decompress(&s->d);
    }
    if (result.ok)
        result.pixels.assign(s->pixels, s->pixels + s->size);
    std::free(s->pixels);
    return result;
}

struct PixelDifference
{
    int maximum = 0;
    double mean = 0;
};

inline PixelDifference comparePixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    PixelDifference d;
    if (a.size() != b.size() || a.empty())
        return {255, 255};
    long sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const int diff = std::abs(int(a[i]) - int(b[i]));
        d.maximum = std::max(d.maximum, diff);
        sum += diff;
    }
    d.mean = double(sum) / double(a.size());
    return d;
}
} // namespace corvane::test
