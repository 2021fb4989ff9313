/*
 * Decodes one stored tile or strip of a pyramid TIFF into raw sample bytes. decodeSampleBlock
 * first copies, LZW-expands or inflates the stored bytes into the caller's output. It then swaps
 * 16-bit samples into host byte order and undoes horizontal differencing row by row. Any step can
 * end it early with a SampleBlockStatus, which describeSampleBlockStatus turns into text.
 * isSampleBlockCompression accepts the same four codes the decoder's switch handles.
 */
#include "loaders/pyramid_sample_block.h"

#include "tiff/deflate_decode.h"
#include "tiff/lzw_decode.h"
#include "tiff/predictor.h"

#include <bit>
#include <cstring>

namespace
{
constexpr int32_t compressionNone = 1;
constexpr int32_t compressionLzw = 5;
constexpr int32_t compressionDeflate = 8;
constexpr int32_t compressionDeflateOld = 32946; // the pre-standard code Adobe tools still write
} // namespace

bool isSampleBlockCompression(int32_t compression)
{
    return compression == compressionNone || compression == compressionLzw ||
           compression == compressionDeflate || compression == compressionDeflateOld;
}

SampleBlockStatus decodeSampleBlock(std::span<const uint8_t> stored,
                                    const SampleBlockLayout& layout, int64_t rowBytes,
                                    std::span<uint8_t> output)
{
    // A zero or negative row length is refused before anything is written, and so is an output
    // that is not a whole number of rows (e.g. 1000 bytes with 384-byte rows).
    if (rowBytes <= 0 || output.size() % static_cast<uint64_t>(rowBytes) != 0)
        return SampleBlockStatus::shortData;
    switch (layout.compression)
    {
    case compressionNone:
        // Stored bytes beyond the block's size are ignored; only output.size() bytes are copied.
        if (stored.size() < output.size())
            return SampleBlockStatus::shortData;
        std::memcpy(output.data(), stored.data(), output.size());
        break;
    case compressionLzw:
        if (!vx_lzw_decode(stored, output))
            return SampleBlockStatus::corruptData;
        break;
    case compressionDeflate:
    case compressionDeflateOld:
        if (!vx_deflate_decode(stored, output))
            return SampleBlockStatus::corruptData;
        break;
    default:
        return SampleBlockStatus::unsupportedCompression;
    }

    // Differences are of sample values: bring them into host order first, as libtiff does.
    const bool hostBigEndian = std::endian::native == std::endian::big;
    // 8-bit samples are never swapped, and 16-bit ones only when the file's byte order differs
    // from the host's.
    if (layout.bitsPerSample == 16 && layout.bigEndian != hostBigEndian)
        swapBytes16(output);

    // The predictor belongs to the compression scheme: uncompressed data never carries one.
    if (layout.compression == compressionNone || layout.predictor == 1)
        return SampleBlockStatus::ok;
    // Any predictor other than 1 or 2 is refused, but only after the data was already decoded into
    // output.
    if (layout.predictor != 2)
        return SampleBlockStatus::unsupportedPredictor;
    const size_t row = static_cast<size_t>(rowBytes);
    // Each row is undone on its own because differencing restarts at every row. For example, 3
    // samples of 16 bits with rowBytes 1536 give 256 pixels per row. A row the helper rejects ends
    // the block with unsupportedPredictor.
    for (size_t at = 0; at < output.size(); at += row)
        if (!undoHorizontalPredictor(output.subspan(at, row), layout.samplesPerPixel,
                                     layout.bitsPerSample))
            return SampleBlockStatus::unsupportedPredictor;
    return SampleBlockStatus::ok;
}

const char* describeSampleBlockStatus(SampleBlockStatus status)
{
    switch (status)
    {
    case SampleBlockStatus::ok:
        return "no error";
    case SampleBlockStatus::unsupportedCompression:
        return "compression not supported";
    case SampleBlockStatus::unsupportedPredictor:
        return "predictor not supported";
    case SampleBlockStatus::shortData:
        return "stored data too short";
    case SampleBlockStatus::corruptData:
        return "compressed data corrupt";
    }
    return "unknown error";
}
