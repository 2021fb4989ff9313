#pragma once

#include "fixture_picture.h"

#include <cstdint>
#include <optional>
#include <vector>

// Encoders for fixture tile and strip payloads (JPEG through libjpeg, JPEG 2000 through
// OpenJPEG, TIFF LZW of our own, Deflate through zlib) and the plain reference decoders the
// fixture checks use. Every function is stateless and thread-safe; failures throw
// std::runtime_error (test support only).

namespace corvane::test
{
// Compression codes as TIFF stores them.
enum TiffCompression : uint16_t
{
    kCompressionNone = 1,
    kCompressionLzw = 5,
    kCompressionJpeg = 7,
    kCompressionDeflate = 8,
    kCompressionJ2kYCbCr = 33003,
    kCompressionJ2kRgb = 33005,
};

enum class JpegSampling
{
    S444, // 1x1 on every component
    S422, // 2x1 on the first component
    S420, // 2x2 on the first component
};

enum class JpegComponentIds
{
    Ids012,
    Ids123,
    IdsRGB, // 'R', 'G', 'B'
};

enum class JpegColour
{
    YCbCr, // RGB input converted to YCbCr
    Rgb,   // RGB stored as it is, no colour transform
};

struct JpegOptions
{
    int quality = 85;
    JpegSampling sampling = JpegSampling::S420;
    JpegComponentIds ids = JpegComponentIds::Ids123;
    JpegColour colour = JpegColour::YCbCr;
    bool jfifMarker = false;  // APP0, which TIFF tiles normally lack
    bool adobeMarker = false; // APP14 with the colour transform flag
    int restartInterval = 0;  // in MCUs; 0 = none
};

// Subsampling factors (h, v) of the first component, as YCbCrSubSampling records them.
std::pair<int, int> samplingFactors(JpegSampling sampling);

// A shared tables-only stream (SOI, DQT, DHT, EOI: what JPEGTables holds) and one abbreviated
// stream per picture (SOI, SOF, SOS, data, EOI, no tables). Gray pictures give one component.
struct JpegSet
{
    std::vector<uint8_t> tables;
    std::vector<std::vector<uint8_t>> images;
};
JpegSet encodeJpegAbbreviated(const std::vector<Picture>& pictures, const JpegOptions& options);

// A complete, self-contained JPEG stream.
std::vector<uint8_t> encodeJpeg(const Picture& picture, const JpegOptions& options);

// Decodes with plain libjpeg, loading `tables` first when given (libjpeg's own abbreviated-stream
// support). `colour` overrides libjpeg's guess of the stored colour space; the result is RGB (or
// gray for one component).
Picture decodeJpeg(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& tables = {},
                   std::optional<JpegColour> colour = std::nullopt);

// TIFF LZW (TIFF 6.0 section 13: MSB-first codes, ClearCode first, code width growing one code
// early, as libtiff writes it).
std::vector<uint8_t> encodeLzw(const std::vector<uint8_t>& data);

// zlib stream (TIFF compression 8).
std::vector<uint8_t> encodeDeflate(const std::vector<uint8_t>& data);

// The picture's samples as a TIFF strip or tile stores them: in the file's byte order, with
// horizontal differencing (predictor 2) applied to sample values when asked, then compressed
// (1 none, 5 LZW, 8 Deflate).
std::vector<uint8_t> encodeTiffBlock(const Picture& picture, uint16_t compression, int predictor,
                                     bool bigEndian);

enum class J2kLayout
{
    Direct,   // components as the picture has them (RGB with the reversible colour transform)
    YCbCr422, // RGB converted to YCbCr; Cb and Cr with XRsiz 2, YRsiz 1
};

// A raw JPEG 2000 codestream (J2K, not JP2), lossless unless `compressionRatio` > 1.
std::vector<uint8_t> encodeJ2k(const Picture& picture, J2kLayout layout,
                               float compressionRatio = 0);

// A codestream decoded by OpenJPEG: every component at its own resolution.
struct J2kComponent
{
    int width = 0, height = 0;
    int dx = 1, dy = 1;
    int precision = 0;
    std::vector<int32_t> samples;
};
std::vector<J2kComponent> decodeJ2k(const std::vector<uint8_t>& codestream);

// The three planes a YCbCr 4:2:2 codestream of `rgb` holds: Y full size, Cb and Cr
// ceil(width / 2) wide (JFIF equations, horizontal pairs averaged).
struct YCbCrPlanes
{
    Picture y, cb, cr;
};
YCbCrPlanes toYCbCr422(const Picture& rgb);
} // namespace corvane::test
