// The fixture writer and encoders checked against independent readers (libtiff and its tools,
// libjpeg, OpenJPEG's tools): every later reader test trusts these files.

#include "fixture_codecs.h"
#include "fixture_reference.h"
#include "fixture_slides.h"
#include "fixture_tiff_writer.h"
#include "paths.h"

#include <functional>
#include <gtest/gtest.h>

using namespace corvane::test;

namespace
{
// One row of the layout table: each entry is written as a two-directory file and checked against
// tiffdump and libtiff in EveryFieldTypeAndLayoutReadsBackThroughLibtiff.
struct LayoutCase
{
    // Used both for SCOPED_TRACE and as the stem of the scratch file name, so entries must stay
    // distinct or later files overwrite earlier ones.
    const char* name;
    TiffLayout layout;
    // Expected leading bytes of the written file, compared byte for byte: four bytes for classic
    // layouts and eight for BigTIFF ones.
    std::vector<uint8_t> header;
};

// The last two entries use Packed placement, the only case where the test also checks where the
// directories land.
const LayoutCase kLayouts[] = {
    {"classic-le", {false, false, DirectoryPlacement::AfterData}, {0x49, 0x49, 0x2A, 0x00}},
    {"classic-be", {false, true, DirectoryPlacement::AfterData}, {0x4D, 0x4D, 0x00, 0x2A}},
    {"bigtiff-le",
     {true, false, DirectoryPlacement::AfterData},
     {0x49, 0x49, 0x2B, 0x00, 0x08, 0x00, 0x00, 0x00}},
    {"bigtiff-be",
     {true, true, DirectoryPlacement::AfterData},
     {0x4D, 0x4D, 0x00, 0x2B, 0x00, 0x08, 0x00, 0x00}},
    {"packed-classic-le", {false, false, DirectoryPlacement::Packed}, {0x49, 0x49, 0x2A, 0x00}},
    {"packed-bigtiff-be",
     {true, true, DirectoryPlacement::Packed},
     {0x4D, 0x4D, 0x00, 0x2B, 0x00, 0x08, 0x00, 0x00}},
};

// A 3 x 2 gray strip image carrying one entry of every field type.
TiffDirectory everyTypeDirectory(bool bigTiff, std::vector<uint8_t> strip, uint16_t offsetsType)
{
    TiffDirectory d;
    d.tiled = false;
    // Offsets and byte counts share one field type, so a caller passing kShort checks that the
    // writer can emit and libtiff accept SHORT strip offsets.
    d.offsetsType = d.byteCountsType = offsetsType;
    // Signed values are passed as their two's-complement bit patterns masked to the field width:
    // -5 becomes 0xFFFB (65531) and 0xFE as SBYTE reads back as -2, which is what the tiffdump
    // lines expect.
    d.add(TiffEntry::longs(kImageWidth, {3}))
        .add(TiffEntry::shorts(kImageLength, {2}))
        .add(TiffEntry::shorts(kBitsPerSample, {8}))
        .add(TiffEntry::shorts(kCompression, {1}))
        .add(TiffEntry::shorts(kPhotometric, {1}))
        .add(TiffEntry::shorts(kRowsPerStrip, {2}))
        .add(TiffEntry::ascii(kImageDescription, "hello world"))
        .add(TiffEntry::rational(kXResolution, 1, 3))
        .add(TiffEntry::bytes(65000, kByte, {1, 2, 3, 250, 7}))
        .add(TiffEntry::integers(65001, kSShort, {uint64_t(-5) & 0xFFFF, 7}))
        .add(TiffEntry::integers(65002, kSLong, {uint64_t(-70000) & 0xFFFFFFFF}))
        .add(TiffEntry::rationals(65003, kSRational, {{uint32_t(-1), 4}}))
        .add(TiffEntry::floats(65004, {1.5f, -2.25f}))
        .add(TiffEntry::doubles(65005, {3.125}))
        .add(TiffEntry::undefined(65006, {9, 8, 7, 6, 5, 4, 3, 2, 1}))
        .add(TiffEntry::longs(65007, {100000, 200000, 4000000000u}))
        .add(TiffEntry::integers(65008, kSByte, {0xFE}));
    // LONG8 exists only in BigTIFF, so classic layouts leave tag 65009 out and the test expects
    // its dump line only when bigTiff is set.
    if (bigTiff)
        d.add(TiffEntry::long8s(65009, {1ull << 40, 5}));
    // A single strip; RowsPerStrip equals ImageLength (2), so the six bytes cover the whole 3 x 2
    // image.
    d.blocks = {std::move(strip)};
    return d;
}

// Builds the header line tiffdump prints for a directory, with the offset shown in decimal and
// hex: index 0, offset 8, next 0 gives "Directory 0: offset 8 (0x8) next 0".
std::string directoryLine(int index, uint64_t offset, uint64_t next)
{
    char line[128];
    std::snprintf(line, sizeof line, "Directory %d: offset %llu (0x%llx) next %llu", index,
                  (unsigned long long) offset, (unsigned long long) offset,
                  (unsigned long long) next);
    return line;
}
} // namespace

TEST(FixtureTiffWriter, EveryFieldTypeAndLayoutReadsBackThroughLibtiff)
{
    const auto dir = scratchDir("writer-types");
    for (const auto& c : kLayouts)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> strip0 {10, 20, 30, 40, 50, 60}, strip1 {1, 2, 3, 4, 5, 6};
        // The two directories differ in their strip data and offsets type (LONG then SHORT), so
        // reading both back shows the chain is followed and each directory keeps its own strip.
        auto written = writeTiff({everyTypeDirectory(c.layout.bigTiff, strip0, kLong),
                                  everyTypeDirectory(c.layout.bigTiff, strip1, kShort)},
                                 c.layout);
        const auto path = dir / (std::string(c.name) + ".tif");
        written.save(path);
        // Asserted first so the std::equal below never reads past the end of a short buffer.
        ASSERT_GE(written.bytes.size(), c.header.size());
        EXPECT_TRUE(std::equal(c.header.begin(), c.header.end(), written.bytes.begin()));

        const auto& d0 = written.directories[0];
        const auto& d1 = written.directories[1];
        // Packed placement puts the first directory straight after the header (8 bytes classic, 16
        // BigTIFF) and the second directly after the first; AfterData layouts have no fixed
        // offsets to check.
        if (c.layout.placement == DirectoryPlacement::Packed)
        {
            EXPECT_EQ(d0.offset, c.layout.bigTiff ? 16u : 8u);
            EXPECT_EQ(d1.offset, d0.offset + d0.byteSize);
        }

        // tiffdump prints raw entries without interpreting them, so its output checks each field's
        // tag, type code, count and values as written.
        const auto dump = runTool("tiffdump " + shellQuote(path.string()));
        ASSERT_EQ(dump.exitCode, 0) << dump.output;
        // Each line is searched for anywhere in the dump; only d1's StripOffsets is checked
        // because the SHORT type is the unusual case, and its value comes from the writer's
        // recorded block offset.
        std::vector<std::string> expected {
            directoryLine(0, d0.offset, d1.offset),
            directoryLine(1, d1.offset, 0),
            "ImageWidth (256) LONG (4) 1<3>",
            "ImageLength (257) SHORT (3) 1<2>",
            "ImageDescription (270) ASCII (2) 12<hello world\\0>",
            "XResolution (282) RATIONAL (5) 1<0.333333>",
            "StripOffsets (273) SHORT (3) 1<" + std::to_string(d1.blockOffsets[0]) + ">",
            "65000 (0xfde8) BYTE (1) 5<0x1 0x2 0x3 0xfa 0x7>",
            "65001 (0xfde9) SSHORT (8) 2<-5 7>",
            "65002 (0xfdea) SLONG (9) 1<-70000>",
            "65003 (0xfdeb) SRATIONAL (10) 1<-0.25>",
            "65004 (0xfdec) FLOAT (11) 2<1.5 -2.25>",
            "65005 (0xfded) DOUBLE (12) 1<3.125>",
            "65006 (0xfdee) UNDEFINED (7) 9<0x9 0x8 0x7 0x6 0x5 0x4 0x3 0x2 0x1>",
            "65007 (0xfdef) LONG (4) 3<100000 200000 4000000000>",
            "65008 (0xfdf0) SBYTE (6) 1<-2>",
        };
        // 1099511627776 is 1 << 40, a value that only fits an 8-byte field.
        if (c.layout.bigTiff)
            expected.push_back("65009 (0xfdf1) LONG8 (16) 2<1099511627776 5>");
        for (const auto& line : expected)
            EXPECT_NE(dump.output.find(line), std::string::npos) << "missing: " << line;

        // A second, independent check through the libtiff API: both directories must open, decode
        // to the exact strip bytes, and the ASCII field must lose its terminating NUL.
        const auto read = readWithLibtiff(path);
        ASSERT_TRUE(read.opened) << read.messages;
        ASSERT_EQ(read.directories.size(), 2u) << read.messages;
        ASSERT_TRUE(read.directories[0].decoded && read.directories[1].decoded);
        EXPECT_EQ(read.directories[0].decoded->data, strip0);
        EXPECT_EQ(read.directories[1].decoded->data, strip1);
        EXPECT_EQ(read.directories[0].description, "hello world");
    }
}

namespace
{
// Linear congruential step modulo 2^32 that returns the top eight bits of the new state; from
// state 7 the state becomes 1025555898 and the result is 61.
uint32_t lcg(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 24;
}

// Deterministic 8-bit gray noise, seeded identically on every call, so a failing case reproduces
// exactly.
Picture noise(int w, int h)
{
    Picture p(w, h, 1, 8);
    uint32_t s = 7;
    for (auto& b : p.data)
        b = static_cast<uint8_t>(lcg(s));
    return p;
}

Picture filled(int w, int h, uint8_t value)
{
    Picture p(w, h, 1, 8);
    std::fill(p.data.begin(), p.data.end(), value);
    return p;
}

struct LosslessCase
{
    const char* name;
    std::function<Picture()> picture;
    uint16_t compression;
    int predictor;
    bool bigEndian;
};

// Writes a classic TIFF with one strip holding the whole image; Photometric is RGB for three
// channels and min-is-black otherwise, and BitsPerSample is repeated once per channel.
void writeStripImage(const std::filesystem::path& path, const Picture& p, uint16_t compression,
                     int predictor, bool bigEndian)
{
    TiffDirectory d;
    d.tiled = false;
    d.add(TiffEntry::longs(kImageWidth, {uint64_t(p.width)}))
        .add(TiffEntry::longs(kImageLength, {uint64_t(p.height)}))
        .add(TiffEntry::shorts(kBitsPerSample,
                               std::vector<uint64_t>(size_t(p.channels), p.bitsPerSample)))
        .add(TiffEntry::shorts(kCompression, {compression}))
        .add(TiffEntry::shorts(kPhotometric, {p.channels == 3 ? 2u : 1u}))
        .add(TiffEntry::shorts(kSamplesPerPixel, {uint64_t(p.channels)}))
        .add(TiffEntry::longs(kRowsPerStrip, {uint64_t(p.height)}));
    // The Predictor tag is written only when it differs from 1, so the no-predictor cases also
    // check that libtiff applies none when the tag is absent.
    if (predictor != 1)
        d.add(TiffEntry::shorts(kPredictor, {uint64_t(predictor)}));
    // The byte order is passed to the encoder as well, since 16-bit samples must be stored in the
    // file's byte order before compression.
    d.blocks = {encodeTiffBlock(p, compression, predictor, bigEndian)};
    writeTiff({d}, TiffLayout {false, bigEndian, DirectoryPlacement::AfterData}).save(path);
}
} // namespace

// The LZW encoder must match libtiff's reading of TIFF LZW exactly: code width growth one code
// early, table clears, the end code's width. Noise fills the table many times over.
TEST(FixtureCodecs, LosslessStripsDecodeExactlyWithLibtiff)
{
    // The one-pixel and 1000-identical cases cover the shortest LZW stream and long runs; odd
    // widths such as 257 and 129 keep rows from being a multiple of common block sizes.
    const LosslessCase cases[] = {
        {"lzw-one-byte", [] { return filled(1, 1, 0x41); }, kCompressionLzw, 1, false},
        {"lzw-1000-identical", [] { return filled(1000, 1, 0x41); }, kCompressionLzw, 1, false},
        {"lzw-noise-many-clears", [] { return noise(300, 300); }, kCompressionLzw, 1, false},
        {"lzw-rgb8-predictor", [] { return syntheticPicture(257, 64, PixelKind::Rgb8); },
         kCompressionLzw, 2, false},
        {"lzw-gray16-predictor-be", [] { return syntheticPicture(129, 50, PixelKind::Gray16); },
         kCompressionLzw, 2, true},
        {"lzw-rgb16-predictor-le", [] { return syntheticPicture(100, 40, PixelKind::Rgb16); },
         kCompressionLzw, 2, false},
        {"lzw-rgb16-be", [] { return syntheticPicture(100, 40, PixelKind::Rgb16); },
         kCompressionLzw, 1, true},
        {"deflate-rgb8-predictor", [] { return syntheticPicture(200, 60, PixelKind::Rgb8); },
         kCompressionDeflate, 2, false},
        {"deflate-gray16-predictor-be", [] { return syntheticPicture(200, 60, PixelKind::Gray16); },
         kCompressionDeflate, 2, true},
        {"none-rgb16-be", [] { return syntheticPicture(50, 20, PixelKind::Rgb16); },
         kCompressionNone, 1, true},
    };
    const auto dir = scratchDir("lossless");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Picture p = c.picture();
        const auto path = dir / (std::string(c.name) + ".tif");
        writeStripImage(path, p, c.compression, c.predictor, c.bigEndian);

        const auto read = readWithLibtiff(path);
        ASSERT_EQ(read.directories.size(), 1u) << read.messages;
        // An empty message string means libtiff issued no warnings, not only that it decoded.
        EXPECT_EQ(read.messages, "");
        ASSERT_TRUE(read.directories[0].decoded) << read.messages;
        EXPECT_EQ(comparePictures(*read.directories[0].decoded, p).maxAbs, 0u)
            << comparePictures(*read.directories[0].decoded, p);

        // tiffcp rewrites the file uncompressed through libtiff's own codec, and decoding that
        // copy must give the source bytes exactly, a second path that does not use this writer's
        // compressed layout.
        const auto copy = dir / (std::string(c.name) + ".none.tif");
        const auto r = runTool("tiffcp -c none " + shellQuote(path.string()) + " " +
                               shellQuote(copy.string()));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output, "");
        const auto plain = readWithLibtiff(copy);
        ASSERT_EQ(plain.directories.size(), 1u);
        ASSERT_TRUE(plain.directories[0].decoded);
        EXPECT_EQ(plain.directories[0].decoded->data, p.data);
    }
}

namespace
{
// One marker segment: the marker's second byte and the bytes after its two-byte length field.
struct Segment
{
    uint8_t marker;
    std::vector<uint8_t> body;
};

// Marker segments up to and including SOS (or EOI).
std::vector<Segment> segmentsOf(const std::vector<uint8_t>& jpeg)
{
    // Starts at offset 2 to skip the SOI marker, and stops at the first byte that is not 0xFF or
    // when fewer than four bytes remain.
    std::vector<Segment> out;
    size_t i = 2;
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF)
    {
        const uint8_t marker = jpeg[i + 1];
        // EOI carries no length field, so it is recorded with an empty body before any length is
        // read.
        if (marker == 0xD9)
        {
            out.push_back({marker, {}});
            break;
        }
        // The big-endian length counts its own two bytes, so the body runs from i + 4 to i + 2 +
        // length; a length of 5 gives a three-byte body.
        const size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        out.push_back(
            {marker, std::vector<uint8_t>(jpeg.begin() + i + 4, jpeg.begin() + i + 2 + length)});
        i += 2 + length;
        // Parsing stops after SOS because entropy-coded data follows and is not made of marker
        // segments.
        if (marker == 0xDA)
            break;
    }
    return out;
}

bool hasMarker(const std::vector<Segment>& s, uint8_t marker)
{
    return std::any_of(s.begin(), s.end(), [&](const Segment& x) { return x.marker == marker; });
}

// The component identifiers the SOF segment must hold for each identifier convention, checked byte
// by byte.
struct JpegCase
{
    const char* name;
    JpegSampling sampling;
    JpegComponentIds ids;
    JpegColour colour;
    std::array<uint8_t, 3> expectedIds;
};
} // namespace

TEST(FixtureCodecs, JpegTablesAndTilesCarryTheAskedParametersAndDecodeWithLibjpeg)
{
    const JpegCase cases[] = {
        {"aperio-rgb-444-012",
         JpegSampling::S444,
         JpegComponentIds::Ids012,
         JpegColour::Rgb,
         {0, 1, 2}},
        {"ycbcr-420-123",
         JpegSampling::S420,
         JpegComponentIds::Ids123,
         JpegColour::YCbCr,
         {1, 2, 3}},
        {"ycbcr-422-012",
         JpegSampling::S422,
         JpegComponentIds::Ids012,
         JpegColour::YCbCr,
         {0, 1, 2}},
        {"rgb-444-RGB",
         JpegSampling::S444,
         JpegComponentIds::IdsRGB,
         JpegColour::Rgb,
         {'R', 'G', 'B'}},
    };
    // Two pictures of different sizes let the test confirm each abbreviated stream's SOF carries
    // its own height and width.
    const Picture a = syntheticPicture(200, 120, PixelKind::Rgb8, 0);
    const Picture b = syntheticPicture(64, 40, PixelKind::Rgb8, 3);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        JpegOptions o;
        o.quality = 90;
        o.sampling = c.sampling;
        o.ids = c.ids;
        o.colour = c.colour;
        const auto set = encodeJpegAbbreviated({a, b}, o);
        const auto tables = segmentsOf(set.tables);
        // The tables stream must hold quantization (0xDB) and Huffman (0xC4) tables but no frame
        // header or scan.
        EXPECT_TRUE(hasMarker(tables, 0xDB) && hasMarker(tables, 0xC4));
        EXPECT_FALSE(hasMarker(tables, 0xC0) || hasMarker(tables, 0xDA));
        ASSERT_EQ(set.images.size(), 2u);
        const auto [h, v] = samplingFactors(c.sampling);
        for (size_t i = 0; i < 2; ++i)
        {
            const Picture& source = i == 0 ? a : b;
            const auto segments = segmentsOf(set.images[i]);
            EXPECT_FALSE(hasMarker(segments, 0xDB) || hasMarker(segments, 0xC4))
                << "abbreviated stream carries tables";
            // The image streams may not carry the 0xE0 or 0xEE application markers either.
            EXPECT_FALSE(hasMarker(segments, 0xE0) || hasMarker(segments, 0xEE));
            const auto sof = std::find_if(segments.begin(), segments.end(),
                                          [](const Segment& s) { return s.marker == 0xC0; });
            ASSERT_NE(sof, segments.end());
            // A baseline SOF body for three components is 15 bytes: precision, height, width,
            // component count, then three bytes per component.
            ASSERT_EQ(sof->body.size(), 15u);
            EXPECT_EQ((sof->body[1] << 8) | sof->body[2], source.height);
            EXPECT_EQ((sof->body[3] << 8) | sof->body[4], source.width);
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_EQ(sof->body[6 + 3 * k], c.expectedIds[size_t(k)]);
                // Only the first component carries the sampling factors, packed as h << 4 | v, so
                // h = 2 and v = 2 would give 0x22; the other two must be 0x11.
                EXPECT_EQ(sof->body[7 + 3 * k], k == 0 ? (h << 4 | v) : 0x11);
            }
            // Decoding joins the image stream with the shared tables stream, so a mismatch between
            // them fails here.
            const Picture decoded = decodeJpeg(set.images[i], set.tables, c.colour);
            const auto d = comparePictures(decoded, source);
            // Chroma subsampling moves colour at the sharp block edges.
            const bool subsampled = c.sampling != JpegSampling::S444;
            EXPECT_LE(d.maxAbs, subsampled ? 96u : 80u) << d;
            EXPECT_LE(d.meanAbs, subsampled ? 8.0 : 4.0) << d;
        }
        // A complete stream from the same options must decode to the same pixels as the
        // abbreviated one plus tables, showing the shared tables are the ones the image was coded
        // with.
        const auto complete = encodeJpeg(a, o);
        EXPECT_TRUE(hasMarker(segmentsOf(complete), 0xDB) && hasMarker(segmentsOf(complete), 0xC4));
        EXPECT_EQ(decodeJpeg(complete, {}, c.colour).data,
                  decodeJpeg(set.images[0], set.tables, c.colour).data);
    }
}

namespace
{
// Planar components as opj_decompress writes them to a ".rawl" file.
std::vector<std::vector<uint32_t>> readRawl(const std::filesystem::path& path,
                                            const std::vector<size_t>& samples, int bytes)
{
    // Reads the planes one after another, each stored as little-endian samples of one or two
    // bytes; a 93 x 70 gray16 image needs 6510 samples, 13020 bytes.
    const auto data = readFileBytes(path);
    std::vector<std::vector<uint32_t>> planes;
    size_t at = 0;
    for (size_t n : samples)
    {
        std::vector<uint32_t> plane(n);
        // Stops filling early when the file runs short, leaving the rest of the plane zero; the
        // EXPECT below then reports the size mismatch.
        for (size_t i = 0; i < n && at + bytes <= data.size(); ++i, at += size_t(bytes))
            plane[i] = bytes == 1 ? data[at] : uint32_t(data[at] | data[at + 1] << 8);
        planes.push_back(std::move(plane));
    }
    // The file must be consumed exactly, so a wrong plane size or sample width shows up even when
    // the values happen to match.
    EXPECT_EQ(at, data.size());
    return planes;
}

// Largest absolute difference between a row-major plane and one channel of the picture; values are
// cast to int before subtracting so a negative difference does not wrap.
uint32_t maxPlaneError(const std::vector<uint32_t>& plane, const Picture& p, int channel)
{
    uint32_t worst = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            worst = std::max(worst, uint32_t(std::abs(int(plane[size_t(y) * p.width + x]) -
                                                      int(p.sample(x, y, channel)))));
    return worst;
}
} // namespace

// Each codestream is checked three ways: opj_dump for the header, opj_decompress for the pixels,
// and decodeJ2k for the component layout.
TEST(FixtureCodecs, Jpeg2000CodestreamsDecodeWithOpenJpegTools)
{
    ASSERT_TRUE(toolAvailable("opj_decompress") && toolAvailable("opj_dump"))
        << "OpenJPEG tools missing: run scripts/install-deps.sh";
    struct Case
    {
        const char* name;
        PixelKind kind;
        J2kLayout layout;
        uint32_t tolerance;
    };
    const Case cases[] = {
        {"rgb8", PixelKind::Rgb8, J2kLayout::Direct, 0},
        {"gray16", PixelKind::Gray16, J2kLayout::Direct, 0},
        {"gray8", PixelKind::Gray8, J2kLayout::Direct, 0},
        // Chroma halved horizontally: only the colour at sharp vertical edges may move.
        {"ycbcr422", PixelKind::Rgb8, J2kLayout::YCbCr422, 64},
    };
    const auto dir = scratchDir("j2k");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Picture p = syntheticPicture(93, 70, c.kind, 1);
        const auto stream = encodeJ2k(p, c.layout);
        ASSERT_GE(stream.size(), 4u);
        EXPECT_EQ(stream[0], 0xFF);
        // Checks the first two bytes are the SOC marker, so the output is a bare codestream rather
        // than a JP2 container.
        EXPECT_EQ(stream[1], 0x4F) << "a raw codestream starts with SOC, not a JP2 box";
        const auto path = dir / (std::string(c.name) + ".j2k");
        writeFileBytes(path, stream);

        const auto dump = runTool("opj_dump -i " + shellQuote(path.string()));
        ASSERT_EQ(dump.exitCode, 0) << dump.output;
        EXPECT_NE(dump.output.find("numcomps=" + std::to_string(p.channels)), std::string::npos);
        EXPECT_NE(dump.output.find("prec=" + std::to_string(p.bitsPerSample)), std::string::npos);
        // Only the 4:2:2 layout may report a component with dx=2, dy=1; any other layout showing
        // it, or 4:2:2 not showing it, fails.
        const bool halved = dump.output.find("dx=2, dy=1") != std::string::npos;
        EXPECT_EQ(halved, c.layout == J2kLayout::YCbCr422) << dump.output;

        const auto raw = dir / (std::string(c.name) + ".rawl");
        const auto r = runTool("opj_decompress -i " + shellQuote(path.string()) + " -o " +
                               shellQuote(raw.string()));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        // opj_decompress turns subsampled YCbCr into full-size RGB itself.
        const auto planes =
            readRawl(raw, std::vector<size_t>(size_t(p.channels), size_t(p.width) * p.height),
                     p.bitsPerSample / 8);
        for (int ch = 0; ch < p.channels; ++ch)
            EXPECT_LE(maxPlaneError(planes[size_t(ch)], p, ch), c.tolerance) << "channel " << ch;

        const auto api = decodeJ2k(stream);
        ASSERT_EQ(api.size(), size_t(p.channels));
        // Index 1 % size is 0 for a one-channel image and 1, the first chroma component, for three
        // channels; only the latter is halved, and only in 4:2:2.
        EXPECT_EQ(api[1 % api.size()].dx, c.layout == J2kLayout::YCbCr422 ? 2 : 1);
    }
}

// The hostile-edit helpers must hit exactly the field they name: libtiff then reports the
// matching fault.
TEST(FixtureTiffWriter, HostileEditsHitTheNamedField)
{
    // Each case pairs an edit with the tool expected to report it and the exact text that shows
    // the named field was hit.
    struct Case
    {
        const char* name;
        std::function<void(FixtureSlide&)> mutate;
        const char* tool;
        std::string expected;
    };
    const Case cases[] = {
        {"directory loop",
         [](FixtureSlide& s)
         {
             // Points the next-directory offset of directory 2 back at directory 0, closing the
             // chain into a loop.
             setNextDirectoryOffset(s.file, 2, s.file.directories[0].offset);
             s.save();
         },
         "tiffinfo", "looping to directory 0"},
        {"count beyond the file",
         [](FixtureSlide& s)
         {
             // 1u << 30 is 1073741824, the count tiffdump must echo for TileOffsets.
             setEntryCount(s.file, 0, kTileOffsets, 1u << 30);
             s.save();
         },
         "tiffdump", "TileOffsets (324) LONG (4) 1073741824<"},
        {"values beyond the file",
         [](FixtureSlide& s)
         {
             setEntryValueField(s.file, 0, kImageDescription, 1u << 30);
             s.save();
         },
         "tiffinfo", "IO error during reading of \"ImageDescription\""},
        {"tile offset beyond the file",
         [](FixtureSlide& s)
         {
             // Changes only the second TileOffsets value; the expected text requires the first
             // offset, 8, to be untouched.
             setEntryValue(s.file, 0, kTileOffsets, 1, 1u << 30);
             s.save();
         },
         "tiffdump", "TileOffsets (324) LONG (4) 6<8 1073741824 "},
        {"unknown field type",
         [](FixtureSlide& s)
         {
             setEntryType(s.file, 0, kPhotometric, 14);
             s.save();
         },
         "tiffdump", "Photometric (262) 14 (14)"},
        {"first directory beyond the file",
         [](FixtureSlide& s)
         {
             setFirstDirectoryOffset(s.file, 1u << 30);
             s.save();
         },
         "tiffinfo", "Failed to read directory at offset 1073741824"},
        {"truncated inside the first directory",
         [](FixtureSlide& s) { truncateFile(s.path, s.file.directories[0].offset + 1); },
         "tiffinfo", "Can not read TIFF directory count"},
        {"flipped byte-order mark", [](FixtureSlide& s) { flipBytes(s.path, 0, 2); }, "tiffinfo",
         "bad magic number"},
    };
    const auto dir = scratchDir("hostile");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PyramidOptions o;
        o.name = std::string(c.name) + ".tif";
        o.description = "hostile edits";
        o.width = 300;
        o.height = 200;
        // A fresh 300 x 200 pyramid per case, so each edit starts from an unedited file.
        auto slide = buildPyramid(dir, o);
        const auto command = std::string(c.tool) + " " + shellQuote(slide.path.string());
        const auto before = runTool(command);
        // The expected text must be absent before the edit, so it cannot come from the unedited
        // file.
        EXPECT_EQ(before.output.find(c.expected), std::string::npos);
        c.mutate(slide);
        const auto after = runTool(command);
        // After the edit the same command must report the expected text, tying the message to the
        // edited field.
        EXPECT_NE(after.output.find(c.expected), std::string::npos) << after.output;
    }
}
