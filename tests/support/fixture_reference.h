#pragma once

#include "fixture_picture.h"
#include "test_files.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Independent readers that fixtures and readers are checked against: libtiff itself, and the
// command-line tools of libtiff, libvips, OpenJPEG and OpenSlide. Not thread-safe (libtiff's
// message handlers are process-wide).

namespace corvane::test
{
struct ToolResult
{
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

// Runs a shell command line; quote paths with shellQuote.
ToolResult runTool(const std::string& commandLine);
// True when `name` is an executable on PATH.
bool toolAvailable(const std::string& name);

// One directory as libtiff sees it.
struct LibtiffDirectory
{
    uint32_t width = 0, height = 0;
    bool tiled = false;
    uint32_t tileWidth = 0, tileHeight = 0;
    uint32_t rowsPerStrip = 0;
    uint16_t samplesPerPixel = 0, bitsPerSample = 0;
    uint16_t compression = 0, photometric = 0, predictor = 1;
    uint32_t subfileType = 0;
    std::string description, make, software;
    std::vector<uint8_t> jpegTables;
    std::vector<uint16_t> ycbcrSubSampling; // empty when the tag is absent
    // Stored bytes of every tile or strip, read with TIFFReadRawTile / TIFFReadRawStrip.
    std::vector<std::vector<uint8_t>> rawBlocks;
    // The whole image decoded by libtiff (uncompressed, LZW and Deflate only; 16-bit samples in
    // host order), when decoding was asked for.
    std::optional<Picture> decoded;
};

struct LibtiffFile
{
    bool opened = false;
    std::vector<LibtiffDirectory> directories;
    std::string messages; // every warning and error libtiff reported
};

LibtiffFile readWithLibtiff(const std::filesystem::path& path, bool decode = true);

// Decodes directory `page` with libvips (`vips rawsave`) into a picture of the given shape.
std::optional<Picture> decodeWithVips(const std::filesystem::path& path, int page, int width,
                                      int height, int channels, int bitsPerSample,
                                      std::string* log = nullptr);
// Decodes a whole level ("level:N") or an associated image ("label", "macro", "thumbnail")
// with OpenSlide (through Debian's python3-openslide) as 8-bit RGB.
std::optional<Picture> decodeWithOpenslide(const std::filesystem::path& path,
                                           const std::string& what, std::string* log = nullptr);
} // namespace corvane::test
