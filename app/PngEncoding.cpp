/*
 * Encodes a picture made of blue, green, red rows into a PNG held in memory. encode builds a table
 * of row pointers and creates the libpng structures. writePng makes the libpng calls under setjmp,
 * with the output appended to a vector through appendBytes. The structures are destroyed whether
 * writing succeeded or not, and a failure gives an empty result.
 */
#include "PngEncoding.h"

#include <csetjmp>
#include <png.h>

namespace
{
// The libpng write callback; its I/O pointer is the vector that png_set_write_fn registered.
void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The output goes to memory, so there is nothing to flush.
void flushNothing(png_structp) {}

// libpng reports errors by longjmp, so this frame holds nothing that needs destroying: the
// output and the row table belong to the caller. True when the file was written.
bool writePng(png_structp png, png_infop info, std::vector<uint8_t>& out,
              const std::vector<png_const_bytep>& rows, int width, int height)
{
    // A libpng error jumps back here with a nonzero value, which makes the function return false.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    // Set after the header, so rows given blue first are stored in the RGB order declared in IHDR.
    png_set_bgr(png);
    for (const png_const_bytep row : rows)
        png_write_row(png, row);
    png_write_end(png, nullptr);
    return true;
}
} // namespace

std::vector<uint8_t> PngEncoding::encode(const uint8_t* bgr, int width, int height, int64_t stride)
{
    if (bgr == nullptr || width <= 0 || height <= 0)
        return {};
    // Each row pointer is `stride` bytes after the previous one, so padded rows work. The product
    // is 64-bit so large pictures do not overflow int.
    std::vector<png_const_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[static_cast<size_t>(y)] = bgr + static_cast<int64_t>(y) * stride;
    std::vector<uint8_t> out;
    // The reserve of one byte per pixel is only an initial guess; the vector grows past it as
    // needed.
    out.reserve(static_cast<size_t>(width) * height);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool written = info != nullptr && writePng(png, info, out, rows, width, height);
    // Called on every path; png_destroy_write_struct accepts null structures.
    png_destroy_write_struct(&png, &info);
    if (!written)
        return {};
    // Releases whatever part of the reserve went unused.
    out.shrink_to_fit();
    return out;
}
