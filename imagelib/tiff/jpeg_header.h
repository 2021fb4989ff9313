#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// One marker segment copied out of a scanned header: the marker bytes (FF xx), the length field
// and the payload, so that copies laid end to end form a valid table stream.
struct vx_jpeg_segment
{
    uint8_t marker = 0;
    std::vector<uint8_t> bytes;
};

// What a JPEG stream says up to its first scan. Filled by scanJPEGHeader; a plain value that owns
// its segment copies and only points at (never owns) the scanned bytes through data.
struct vx_jpeg_header
{
    static constexpr int maxComponents = 4;

    std::span<const uint8_t> data;
    bool complete = false;
    int width = 0;
    int height = 0;
    int componentCount = 0;
    uint8_t componentIds[maxComponents] {};
    uint8_t newIds[maxComponents] {};
    uint8_t hSampling[maxComponents] {};
    uint8_t vSampling[maxComponents] {};
    uint8_t quantTables[maxComponents] {};
    int maxHSampling = 1;
    int maxVSampling = 1;
    int subsampling = 5; // 1 (1x1), 2 (2x1), 3 (1x2), 4 (2x2), 5 anything else
    int colourGuess = 0; // 4 RGB, 3 YCbCr, 0 no guess
    int restartInterval = 0;
    bool jfif = false;
    bool sawFrame = false;
    bool sawTables = false;
    std::vector<vx_jpeg_segment> segments; // DQT, DHT, SOF and SOS header, in stream order
};

// Scans markers from the start of data up to the first start-of-scan (or end-of-image). Every
// segment length is checked against the data: a truncated or malformed header stops the scan
// with complete false. Returns header.complete. The header's data refers to the given bytes.
bool scanJPEGHeader(vx_jpeg_header& header, std::span<const uint8_t> data);

// The same scan, in rewrite mode when rewrite is true: header must hold a previous scan of the
// same bytes whose newIds were then changed (fixComponentIdentifiers does this). A frame whose
// identifiers are the previously scanned ones gets newIds written over them, and so do the
// matching selectors of the scan header after it; the stream keeps its length. Afterwards the
// header describes the rewritten bytes (componentIds equal newIds).
bool scanJPEGHeader(vx_jpeg_header& header, std::span<uint8_t> data, bool rewrite);

// Relabels the components of a 3-component frame with identifiers 0, 1, 2 so that a decoder
// following the usual conventions picks the right colour space: R, G, B when no component is
// subsampled, 1, 2, 3 otherwise. header must come from scanning data; incomplete headers are
// left alone. Returns true when data was changed.
bool fixComponentIdentifiers(vx_jpeg_header& header, std::span<uint8_t> data);
