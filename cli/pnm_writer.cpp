/*
 * Writes an image container's visible pixels as a binary PNM file. shapeOf maps the pixel format
 * to the header kind, channel count and sample width. writePnm writes the header, then sends each
 * row through packRow, which reorders or byte-swaps it into one reused buffer. Any failure after
 * the file is opened closes the file, removes it and leaves a reason from writeFailed, with the
 * system error text when there is one.
 */
#include "pnm_writer.h"

#include "core/vx_image_container.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

namespace
{
// Zero-filled until shapeOf sets it; kind is the digit written after 'P' in the header.
struct PnmShape
{
    char kind = 0; // '5' gray, '6' colour
    int channels = 0;
    int bytesPerSample = 0;
};

// Any format not listed leaves shape untouched and returns false, which writePnm reports as having
// no PNM form.
bool shapeOf(int32_t format, PnmShape& shape)
{
    switch (format)
    {
    case PF_RGB:
    case PF_BGR:
        shape = {'6', 3, 1};
        return true;
    case PF_RGB48:
        shape = {'6', 3, 2};
        return true;
    case PF_GRAY:
        shape = {'5', 1, 1};
        return true;
    case PF_GRAY16:
        shape = {'5', 1, 2};
        return true;
    default:
        return false;
    }
}

// One visible row as PNM stores it: red, green, blue order; 16-bit samples big-endian.
void packRow(const uint8_t* source, int32_t format, int32_t width, const PnmShape& shape,
             std::vector<uint8_t>& row)
{
    // Samples per row: width 100 in PF_RGB48 gives 300 samples and 600 bytes.
    const size_t samples = size_t(width) * shape.channels;
    row.resize(samples * shape.bytesPerSample);
    if (shape.bytesPerSample == 2)
    {
        // 16-bit samples are read in host order and written high byte first, so 0x1234 goes out as
        // 0x12, 0x34.
        const auto* values = reinterpret_cast<const uint16_t*>(source);
        for (size_t i = 0; i < samples; ++i)
        {
            row[2 * i] = uint8_t(values[i] >> 8);
            row[2 * i + 1] = uint8_t(values[i] & 0xFF);
        }
        return;
    }
    // For BGR, the first and third bytes of each pixel are swapped; RGB and gray rows are copied
    // unchanged.
    if (format == PF_BGR)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            row[3 * x] = source[3 * x + 2];
            row[3 * x + 1] = source[3 * x + 1];
            row[3 * x + 2] = source[3 * x];
        }
        return;
    }
    std::copy(source, source + samples, row.begin());
}

bool writeFailed(const std::string& path, std::string& reason, int cause)
{
    reason = "cannot write " + path;
    if (cause)
        reason += ": " + std::generic_category().message(cause);
    return false;
}
} // namespace

bool writePnm(imageContainer& picture, const std::string& path, std::string& reason)
{
    PnmShape shape;
    const int32_t format = picture.getType();
    if (!picture.isAllocated() || !shapeOf(format, shape))
    {
        reason = "the picture has no PNM form (pixel format " + std::to_string(format) + ")";
        return false;
    }
    // errno is cleared so that a failed fopen that sets no code gives cause 0 and a reason without
    // a system message.
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return writeFailed(path, reason, errno);
    // Large pictures go out in large writes rather than the library's few kilobytes at a time
    // (the C library takes the size only with a buffer given; it outlives the stream).
    std::vector<char> buffer(size_t {1} << 20);
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    const int32_t width = picture.getWidth();
    const int32_t height = picture.getHeight();
    // The header holds kind, size and maxval: "P6\n640 480\n255\n" for an 8-bit colour picture of
    // 640 x 480.
    bool ok = std::fprintf(file, "P%c\n%d %d\n%d\n", shape.kind, width, height,
                           shape.bytesPerSample == 2 ? 65535 : 255) > 0;
    {
        // Pixels are read only while the container is locked. The row index is widened to
        // ptrdiff_t before it is multiplied by the stride.
        const ContainerLock pin(&picture);
        std::vector<uint8_t> row;
        for (int32_t y = 0; ok && y < height; ++y)
        {
            packRow(pin.data() + ptrdiff_t {y} * pin.stride(), format, width, shape, row);
            ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
        }
    }
    // errno is taken before fclose can change it. A close error is reported only when every write
    // succeeded.
    const int writeCause = ok ? 0 : errno;
    const bool closed = std::fclose(file) == 0;
    const int closeCause = closed ? 0 : errno;
    if (ok && closed)
        return true;
    std::remove(path.c_str());
    return writeFailed(path, reason, ok ? closeCause : writeCause);
}
