#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class vx_stream;

// A baseline JPEG compressed in parallel: the image is cut into bands of whole MCU rows, each
// band is compressed on its own as a complete JPEG with the same settings, and the bands'
// entropy-coded data are joined as the restart intervals of one JPEG. Restart markers reset
// exactly what starting a new picture resets (DC predictions, bit buffer), so the result is
// the very file libjpeg writes for the whole image with that restart interval.
//
// Colour is stored as YCbCr without subsampling, gray as one component; quality uses libjpeg's
// tables limited to baseline values, and every file carries its own tables.

// Sides libjpeg accepts.
inline constexpr int32_t maxJpegSide = 65500;

struct JpegSegmentPlan
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t components = 3; // 3 (RGB input) or 1 (gray)
    int32_t quality = 70;
    int32_t rowsPerSegment = 0; // a multiple of 8; the last segment may be shorter
    int32_t segments = 0;
    uint16_t restartInterval = 0; // MCUs per segment
};

// Plans segments of about `preferredRows` rows (rounded to MCU rows, and kept within the 16-bit
// restart interval). False with a reason for a side outside 1..65500, another component count
// or a quality outside 1..100.
bool planJpegSegments(int32_t width, int32_t height, int32_t components, int32_t quality,
                      int32_t preferredRows, JpegSegmentPlan& plan, std::string& reason);

// Compresses one segment's rows (each `width` pixels of `components` bytes) into a complete
// JPEG in `out`. Thread-safe (one libjpeg object per call). False after a libjpeg error.
bool encodeJpegSegment(const JpegSegmentPlan& plan, std::span<const uint8_t* const> rows,
                       std::vector<uint8_t>& out);

// Joins encoded segments into one file on a stream: the first segment's headers (with the
// whole image's height and the restart interval), then every segment's entropy-coded data
// separated by restart markers, then the end marker.
//
// Call order: writeSegment for indexes 0, 1, ... in turn, then finish. One thread at a time.
// Does not own the stream.
class JpegSegmentWriter
{
public:
    JpegSegmentWriter(const JpegSegmentPlan& plan, vx_stream& stream);

    // False for a segment out of turn, one that is not a JPEG as encodeJpegSegment makes them,
    // or a failed write.
    bool writeSegment(int32_t index, std::span<const uint8_t> segment);
    bool finish();

private:
    bool writeHeader(std::span<const uint8_t> segment, size_t& dataStart);

    JpegSegmentPlan plan;
    vx_stream& stream;
    int32_t next = 0;
};
