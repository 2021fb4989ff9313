/*
 * Drives libjpeg to write complete JPEG streams, or a tables-only stream plus abbreviated image
 * streams, and to decode them back into Pictures. Each libjpeg call that can fail runs inside a
 * small C-style function that first sets a jump point. onJpegError formats the message and jumps
 * back, the function returns false, and the C++ caller throws with that message. Compressor keeps
 * one compressor configured from the first picture, so the tables written once stay valid for
 * every later image. decodeJpeg loads an optional tables stream into the decompressor before the
 * image stream.
 */
#include "fixture_codecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <stdexcept>
#include <string>

namespace corvane::test
{
namespace
{
// libjpeg reports errors by calling error_exit, which must not return. We jump back to the
// setjmp in the C-style function that drove libjpeg; those functions own no C++ objects, so no
// destructor is skipped.
struct JpegError
{
    // Must be the first member: onJpegError casts cinfo->err, which points at pub, back to the
    // whole JpegError.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    // Filled by format_message before the jump and read by the caller afterwards.
    char message[JMSG_LENGTH_MAX];
};

void onJpegError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Drops warnings and trace messages, so only fatal errors reach the caller.
void quietWarning(j_common_ptr, int) {}

// jpeg_mem_dest allocates and grows this buffer with malloc; take or the Compressor destructor
// frees it.
struct OutBuffer
{
    unsigned char* data = nullptr;
    unsigned long size = 0;
};

int componentId(JpegComponentIds ids, int component)
{
    switch (ids)
    {
    case JpegComponentIds::Ids012:
        return component;
    case JpegComponentIds::Ids123:
        return component + 1;
    case JpegComponentIds::IdsRGB:
        // The components get the character codes of 'R', 'G' and 'B'.
        return "RGB"[component];
    }
    return component;
}

void configure(jpeg_compress_struct* c, const Picture& first, const JpegOptions& o)
{
    c->image_width = static_cast<JDIMENSION>(first.width);
    c->image_height = static_cast<JDIMENSION>(first.height);
    c->input_components = first.channels;
    c->in_color_space = first.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // jpeg_set_defaults needs in_color_space set first and resets comp_info. jpeg_set_colorspace
    // resets it too, so sampling and ids are written after both.
    jpeg_set_defaults(c);
    if (first.channels == 3)
        jpeg_set_colorspace(c, o.colour == JpegColour::Rgb ? JCS_RGB : JCS_YCbCr);
    jpeg_set_quality(c, o.quality, TRUE);
    if (first.channels == 3)
    {
        const auto [h, v] = samplingFactors(o.sampling);
        for (int i = 0; i < 3; ++i)
        {
            // Only the first component is subsampled: S420 gives Y 2x2 and Cb and Cr 1x1.
            c->comp_info[i].h_samp_factor = i == 0 ? h : 1;
            c->comp_info[i].v_samp_factor = i == 0 ? v : 1;
            c->comp_info[i].component_id = componentId(o.ids, i);
        }
    }
    c->write_JFIF_header = o.jfifMarker ? TRUE : FALSE;
    c->write_Adobe_marker = o.adobeMarker ? TRUE : FALSE;
    c->restart_interval = static_cast<unsigned int>(o.restartInterval);
}

bool compressRows(jpeg_compress_struct* c, JpegError* err, const Picture* p, OutBuffer* out,
                  bool allTables)
{
    if (setjmp(err->jump))
        return false;
    jpeg_mem_dest(c, &out->data, &out->size);
    // Dimensions are set per picture, so later pictures may differ in size while sharing the first
    // picture's tables and component set-up.
    c->image_width = static_cast<JDIMENSION>(p->width);
    c->image_height = static_cast<JDIMENSION>(p->height);
    // With FALSE, tables already marked as written by jpeg_write_tables are left out, giving an
    // abbreviated stream.
    jpeg_start_compress(c, allTables ? TRUE : FALSE);
    while (c->next_scanline < c->image_height)
    {
        // Rows are read from the picture at rowBytes stride. libjpeg only reads them, but JSAMPROW
        // is not const.
        JSAMPROW row = const_cast<JSAMPROW>(p->data.data() + c->next_scanline * p->rowBytes());
        jpeg_write_scanlines(c, &row, 1);
    }
    jpeg_finish_compress(c);
    return true;
}

bool writeTables(jpeg_compress_struct* c, JpegError* err, OutBuffer* out)
{
    if (setjmp(err->jump))
        return false;
    jpeg_mem_dest(c, &out->data, &out->size);
    // Writes SOI, DQT, DHT and EOI, and marks the tables as written for later streams.
    jpeg_write_tables(c);
    return true;
}

bool setUp(jpeg_compress_struct* c, JpegError* err, const Picture* first, const JpegOptions* o)
{
    if (setjmp(err->jump))
        return false;
    jpeg_create_compress(c);
    configure(c, *first, *o);
    return true;
}

std::vector<uint8_t> take(OutBuffer& out)
{
    // Copies and frees the libjpeg buffer, then clears it so the next jpeg_mem_dest allocates a
    // new one.
    std::vector<uint8_t> bytes(out.data, out.data + out.size);
    std::free(out.data);
    out = {};
    return bytes;
}

void checkPicture(const Picture& p)
{
    if (p.bitsPerSample != 8 || p.empty())
        throw std::invalid_argument("JPEG needs a non-empty 8-bit picture");
}

// One libjpeg compressor configured once, so that the tables written first stay the tables of
// every stream compressed after them. Single-threaded; owns the libjpeg state.
class Compressor
{
public:
    Compressor(const Picture& first, const JpegOptions& options)
    {
        checkPicture(first);
        // The error manager is installed before jpeg_create_compress, which can itself report
        // errors.
        c_.err = jpeg_std_error(&err_.pub);
        err_.pub.error_exit = onJpegError;
        err_.pub.emit_message = quietWarning;
        if (!setUp(&c_, &err_, &first, &options))
            fail("set-up");
    }
    ~Compressor()
    {
        jpeg_destroy_compress(&c_);
        std::free(out_.data);
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    std::vector<uint8_t> tables()
    {
        if (!writeTables(&c_, &err_, &out_))
            fail("tables");
        return take(out_);
    }
    std::vector<uint8_t> compress(const Picture& p, bool allTables)
    {
        checkPicture(p);
        if (!compressRows(&c_, &err_, &p, &out_, allTables))
            fail("compression");
        return take(out_);
    }

private:
    [[noreturn]] void fail(const char* what)
    {
        throw std::runtime_error(std::string("JPEG ") + what + " failed: " + err_.message);
    }

    jpeg_compress_struct c_ {};
    JpegError err_ {};
    OutBuffer out_;
};

struct DecodeState
{
    jpeg_decompress_struct d;
    JpegError err;
};

bool decodeInto(DecodeState* s, const std::vector<uint8_t>* stream,
                const std::vector<uint8_t>* tables, int colour, Picture* out)
{
    // colour is -1 to keep libjpeg's guess of the stored colour space, 1 for RGB and 0 for YCbCr.
    if (setjmp(s->err.jump))
        return false;
    if (!tables->empty())
    {
        jpeg_mem_src(&s->d, tables->data(), static_cast<unsigned long>(tables->size()));
        // The tables stay in the decompressor for the image header read next.
        if (jpeg_read_header(&s->d, FALSE) != JPEG_HEADER_TABLES_ONLY)
            return false;
    }
    jpeg_mem_src(&s->d, stream->data(), static_cast<unsigned long>(stream->size()));
    if (jpeg_read_header(&s->d, TRUE) != JPEG_HEADER_OK)
        return false;
    // Three components are always decoded to RGB; any other count is decoded as gray.
    if (s->d.num_components == 3)
    {
        if (colour >= 0)
            s->d.jpeg_color_space = colour == 1 ? JCS_RGB : JCS_YCbCr;
        s->d.out_color_space = JCS_RGB;
    }
    else
    {
        s->d.out_color_space = JCS_GRAYSCALE;
    }
    jpeg_start_decompress(&s->d);
    // The temporary dies within this statement, before libjpeg can jump past it.
    *out = Picture(int(s->d.output_width), int(s->d.output_height), s->d.output_components, 8);
    while (s->d.output_scanline < s->d.output_height)
    {
        // Each scanline is written straight into the Picture's buffer at rowBytes stride.
        JSAMPROW row = out->data.data() + s->d.output_scanline * out->rowBytes();
        jpeg_read_scanlines(&s->d, &row, 1);
    }
    jpeg_finish_decompress(&s->d);
    return true;
}
} // namespace

std::pair<int, int> samplingFactors(JpegSampling sampling)
{
    switch (sampling)
    {
    case JpegSampling::S444:
        return {1, 1};
    case JpegSampling::S422:
        return {2, 1};
    case JpegSampling::S420:
        return {2, 2};
    }
    return {1, 1};
}

JpegSet encodeJpegAbbreviated(const std::vector<Picture>& pictures, const JpegOptions& options)
{
    if (pictures.empty())
        throw std::invalid_argument("no pictures to encode");
    Compressor c(pictures.front(), options);
    JpegSet set;
    set.tables = c.tables();
    for (const auto& p : pictures)
        set.images.push_back(c.compress(p, false));
    return set;
}

std::vector<uint8_t> encodeJpeg(const Picture& picture, const JpegOptions& options)
{
    Compressor c(picture, options);
    return c.compress(picture, true);
}

Picture decodeJpeg(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& tables,
                   std::optional<JpegColour> colour)
{
    if (stream.empty())
        throw std::runtime_error("empty JPEG stream");
    // Value-initialised, so message is empty unless libjpeg reports an error. A header check that
    // fails without an error throws with an empty message.
    DecodeState s {};
    s.d.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = onJpegError;
    s.err.pub.emit_message = quietWarning;
    jpeg_create_decompress(&s.d);
    Picture out;
    const int code = colour ? (*colour == JpegColour::Rgb ? 1 : 0) : -1;
    const bool ok = decodeInto(&s, &stream, &tables, code, &out);
    // The message is copied before the decompressor is destroyed.
    const std::string message = s.err.message;
    jpeg_destroy_decompress(&s.d);
    if (!ok)
        throw std::runtime_error("JPEG decoding failed: " + message);
    return out;
}
} // namespace corvane::test
