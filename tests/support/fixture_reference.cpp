/*
 * Runs independent decoders to check fixtures against: libtiff in-process, with its warnings and
 * errors captured into a string, and external command-line tools through a shell pipe.
 * readWithLibtiff walks every directory, recording tags, raw stored blocks and, for lossless 8- or
 * 16-bit images with one or three channels, a decoded Picture. The vips and OpenSlide helpers
 * write a temporary output beside the input, read it back and check its size against the expected
 * shape.
 */
#include "fixture_reference.h"

#include "fixture_tiff_writer.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

namespace corvane::test
{
namespace
{
// The libtiff handlers are process-wide and take no user pointer, so this global is their only
// route to the current LibtiffFile. It is non-null only during readWithLibtiff.
std::string* g_messages = nullptr;

void collect(const char* module, const char* format, va_list args)
{
    if (!g_messages)
        return;
    // Each message is formatted into 1024 bytes, so vsnprintf truncates longer text. The module
    // name is prefixed when one is given.
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    *g_messages += (module ? std::string(module) + ": " : std::string()) + line + "\n";
}

struct TiffCloser
{
    // Lets unique_ptr close the TIFF on every path out of its scope.
    void operator()(TIFF* t) const { TIFFClose(t); }
};

std::string stringField(TIFF* tif, ttag_t tag)
{
    char* text = nullptr;
    // Returns an empty string when the tag is absent or its value is null.
    if (TIFFGetField(tif, tag, &text) == 1 && text)
        return text;
    return {};
}

// Decodes every block and copies its visible part into the picture.
bool decodeImage(TIFF* tif, const LibtiffDirectory& d, Picture& out)
{
    // This assumes samples are interleaved, so one pixel takes samplesPerPixel * bits / 8
    // contiguous bytes.
    const size_t pixelBytes = size_t(d.samplesPerPixel) * d.bitsPerSample / 8;
    const uint32_t blockW = d.tiled ? d.tileWidth : d.width;
    // A strip's height is rowsPerStrip clamped to the image height, because a defaulted
    // rowsPerStrip can exceed it.
    const uint32_t blockH = d.tiled ? d.tileHeight : std::min(d.rowsPerStrip, d.height);
    // The buffer holds one full block. Edge blocks are decoded at full size, and only their
    // visible part is copied out.
    const tmsize_t blockBytes = d.tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    std::vector<uint8_t> buffer(static_cast<size_t>(blockBytes));
    // across is the number of tile columns, rounded up; strips form a single column. For example,
    // width 1000 with 256-wide tiles gives 4 columns, so block 5 sits at x0 = 256, y0 = 256.
    const uint32_t across = d.tiled ? (d.width + blockW - 1) / blockW : 1;
    for (size_t i = 0; i < d.rawBlocks.size(); ++i)
    {
        const tmsize_t n = d.tiled
                               ? TIFFReadEncodedTile(tif, uint32_t(i), buffer.data(), blockBytes)
                               : TIFFReadEncodedStrip(tif, uint32_t(i), buffer.data(), blockBytes);
        // Any decode failure abandons the whole picture, leaving decoded unset.
        if (n < 0)
            return false;
        const uint32_t x0 = uint32_t(i % across) * blockW, y0 = uint32_t(i / across) * blockH;
        // Rows below the image height are skipped, and w clips the right edge.
        for (uint32_t y = 0; y < blockH && y0 + y < d.height; ++y)
        {
            const uint32_t w = std::min(blockW, d.width - x0);
            std::memcpy(out.data.data() + (size_t(y0 + y) * d.width + x0) * pixelBytes,
                        buffer.data() + size_t(y) * blockW * pixelBytes, w * pixelBytes);
        }
    }
    return true;
}

LibtiffDirectory readDirectory(TIFF* tif, bool decode)
{
    LibtiffDirectory d;
    // Absent tags leave the struct defaults (0, and predictor 1). The Defaulted calls fill in
    // libtiff's default values instead.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &d.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &d.height);
    d.tiled = TIFFIsTiled(tif) != 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &d.tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &d.tileHeight);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &d.rowsPerStrip);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &d.samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &d.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &d.compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &d.photometric);
    // The predictor is read only for LZW and Deflate; for other codecs it stays 1.
    if (d.compression == COMPRESSION_LZW || d.compression == COMPRESSION_ADOBE_DEFLATE)
        TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &d.predictor);
    TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &d.subfileType);
    d.description = stringField(tif, TIFFTAG_IMAGEDESCRIPTION);
    d.make = stringField(tif, TIFFTAG_MAKE);
    d.software = stringField(tif, TIFFTAG_SOFTWARE);
    uint32_t tablesSize = 0;
    void* tables = nullptr;
    // The tables are copied so that the bytes outlive the TIFF handle.
    if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tablesSize, &tables) == 1 && tables)
        d.jpegTables.assign(static_cast<uint8_t*>(tables),
                            static_cast<uint8_t*>(tables) + tablesSize);
    // Subsampling is recorded only when photometric is 6; otherwise the vector stays empty.
    if (TIFFFindField(tif, TIFFTAG_YCBCRSUBSAMPLING, TIFF_ANY))
    {
        uint16_t h = 0, v = 0;
        if (TIFFGetField(tif, TIFFTAG_YCBCRSUBSAMPLING, &h, &v) == 1 && d.photometric == 6)
            d.ycbcrSubSampling = {h, v};
    }
    const uint32_t blocks = d.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const uint64_t* counts = nullptr;
    // Without a byte-count array, no raw blocks are recorded.
    TIFFGetField(tif, d.tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts);
    for (uint32_t i = 0; i < blocks && counts; ++i)
    {
        std::vector<uint8_t> raw(size_t(counts[i]));
        const tmsize_t n = d.tiled ? TIFFReadRawTile(tif, i, raw.data(), tmsize_t(raw.size()))
                                   : TIFFReadRawStrip(tif, i, raw.data(), tmsize_t(raw.size()));
        // A failed raw read keeps an empty entry, so each index still matches its block number.
        raw.resize(n < 0 ? 0 : size_t(n));
        d.rawBlocks.push_back(std::move(raw));
    }
    const bool lossless = d.compression == COMPRESSION_NONE || d.compression == COMPRESSION_LZW ||
                          d.compression == COMPRESSION_ADOBE_DEFLATE;
    // decodeImage takes its block count from rawBlocks, so decoding must follow the raw reads.
    if (decode && lossless && (d.bitsPerSample == 8 || d.bitsPerSample == 16) &&
        (d.samplesPerPixel == 1 || d.samplesPerPixel == 3))
    {
        Picture p(int(d.width), int(d.height), d.samplesPerPixel, d.bitsPerSample);
        if (decodeImage(tif, d, p))
            d.decoded = std::move(p);
    }
    return d;
}
} // namespace

ToolResult runTool(const std::string& commandLine)
{
    ToolResult r;
    // Appending 2>&1 merges standard error into the captured output.
    FILE* pipe = ::popen((commandLine + " 2>&1").c_str(), "r");
    if (!pipe)
        return r;
    std::array<char, 4096> chunk {};
    size_t n;
    // Reads in 4 KiB chunks until end of file.
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        r.output.append(chunk.data(), n);
    const int status = ::pclose(pipe);
    // exitCode stays -1 when popen fails or the process does not exit normally.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

bool toolAvailable(const std::string& name)
{
    // command -v succeeds only when the shell resolves the name; its output is discarded.
    return runTool("command -v " + shellQuote(name) + " >/dev/null").exitCode == 0;
}

LibtiffFile readWithLibtiff(const std::filesystem::path& path, bool decode)
{
    LibtiffFile f;
    // The handlers are installed before TIFFOpen, so open errors are captured too. They are
    // restored only after the inner scope has closed the file, so messages from closing also land
    // in f.messages.
    g_messages = &f.messages;
    const TIFFErrorHandler oldError = TIFFSetErrorHandler(collect);
    const TIFFErrorHandler oldWarning = TIFFSetWarningHandler(collect);
    {
        std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "r"));
        f.opened = tif != nullptr;
        if (tif)
        {
            // The do-while records the directory current after opening, then advances until
            // TIFFReadDirectory stops returning 1.
            do
                f.directories.push_back(readDirectory(tif.get(), decode));
            while (TIFFReadDirectory(tif.get()) == 1);
        }
    }
    TIFFSetErrorHandler(oldError);
    TIFFSetWarningHandler(oldWarning);
    g_messages = nullptr;
    return f;
}

std::optional<Picture> decodeWithVips(const std::filesystem::path& path, int page, int width,
                                      int height, int channels, int bitsPerSample, std::string* log)
{
    // For example, page 2 of slide.tif is written to slide.page2.raw in the same folder.
    const auto out =
        std::filesystem::path(path).replace_extension(".page" + std::to_string(page) + ".raw");
    const auto r = runTool("vips rawsave " +
                           shellQuote(path.string() + "[page=" + std::to_string(page) + "]") + " " +
                           shellQuote(out.string()));
    if (log)
        *log = r.output;
    if (r.exitCode != 0)
        return std::nullopt;
    Picture p(width, height, channels, bitsPerSample);
    // The temporary file is removed before the size check, so it is gone whether or not the check
    // passes.
    const auto bytes = readFileBytes(out);
    std::filesystem::remove(out);
    // A byte count other than the caller's shape implies, such as a different band count, is
    // reported in the log and returns nullopt.
    if (bytes.size() != p.data.size())
    {
        if (log)
            *log += "vips wrote " + std::to_string(bytes.size()) + " bytes, expected " +
                    std::to_string(p.data.size());
        return std::nullopt;
    }
    p.data = bytes;
    return p;
}

std::optional<Picture> decodeWithOpenslide(const std::filesystem::path& path,
                                           const std::string& what, std::string* log)
{
    // Debian's interpreter explicitly: python3-openslide is installed for it, not for others
    // that may come first on PATH.
    static const char* script = R"(
import sys, openslide
s = openslide.OpenSlide(sys.argv[1])
what = sys.argv[2]
if what.startswith('level:'):
    level = int(what[6:])
    image = s.read_region((0, 0), level, s.level_dimensions[level])
else:
    image = s.associated_images[what]
image = image.convert('RGB')
open(sys.argv[3], 'wb').write(image.tobytes())
print(image.size[0], image.size[1])
)";
    // For example, "level:0" on slide.svs writes slide.level:0.rgb beside the slide.
    const auto out = std::filesystem::path(path).replace_extension("." + what + ".rgb");
    const auto scriptPath = std::filesystem::path(path).replace_extension(".openslide.py");
    // The script is written beside the slide on every call.
    writeFileBytes(scriptPath, std::vector<uint8_t>(script, script + std::strlen(script)));
    const auto r = runTool("/usr/bin/python3 " + shellQuote(scriptPath.string()) + " " +
                           shellQuote(path.string()) + " " + shellQuote(what) + " " +
                           shellQuote(out.string()));
    if (log)
        *log = r.output;
    int w = 0, h = 0;
    // The size is parsed from the start of the merged output. A nonzero exit, unparsable text or a
    // non-positive size each yield nullopt.
    if (r.exitCode != 0 || std::sscanf(r.output.c_str(), "%d %d", &w, &h) != 2 || w <= 0 || h <= 0)
        return std::nullopt;
    Picture p(w, h, 3, 8);
    auto bytes = readFileBytes(out);
    std::filesystem::remove(out);
    // A size mismatch returns nullopt here without adding to the log.
    if (bytes.size() != p.data.size())
        return std::nullopt;
    p.data = std::move(bytes);
    return p;
}
} // namespace corvane::test
