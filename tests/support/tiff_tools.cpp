/*
 * Helpers that run external tools through a shell pipe, generate deterministic sample pictures,
 * read tiffdump's text back as directories and tags, and assemble TIFF bytes by hand. runCommand
 * underlies vipsConvert, tiffcp and dumpTiff. dumpTiff walks the dump line by line and attaches
 * each parsed tag to the most recent directory. dumpedIntegers then splits one tag's value text
 * into numbers. buildTiff writes the header, then each directory followed by its out-of-line
 * values, and patches offset fields once their targets are known. RecordingStream forwards
 * everything to an inner stream and logs where each read started and how much it returned.
 */
#include "tiff_tools.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace corvane::test
{
int runCommand(const std::string& command, std::string* output)
{
    // The parentheses make the stderr redirect cover the whole command, including pipelines or
    // commands joined with ';' or '&&'.
    const std::string full = "(" + command + ") 2>/dev/null";
    FILE* pipe = ::popen(full.c_str(), "r");
    if (!pipe)
        return -1;
    // The pipe is drained even when output is null, so the child does not stall on a full pipe
    // while pclose waits for it.
    std::array<char, 65536> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        if (output)
            output->append(buffer.data(), n);
    // A child ended by a signal is not WIFEXITED and yields -1, the same as a popen failure.
    const int status = ::pclose(pipe);
    if (status < 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

uint16_t pnmSample(int x, int y, int band, int bits)
{
    // Example: x=2, y=3, band=1 gives 14+39+85+6 = 144. At 8 bits that is 144; at 16 bits it is
    // 144*257+1 = 37009. The factor 257 repeats the byte in both halves, and +band makes the bands
    // differ in the low byte.
    const uint32_t v = static_cast<uint32_t>(x * 7 + y * 13 + band * 85 + (x * y) % 31);
    return bits == 16 ? static_cast<uint16_t>(v * 257 + band) : static_cast<uint16_t>(v & 0xFF);
}

bool writePnm(const std::filesystem::path& path, int width, int height, int bands, int bits)
{
    // Maxval 65535 makes each sample two bytes; 255 makes it one.
    std::string data = (bands == 1 ? "P5\n" : "P6\n") + std::to_string(width) + " " +
                       std::to_string(height) + "\n" + (bits == 16 ? "65535\n" : "255\n");
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int b = 0; b < bands; ++b)
            {
                const uint16_t s = pnmSample(x, y, b, bits);
                // PNM stores 16-bit samples most significant byte first.
                if (bits == 16)
                    data += static_cast<char>(s >> 8);
                data += static_cast<char>(s & 0xFF);
            }
    return writeFileBytes(path,
                          std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

bool vipsConvert(const std::filesystem::path& in, const std::filesystem::path& out,
                 const std::string& options)
{
    // The save options go in square brackets after the file name, and the whole "name[options]" is
    // quoted as one argument.
    const std::string target = out.string() + (options.empty() ? "" : "[" + options + "]");
    // Success needs both exit status 0 and an output file on disk.
    return runCommand("vips copy " + shellQuote(in.string()) + " " + shellQuote(target)) == 0 &&
           std::filesystem::exists(out);
}

bool tiffcp(const std::string& options, const std::vector<std::filesystem::path>& in,
            const std::filesystem::path& out)
{
    // options is pasted unquoted so it can carry several flags; only the paths are quoted.
    std::string command = "tiffcp " + options;
    for (const auto& p : in)
        command += " " + shellQuote(p.string());
    command += " " + shellQuote(out.string());
    return runCommand(command) == 0 && std::filesystem::exists(out);
}

namespace
{
bool startsWith(const std::string& s, const char* prefix)
{
    // rfind starting at 0 can only match at the very start.
    return s.rfind(prefix, 0) == 0;
}

uint64_t parseNumber(const std::string& token)
{
    // Parsing stops at the first non-digit, so "8 (0x8) next 0" reads as 8. Text with no leading
    // digits gives 0.
    return std::strtoull(token.c_str(), nullptr, 10);
}

// "Name (tag) TYPE (code) count<values>"; names may hold spaces and parentheses, values may
// run over several lines (text with line feeds).
bool parseTagLine(const std::string& line, DumpedTag& tag)
{
    // The value list runs from the first '<' to the last '>'; only the text before it is split
    // into words.
    const size_t open = line.find('<');
    const size_t close = line.rfind('>');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    std::vector<std::string> words;
    std::istringstream prefix(line.substr(0, open));
    for (std::string w; prefix >> w;)
        words.push_back(w);
    // Fields are counted from the end because the name may hold any number of words. For
    // "ImageWidth (256) SHORT (3) 1<2000>", words[size-4] is "(256)", words[size-2] is "(3)" and
    // the last word is "1".
    if (words.size() < 4)
        return false;
    const auto paren = [](const std::string& w)
    {
        // Needs at least one character between the parentheses; anything else gives an empty
        // string, which rejects the line.
        return w.size() > 2 && w.front() == '(' && w.back() == ')' ? w.substr(1, w.size() - 2)
                                                                   : std::string();
    };
    const std::string tagText = paren(words[words.size() - 4]);
    const std::string typeText = paren(words[words.size() - 2]);
    if (tagText.empty() || typeText.empty())
        return false;
    tag.tag = static_cast<uint16_t>(parseNumber(tagText));
    tag.type = static_cast<int>(parseNumber(typeText));
    tag.count = parseNumber(words.back());
    tag.values = line.substr(open + 1, close - open - 1);
    return true;
}
} // namespace

TiffDump dumpTiff(const std::filesystem::path& path)
{
    TiffDump dump;
    std::string text;
    // -m raises the number of values tiffdump prints per tag. If the command fails, the dump comes
    // back with ok false.
    if (runCommand("tiffdump -m 100000000 " + shellQuote(path.string()), &text) != 0)
        return dump;
    std::istringstream in(text);
    std::string line, pending;
    bool sawMagic = false;
    while (std::getline(in, line))
    {
        // A value that spans lines is gathered, with its line feeds restored, until a line ending
        // in '>' closes it.
        if (!pending.empty())
        {
            pending += "\n" + line;
            if (!line.empty() && line.back() == '>')
            {
                DumpedTag tag;
                if (!dump.directories.empty() && parseTagLine(pending, tag))
                    dump.directories.back().tags.push_back(tag);
                pending.clear();
            }
            continue;
        }
        if (startsWith(line, "Magic:"))
        {
            sawMagic = true;
            dump.littleEndian = line.find("little-endian") != std::string::npos;
            dump.bigTiff = line.find("BigTIFF") != std::string::npos;
        }
        else if (startsWith(line, "Directory "))
        {
            DumpedDirectory dir;
            const size_t at = line.find("offset ");
            const size_t next = line.find("next ");
            // A directory line without both fields ends the parse before ok is set, so the result
            // reports failure.
            if (at == std::string::npos || next == std::string::npos)
                return dump;
            // For "Directory 0: offset 8 (0x8) next 0 (0)", the text after "offset " reads as 8
            // and the text after "next " reads as 0.
            dir.offset = parseNumber(line.substr(at + 7));
            dir.next = parseNumber(line.substr(next + 5));
            dump.directories.push_back(dir);
        }
        else if (line.find('<') != std::string::npos && !dump.directories.empty())
        {
            // The line holds '<', so it is not empty and back() is valid.
            if (line.back() != '>')
            {
                pending = line;
                continue;
            }
            DumpedTag tag;
            if (parseTagLine(line, tag))
                dump.directories.back().tags.push_back(tag);
        }
    }
    // ok depends only on the Magic line having been seen; a file with no parsed tags still counts
    // as ok.
    dump.ok = sawMagic;
    return dump;
}

std::vector<int64_t> dumpedIntegers(const DumpedTag& tag)
{
    // Types 1 and 7 (BYTE, UNDEFINED) are printed in hexadecimal; every other type is read as
    // signed decimal.
    const bool hex = tag.type == 1 || tag.type == 7;
    std::vector<int64_t> numbers;
    std::istringstream in(tag.values);
    for (std::string w; in >> w;)
    {
        // An ellipsis marks a shortened list; the numbers before it are kept.
        if (w == "...")
            break;
        numbers.push_back(hex ? static_cast<int64_t>(std::strtoull(w.c_str(), nullptr, 16))
                              : std::strtoll(w.c_str(), nullptr, 10));
    }
    return numbers;
}

namespace
{
// Bytes per stored element. RATIONAL and SRATIONAL count each half separately. Unknown types, like
// BYTE and ASCII, store only the low byte of each value.
int unitSize(uint16_t type)
{
    switch (type)
    {
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case 13:
    case 5:  // RATIONAL: two 4-byte elements per value
    case 10: // SRATIONAL
        return 4;
    case 12:
    case 16:
    case 17:
    case 18:
        return 8;
    default:
        return 1;
    }
}

// Holds the buffer by reference, so every write lands in the caller's vector.
struct ByteWriter
{
    std::vector<uint8_t>& out;
    bool little;

    void put(uint64_t v, int size)
    {
        for (int i = 0; i < size; ++i)
        {
            // Example: put(0x2A, 2) writes 2A 00 in little-endian order and 00 2A in big-endian
            // order.
            const int shift = 8 * (little ? i : size - 1 - i);
            out.push_back(static_cast<uint8_t>(v >> shift));
        }
    }
    // Used here only on fields that put has already reserved, so at + size stays inside the
    // vector.
    void putAt(size_t at, uint64_t v, int size)
    {
        for (int i = 0; i < size; ++i)
        {
            const int shift = 8 * (little ? i : size - 1 - i);
            out[at + i] = static_cast<uint8_t>(v >> shift);
        }
    }
};
} // namespace

BuiltTiff buildTiff(bool bigTiff, bool littleEndian, const std::vector<TiffDirSpec>& directories,
                    std::optional<uint64_t> firstOffset)
{
    BuiltTiff built;
    ByteWriter w {built.bytes, littleEndian};
    // Classic TIFF uses 4-byte offsets and counts with 2-byte entry counts; BigTIFF uses 8 bytes
    // for all three.
    const int offsetSize = bigTiff ? 8 : 4;
    const int countSize = bigTiff ? 8 : 2;
    const int entrySize = bigTiff ? 20 : 12;

    w.put(littleEndian ? 0x4949 : 0x4D4D, 2);
    w.put(bigTiff ? 43 : 42, 2);
    if (bigTiff)
    {
        // BigTIFF adds the offset size (8) and a reserved zero before the first-directory offset,
        // making a 16-byte header.
        w.put(8, 2);
        w.put(0, 2);
    }
    const size_t firstOffsetAt = built.bytes.size();
    // Written as zero for now and patched once the first directory's position is known.
    w.put(0, offsetSize);

    std::vector<size_t> nextFieldAt;
    for (const auto& dir : directories)
    {
        built.directoryOffsets.push_back(built.bytes.size());
        // A count override lets the stored entry count disagree with the entries actually written.
        w.put(dir.count.value_or(dir.entries.size()), countSize);
        std::vector<std::vector<uint8_t>> data;
        std::vector<size_t> offsetFieldAt;
        for (const auto& e : dir.entries)
        {
            std::vector<uint8_t> bytes;
            ByteWriter vw {bytes, littleEndian};
            for (uint64_t v : e.values)
                vw.put(v, unitSize(e.type));
            // Values come in numerator/denominator pairs, so {1, 2, 3, 4} of type 5 stores count 2
            // and 16 bytes.
            const uint64_t elements =
                (e.type == 5 || e.type == 10) ? e.values.size() / 2 : e.values.size();
            w.put(e.tag, 2);
            w.put(e.type, 2);
            w.put(e.count.value_or(elements), offsetSize);
            offsetFieldAt.push_back(built.bytes.size());
            // Classic example: three SHORTs take 6 bytes, more than 4, so they go out of line. In
            // BigTIFF the same 6 bytes fit inline in the 8-byte field, padded with zeros.
            if (bytes.size() > static_cast<size_t>(offsetSize))
                w.put(0, offsetSize); // patched once the values have a place
            else
            {
                bytes.resize(offsetSize, 0);
                built.bytes.insert(built.bytes.end(), bytes.begin(), bytes.end());
                bytes.clear();
            }
            data.push_back(std::move(bytes));
        }
        nextFieldAt.push_back(built.bytes.size());
        w.put(0, offsetSize);

        std::vector<uint64_t> valueOffsets;
        for (size_t i = 0; i < dir.entries.size(); ++i)
        {
            if (data[i].empty())
            {
                valueOffsets.push_back(0);
                continue;
            }
            // Out-of-line values follow the next-directory field in entry order. The offset
            // override changes only the stored pointer; valueOffsets still records the real
            // position.
            const uint64_t at = built.bytes.size();
            built.bytes.insert(built.bytes.end(), data[i].begin(), data[i].end());
            w.putAt(offsetFieldAt[i], dir.entries[i].offset.value_or(at), offsetSize);
            valueOffsets.push_back(at);
        }
        built.valueOffsets.push_back(valueOffsets);
    }

    // With no directories and no override, the header points to 0.
    w.putAt(firstOffsetAt,
            firstOffset.value_or(directories.empty() ? 0 : built.directoryOffsets[0]), offsetSize);
    for (size_t i = 0; i < directories.size(); ++i)
    {
        // The last directory ends the chain with 0 unless an override points elsewhere, for
        // example back to an earlier directory.
        const uint64_t following = i + 1 < directories.size() ? built.directoryOffsets[i + 1] : 0;
        w.putAt(nextFieldAt[i], directories[i].next.value_or(following), offsetSize);
    }
    // Readers take the first 16 bytes as the header: keep even a tiny classic file that long.
    if (built.bytes.size() < 16)
        built.bytes.resize(16, 0);
    return built;
}

int32_t RecordingStream::read(std::span<uint8_t> dst)
{
    // tell() is taken before the read, so each record holds the read's starting offset.
    const int64_t at = inner->tell();
    const int32_t n = inner->read(dst);
    reads.emplace_back(at, n);
    return n;
}

bool RecordingStream::touched(uint64_t offset, uint64_t length) const
{
    // This is an overlap test of half-open ranges that ignores reads returning 0 or less. For a
    // read at 100 of 10 bytes, touched(109, 1) is true and touched(110, 5) is false.
    for (const auto& [at, n] : reads)
        if (n > 0 && static_cast<uint64_t>(at) < offset + length &&
            offset < static_cast<uint64_t>(at) + static_cast<uint64_t>(n))
            return true;
    return false;
}
} // namespace corvane::test
