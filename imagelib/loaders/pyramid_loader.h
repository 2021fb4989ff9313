#pragma once

#include "loaders/pyramid_raw_loader.h"

#include <mutex>
#include <string>

class imageContainer;
class vx_tileDecoder_base;

// A tiled pyramid TIFF with decoding: SVSRawTileLoader plus loadTile, which reads a tile's
// stored bytes under the read lock and decodes them outside it (JPEG, JPEG 2000, or
// uncompressed / LZW / Deflate samples) into a container of the tile's real size.
//
// Same call order and thread safety as SVSRawTileLoader. The tile decoder is made once, on the
// first tile that needs it, and shared by every thread (decoders keep no per-call state).
class SVSTileLoader final : public SVSRawTileLoader
{
public:
    explicit SVSTileLoader(vx_ptr<vx_stream> stream);
    ~SVSTileLoader() override;

    bool loadTile(int32_t column, int32_t row, int32_t level, int32_t image,
                  imageContainer* container, int32_t format) override;
    bool canDecode(int32_t image) override;
    bool createTileDecoder(vx_ptr<vx_tileDecoder_base>& out, int32_t image) override;

private:
    bool decodeTile(int32_t column, int32_t row, int32_t level, int32_t image,
                    imageContainer* container);
    bool decodeAssociatedImage(int32_t level, imageContainer* container, int32_t format);
    vx_tileDecoder_base* sharedDecoder();

    const int32_t j2kDecoderKind; // the settings' kind when the loader was made
    std::once_flag decoderOnce;
    vx_ptr<vx_tileDecoder_base> decoder; // written once under decoderOnce
};

// Opens a pyramid TIFF on an opened stream: a loader with one reference for the caller, or null
// when the file is not one this loader reads (reason, when given, then says why; nothing is
// printed, so that the caller can try the flat TIFF loader quietly).
vx_ptr<vx_tileloader_base> vx_openPyramidLoader(vx_ptr<vx_stream> stream,
                                                std::string* reason = nullptr);
