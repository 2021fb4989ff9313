#pragma once

#include "core/vx_stream.h"
#include "test_files.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Fixture helpers for tests that read or write TIFF files: running the Debian tools (libtiff's
// tiffcp/tiffdump, libvips), deterministic test pictures, hand-built TIFF bytes for malformed
// cases, and a stream that records what was read.
namespace corvane::test
{
// Runs a command through /bin/sh; returns its exit status (-1 when it could not run). Standard
// output goes to output when given; standard error is discarded.
int runCommand(const std::string& command, std::string* output = nullptr);

// A deterministic picture as binary PGM (1 band) or PPM (3 bands), 8 or 16 bits per sample.
bool writePnm(const std::filesystem::path& path, int width, int height, int bands, int bits = 8);
// The sample writePnm stores at (x, y, band).
uint16_t pnmSample(int x, int y, int band, int bits);

// `vips copy in 'out[options]'`, e.g. options "tile,tile-width=64,tile-height=64,bigtiff".
bool vipsConvert(const std::filesystem::path& in, const std::filesystem::path& out,
                 const std::string& options);
// `tiffcp options in... out`, e.g. "-8 -B -t -w 32 -l 32" (BigTIFF, big-endian, tiles).
bool tiffcp(const std::string& options, const std::vector<std::filesystem::path>& in,
            const std::filesystem::path& out);

// What libtiff's tiffdump reports about a file: an independent view of its structure.
struct DumpedTag
{
    uint16_t tag = 0;
    int type = 0;
    uint64_t count = 0;
    std::string values; // as printed between < and >
};
struct DumpedDirectory
{
    uint64_t offset = 0;
    uint64_t next = 0;
    std::vector<DumpedTag> tags;
};
struct TiffDump
{
    bool ok = false;
    bool littleEndian = true;
    bool bigTiff = false;
    std::vector<DumpedDirectory> directories;
};
TiffDump dumpTiff(const std::filesystem::path& path);
// Numbers of a dumped tag's value list (decimal, or hexadecimal for BYTE and UNDEFINED).
std::vector<int64_t> dumpedIntegers(const DumpedTag& tag);

// Hand-built TIFF files for malformed input. Values are given per element; RATIONAL and SRATIONAL
// take numerator and denominator as two elements. An unrecognised type stores its values as
// bytes. Optional fields replace what is stored with a (wrong) number of the test's choosing.
struct TiffEntrySpec
{
    uint16_t tag = 0;
    uint16_t type = 0;
    std::vector<uint64_t> values;
    std::optional<uint64_t> count;  // stored count
    std::optional<uint64_t> offset; // stored value offset (out-of-line values only)
};
struct TiffDirSpec
{
    std::vector<TiffEntrySpec> entries;
    std::optional<uint64_t> count; // stored entry count
    std::optional<uint64_t> next;  // stored next offset (default: the following directory)
};
struct BuiltTiff
{
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> directoryOffsets;
    std::vector<std::vector<uint64_t>> valueOffsets; // per directory, per entry; 0 when inline
};
// Header, then each directory followed by its out-of-line values.
BuiltTiff buildTiff(bool bigTiff, bool littleEndian, const std::vector<TiffDirSpec>& directories,
                    std::optional<uint64_t> firstOffset = std::nullopt);

// Passes everything to another stream and records each read as (offset, bytes returned).
class RecordingStream : public vx_stream
{
public:
    explicit RecordingStream(vx_ptr<vx_stream> inner) : inner(std::move(inner)) {}

    int32_t read(std::span<uint8_t> dst) override;
    int32_t write(std::span<const uint8_t> src) override { return inner->write(src); }
    int seek(int64_t offset, int origin) override { return inner->seek(offset, origin); }
    int64_t tell() override { return inner->tell(); }
    bool atEnd() override { return inner->atEnd(); }
    int flush() override { return inner->flush(); }
    int close() override { return inner->close(); }
    int copyTo(vx_stream* target) override { return inner->copyTo(target); }

    std::vector<std::pair<int64_t, int32_t>> reads;
    // Whether any recorded read touched [offset, offset + length).
    bool touched(uint64_t offset, uint64_t length) const;

private:
    vx_ptr<vx_stream> inner;
};
} // namespace corvane::test
