#pragma once

#include "core/vx_stream.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int exitFailure = 1;
inline constexpr int exitUsage = 2;

// The words after the subcommand: positional arguments in order and options with one value
// each ("--level 2", "-o out.ppm").
struct CommandLine
{
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;

    bool has(const std::string& option) const { return options.count(option) != 0; }
};

// Splits argv[first..]: every word that begins with '-' (and is longer than "-") is an option
// and takes the next word as its value, except the `flags`, which take none (and are stored with
// an empty value). False with a message for an option outside both lists, a repeated one or one
// without a value.
bool parseCommandLine(int argc, char** argv, int first, const std::vector<std::string>& known,
                      CommandLine& out, std::string& error,
                      const std::vector<std::string>& flags = {});

// A whole decimal number in [minimum, maximum].
bool parseInteger(std::string_view text, int64_t minimum, int64_t maximum, int64_t& out);

// The tool's standard error. Whatever the image library prints there while a command runs is
// held back, so that a failure reads as one line that names the file and the reason (with the
// library's first message appended when it said something) and a success prints nothing.
class Diagnostics
{
public:
    Diagnostics();
    ~Diagnostics();
    Diagnostics(const Diagnostics&) = delete;
    Diagnostics& operator=(const Diagnostics&) = delete;

    // Writes "corvane-slide: FILE: REASON" and returns exitFailure.
    int fail(const std::string& file, const std::string& reason);
    // Writes "usage: corvane-slide ..." and returns exitUsage.
    int usage(const std::string& text);
    // A progress line on the terminal ("\r" + text, no line feed); nothing when standard error
    // is not a terminal. endProgress ends the line once something was shown.
    void progress(const std::string& text);
    void endProgress();
    // The stream of the slide a command reads: a command that succeeded while it stopped for
    // good (the file changed on its server) fails with that reason after all.
    void watch(const vx_ptr<vx_stream>& stream) { watched = stream; }
    std::string stoppedReason() const;

private:
    std::string firstLibraryLine();
    void writeLine(const std::string& line);

    vx_ptr<vx_stream> watched;
    int userError = -1;        // the real standard error
    std::FILE* held = nullptr; // where descriptor 2 points while commands run
    bool progressShown = false;
};

// One subcommand: its name, its usage line and what runs it. main dispatches through
// `commands()`.
struct Command
{
    const char* name;
    const char* usage;
    std::vector<std::string> options;
    int (*run)(const CommandLine& line, Diagnostics& diagnostics);
    std::vector<std::string> flags = {};
};

const std::vector<Command>& commands();
const Command& commandNamed(const char* name);

int runInfo(const CommandLine& line, Diagnostics& diagnostics);
int runTile(const CommandLine& line, Diagnostics& diagnostics);
int runAssociated(const CommandLine& line, Diagnostics& diagnostics);
int runBench(const CommandLine& line, Diagnostics& diagnostics);
int runExport(const CommandLine& line, Diagnostics& diagnostics);

class vx_tileloader_base;
struct SlideOpenResult;

// The format to ask loadTile for so that the pixels are what the file stores: YCbCr images
// decode to RGB (4); gray, RGB and 16-bit formats stay as they are; PF_NONE when the loader
// cannot decode the image.
int32_t nativeTileFormat(vx_tileloader_base& loader, int32_t level, int32_t image);

// An integer option, left at its default when absent; false when it is malformed or out of range.
bool integerOption(const CommandLine& line, const std::string& option, int64_t minimum,
                   int64_t maximum, int64_t& out);
