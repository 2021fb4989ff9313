#pragma once

#include "core/vx_ptr.h"
#include "loaders/pyramid_sample_block.h"

#include <cstdint>
#include <string>
#include <vector>

class vx_raw_tile;
class vx_svs_ifdDir_read;
class vx_svs_stream_read;

// The stored strips of one associated picture (thumbnail, label, macro) and what is needed to
// turn them into one raw picture. Gathered under the loader's read lock, built outside it.
struct AssociatedStrips
{
    // Associated pictures are a few megapixels; a directory may claim 4G x 4G.
    static constexpr int64_t maxPixels = int64_t {1} << 26;

    int32_t width = 0;
    int32_t height = 0;
    int32_t rowsPerStrip = 0;
    SampleBlockLayout samples; // compression 7: only the compression is used
    std::vector<std::vector<uint8_t>> strips;
    std::vector<uint8_t> jpegTables;
};

// Reads the strips of a strip directory: JPEG (7), or 8-bit RGB uncompressed, LZW or Deflate
// (with predictor 2). Every offset and count is checked against the file before anything is
// allocated. False with a one-line reason (no line feed, nothing printed). The caller holds the
// reader's lock.
bool gatherAssociatedStrips(vx_svs_ifdDir_read& dir, vx_svs_stream_read& reader, int64_t fileSize,
                            AssociatedStrips& out, std::string& reason);

// The whole picture as one raw tile of the picture's size: JPEG strips joined into one JPEG
// stream (compression 7, no decoding), the others decoded into width x height x 3 bytes of
// red-green-blue (compression 1). False with a reason. Safe from any thread.
bool buildAssociatedPicture(const AssociatedStrips& strips, vx_ptr<vx_raw_tile>& out,
                            std::string& reason);
