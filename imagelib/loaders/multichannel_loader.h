#pragma once

#include "core/vx_ptr.h"
#include "core/vx_tileloader_base.h"

#include <string>
#include <vector>

// Three grayscale loaders, one per colour channel file, seen as one colour loader: geometry and
// metadata come from the red file; every tile is loaded from all three and interleaved.
//
// Created by vx_createMultiChannelLoader, which takes a reference to each channel loader and
// keeps it (and with it the files) for the loader's life. Thread safety is the channels': each
// serialises its own file access, and loadTile works in containers private to the call, so it
// may run on several threads at once.
class MultiChannelLoader : public vx_tileloader_base
{
public:
    MultiChannelLoader(vx_ptr<vx_tileloader_base> red, vx_ptr<vx_tileloader_base> green,
                       vx_ptr<vx_tileloader_base> blue, int32_t pixelFormat);

    int32_t getImageCount() override { return 1; }
    Resolution getResolution() override;
    ImageSize getTileSize(int32_t image) override;
    std::vector<ImageSize> getLevelSizes(int32_t image) override;
    ImageSize getTileGrid(int32_t level, int32_t image) override;
    ImageSize getLevelSize(int32_t level, int32_t image) override;
    // 4 (8-bit channels) or 12 (16-bit channels), whatever the level.
    int32_t getPixelFormat(int32_t level, int32_t image) override;
    int64_t getTileCount(int32_t image) override;
    // Loads the tile from each channel in the red file's format; false when any channel fails or
    // the three tiles differ in size, or when the result cannot be converted to `format`.
    bool loadTile(int32_t column, int32_t row, int32_t level, int32_t image,
                  imageContainer* container, int32_t format) override;
    bool createTileDecoder(vx_ptr<vx_tileDecoder_base>& out, int32_t image) override;
    int32_t getCompression(int32_t image) override;
    int32_t getSubsampling(int32_t image) override;
    std::string getDescription() override;
    // The three files together.
    int64_t getFileSize() override;
    double getMagnification(int32_t image) override;
    bool hasTile(int32_t column, int32_t row, int32_t level, int32_t image) override;
    int32_t getFormatKind() override { return 0; }

private:
    const vx_ptr<vx_tileloader_base> red;
    const vx_ptr<vx_tileloader_base> green;
    const vx_ptr<vx_tileloader_base> blue;
    const int32_t pixelFormat;
};

// A colour loader over three channel loaders (one reference to it for the caller), or null when
// one is missing or the red one is not 8-bit (6) or 16-bit (11) grayscale.
vx_ptr<MultiChannelLoader> vx_createMultiChannelLoader(vx_tileloader_base* red,
                                                       vx_tileloader_base* green,
                                                       vx_tileloader_base* blue);

// Whether a chosen channel file fits the merge: the red file is tested with no candidate and
// itself as reference, green and blue as candidates against the red loader. On refusal
// `message` (when given) receives the text for the user, e.g. "File is not the same size as
// previous file.".
bool testChannelFile(vx_tileloader_base* candidate, vx_tileloader_base* reference,
                     std::string* message = nullptr);
