/*
 * Walks a JPEG's marker segments up to the first scan header. It records the frame's size,
 * sampling, component identifiers and tables in a vx_jpeg_header, and keeps copies of the frame,
 * table and scan-header segments. The same walk can also rewrite: fixComponentIdentifiers stores
 * new identifiers in newIds and scans the same bytes again. readFrame then writes them over the
 * frame's identifiers, and readScan writes them over the matching selectors of the scan header,
 * but only when the frame still shows the identifiers the previous scan recorded.
 */
#include "jpeg_header.h"

#include "jpeg_markers.h"

#include <algorithm>

namespace
{

constexpr uint8_t idsRGB[3] = {'R', 'G', 'B'};
constexpr uint8_t ids123[3] = {1, 2, 3};
constexpr uint8_t ids012[3] = {0, 1, 2};

// Big-endian 16-bit value, as JPEG segment lengths and sizes are.
int read16(const uint8_t* p)
{
    return (p[0] << 8) | p[1];
}

bool idsEqual(const uint8_t* ids, const uint8_t (&expected)[3])
{
    return std::equal(expected, expected + 3, ids);
}

// Codes the largest sampling factors: 1 for 1x1, 2 for 2x1, 3 for 1x2, 4 for 2x2, and 5 for
// anything else.
int subsamplingCode(int h, int v)
{
    if (h == 1 && v == 1)
        return 1;
    if (h == 2 && v == 1)
        return 2;
    if (h == 1 && v == 2)
        return 3;
    if (h == 2 && v == 2)
        return 4;
    return 5;
}

// With three components, identifiers 0,1,2 give 4 when unsubsampled and 3 otherwise, 1,2,3 give 3,
// and 'R','G','B' give 4. Anything else, including another component count, gives 0.
int guessColour(const vx_jpeg_header& h)
{
    if (h.componentCount != 3)
        return 0;
    if (idsEqual(h.componentIds, ids012))
        return h.maxHSampling == 1 && h.maxVSampling == 1 ? 4 : 3;
    if (idsEqual(h.componentIds, ids123))
        return 3;
    if (idsEqual(h.componentIds, idsRGB))
        return 4;
    return 0;
}

// What a rewrite scan replaces: a frame whose identifiers are `from` gets `to`, and so do the
// matching selectors of the scan header that follows it.
struct Rewrite
{
    bool active = false;
    int count = 0;
    uint8_t from[vx_jpeg_header::maxComponents] {};
    uint8_t to[vx_jpeg_header::maxComponents] {};
    bool frameRewritten = false;
};

// Frame header payload: precision, height, width, count, then 3 bytes per component.
bool readFrame(vx_jpeg_header& h, const uint8_t* payload, size_t size, uint8_t* writable,
               Rewrite& rw)
{
    if (size < 6)
        return false;
    const int count = payload[5];
    if (count < 1 || count > vx_jpeg_header::maxComponents || size < 6 + 3 * size_t(count))
        return false;
    // Rewrites only when the rewrite is active, the memory is writable, and the count and
    // identifiers match what the previous scan recorded; otherwise the frame is read as it stands.
    bool write = rw.active && writable && count == rw.count;
    for (int i = 0; write && i < count; ++i)
        write = payload[6 + 3 * i] == rw.from[i];
    // readScan rewrites selectors only after a frame that was rewritten.
    rw.frameRewritten = write;
    h.height = read16(payload + 1);
    h.width = read16(payload + 3);
    h.componentCount = count;
    h.maxHSampling = 1;
    h.maxVSampling = 1;
    for (int i = 0; i < count; ++i)
    {
        const uint8_t* c = payload + 6 + 3 * i;
        h.hSampling[i] = c[1] >> 4;
        h.vSampling[i] = c[1] & 0x0F;
        h.quantTables[i] = c[2];
        h.maxHSampling = std::max<int>(h.maxHSampling, h.hSampling[i]);
        h.maxVSampling = std::max<int>(h.maxVSampling, h.vSampling[i]);
        // componentIds and newIds both take the identifier as it now stands in the data, so a
        // later fix starts from the bytes themselves.
        const uint8_t id = write ? rw.to[i] : c[0];
        if (write)
            writable[6 + 3 * i] = id;
        h.componentIds[i] = id;
        h.newIds[i] = id;
    }
    // Unused slots are zeroed, so copies over all maxComponents entries carry no stale
    // identifiers.
    std::fill(h.componentIds + count, h.componentIds + vx_jpeg_header::maxComponents, 0);
    std::fill(h.newIds + count, h.newIds + vx_jpeg_header::maxComponents, 0);
    h.subsampling = subsamplingCode(h.maxHSampling, h.maxVSampling);
    h.colourGuess = guessColour(h);
    h.sawFrame = true;
    return true;
}

// Scan header payload: count, then selector and table pair per component, then 3 bytes.
bool readScan(const uint8_t* payload, size_t size, uint8_t* writable, const Rewrite& rw)
{
    if (size < 1)
        return false;
    const int count = payload[0];
    // The length must cover every selector pair and the three closing bytes before any of them is
    // read.
    if (size < 1 + 2 * size_t(count) + 3)
        return false;
    if (!rw.frameRewritten || !writable)
        return true;
    for (int s = 0; s < count; ++s)
    {
        const uint8_t selector = payload[1 + 2 * s];
        for (int i = 0; i < rw.count; ++i)
        {
            // A selector that matches no old identifier is left as it is.
            if (selector == rw.from[i])
            {
                writable[1 + 2 * s] = rw.to[i];
                break;
            }
        }
    }
    return true;
}

// writable is the same memory as data in rewrite mode, null otherwise. A rewrite takes the
// identifiers to replace and their replacements from the previous scan of the same bytes.
bool scan(vx_jpeg_header& h, std::span<const uint8_t> data, uint8_t* writable, bool rewrite)
{
    Rewrite rw;
    // The rewrite pairs are copied out first, because the reset below wipes the previous scan's
    // identifiers.
    if (rewrite && writable && h.sawFrame)
    {
        rw.active = true;
        rw.count = h.componentCount;
        std::copy(h.componentIds, h.componentIds + vx_jpeg_header::maxComponents, rw.from);
        std::copy(h.newIds, h.newIds + vx_jpeg_header::maxComponents, rw.to);
    }
    h = vx_jpeg_header {};
    h.data = data;

    const uint8_t* d = data.data();
    const size_t n = data.size();
    size_t p = 0;
    while (p < n)
    {
        if (d[p] != 0xFF)
            return false; // not a marker where one must be: malformed
        // Runs of 0xFF before a marker code are padding; markerStart then points at the last 0xFF,
        // so a copied segment starts with FF and its code.
        while (p < n && d[p] == 0xFF)
            ++p; // fill bytes
        if (p >= n)
            return false;
        const size_t markerStart = p - 1;
        const uint8_t marker = d[p++];
        // These markers have no length field.
        if (marker == jpeg_marker::TEM || marker == jpeg_marker::SOI ||
            (marker >= jpeg_marker::RST0 && marker <= jpeg_marker::RST0 + 7))
            continue;
        // FF 00 is a stuffed byte inside entropy-coded data, never a marker.
        if (marker == 0x00)
            return false;
        if (marker == jpeg_marker::EOI)
        {
            h.complete = h.sawFrame && h.sawTables;
            return h.complete;
        }
        if (n - p < 2)
            return false;
        const size_t length = size_t(read16(d + p));
        // The length counts its own two bytes and must fit in what is left.
        if (length < 2 || length > n - p)
            return false;
        const uint8_t* payload = d + p + 2;
        const size_t payloadSize = length - 2;
        uint8_t* writablePayload = writable ? writable + p + 2 : nullptr;
        const size_t end = p + length;
        bool copy = false;
        switch (marker)
        {
        case jpeg_marker::SOF0:
        case jpeg_marker::SOF1:
        case jpeg_marker::SOF2:
        case jpeg_marker::SOF9:
        case jpeg_marker::SOF10:
            if (!readFrame(h, payload, payloadSize, writablePayload, rw))
                return false;
            copy = true;
            break;
        case jpeg_marker::DHT:
        case jpeg_marker::DQT:
            h.sawTables = true;
            copy = true;
            break;
        case jpeg_marker::DRI:
            if (payloadSize < 2)
                return false;
            h.restartInterval = read16(payload);
            break;
        case jpeg_marker::SOS:
            if (!readScan(payload, payloadSize, writablePayload, rw))
                return false;
            // The copy is taken after any rewrite, so it holds the new selectors; the same holds
            // for the frame segment.
            h.segments.push_back({marker, std::vector<uint8_t>(d + markerStart, d + end)});
            // Unlike at EOI, a scan needs only a frame to count as complete.
            h.complete = h.sawFrame;
            return h.complete;
        case jpeg_marker::APP0:
            h.jfif = true;
            break;
        default:
            break;
        }
        if (copy)
            h.segments.push_back({marker, std::vector<uint8_t>(d + markerStart, d + end)});
        p = end;
    }
    return false;
}
} // namespace

bool scanJPEGHeader(vx_jpeg_header& header, std::span<const uint8_t> data)
{
    return scan(header, data, nullptr, false);
}

bool scanJPEGHeader(vx_jpeg_header& header, std::span<uint8_t> data, bool rewrite)
{
    return scan(header, data, rewrite ? data.data() : nullptr, rewrite);
}

// Acts only on a header from the last scan of exactly these bytes (same pointer and size) that is
// complete, with three components numbered 0,1,2. Example: with 1x1 sampling they become
// 'R','G','B', otherwise 1,2,3. The rescan writes them into the frame and scan header and leaves
// componentIds holding the new values.
bool fixComponentIdentifiers(vx_jpeg_header& header, std::span<uint8_t> data)
{
    if (header.data.data() != data.data() || header.data.size() != data.size())
        return false;
    if (!header.complete || header.componentCount != 3 || !idsEqual(header.componentIds, ids012))
        return false;
    const bool unsubsampled = header.maxHSampling == 1 && header.maxVSampling == 1;
    const uint8_t(&ids)[3] = unsubsampled ? idsRGB : ids123;
    std::copy(ids, ids + 3, header.newIds);
    return scanJPEGHeader(header, data, true);
}
