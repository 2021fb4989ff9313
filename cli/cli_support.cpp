/*
 * Splits each subcommand's words into positional arguments and options, checks integer option
 * values, and routes the tool's standard error through Diagnostics. Diagnostics is built once,
 * before any command runs. It points descriptor 2 at a temporary file so library messages wait
 * there, while fail, usage and progress write to the saved real descriptor. fail combines the
 * first held line with the watched stream's stop reason into one line. The command table ties each
 * name to its usage line, options, flags and run function, and main and commandNamed walk it in
 * order.
 */
#include "cli_support.h"

#include "core/vx_tileloader_base.h"
#include "net/http_url.h"
#include "overview_command.h"
#include "region_command.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unistd.h>

// Each dash word is checked against flags first, then known. A value word is taken as is even when
// it starts with '-', so "-o -x" stores "-x". A lone "-" is positional. Example: "f.svs --level 2
// -o a.ppm" gives positional {f.svs} and options {--level: 2, -o: a.ppm}.
bool parseCommandLine(int argc, char** argv, int first, const std::vector<std::string>& known,
                      CommandLine& out, std::string& error, const std::vector<std::string>& flags)
{
    for (int i = first; i < argc; ++i)
    {
        const std::string word = argv[i];
        if (word.size() < 2 || word[0] != '-')
        {
            out.positional.push_back(word);
            continue;
        }
        const bool flag = std::find(flags.begin(), flags.end(), word) != flags.end();
        if (!flag && std::find(known.begin(), known.end(), word) == known.end())
        {
            error = "unknown option " + word;
            return false;
        }
        if (out.has(word))
        {
            error = "option " + word + " given twice";
            return false;
        }
        if (flag)
        {
            out.options[word] = "";
            continue;
        }
        if (i + 1 >= argc)
        {
            error = "option " + word + " needs a value";
            return false;
        }
        out.options[word] = argv[++i];
    }
    return true;
}

// from_chars takes no leading '+' or whitespace, and the end-pointer check rejects trailing text.
// With range [0, 64], "12" gives 12, while "12x", " 12" and "99" fail and leave out untouched.
bool parseInteger(std::string_view text, int64_t minimum, int64_t maximum, int64_t& out)
{
    int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || value < minimum ||
        value > maximum)
        return false;
    out = value;
    return true;
}

// The flush sends anything already buffered to the real terminal before the descriptor is saved.
// If the redirect fails, the temporary file is dropped, so messages still reach the terminal and
// firstLibraryLine returns nothing.
Diagnostics::Diagnostics()
{
    std::fflush(stderr);
    userError = ::dup(STDERR_FILENO);
    held = std::tmpfile();
    if (userError >= 0 && held && ::dup2(::fileno(held), STDERR_FILENO) < 0)
    {
        std::fclose(held);
        held = nullptr;
    }
}

Diagnostics::~Diagnostics()
{
    // The flush pushes buffered library text into the held file before descriptor 2 is pointed
    // back at the saved one.
    std::fflush(stderr);
    if (userError >= 0)
    {
        ::dup2(userError, STDERR_FILENO);
        ::close(userError);
    }
    if (held)
        std::fclose(held);
}

// Flushes, then reads only the first line from the start of the held file, at most 511 bytes, with
// trailing CR and LF trimmed.
std::string Diagnostics::firstLibraryLine()
{
    if (!held)
        return {};
    std::fflush(stderr);
    std::rewind(held);
    char buffer[512] = {};
    if (!std::fgets(buffer, sizeof buffer, held))
        return {};
    std::string line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// Retries short writes to the saved descriptor and gives up quietly on an error or a zero-byte
// write.
void Diagnostics::writeLine(const std::string& line)
{
    const std::string text = line + "\n";
    const int target = userError >= 0 ? userError : STDERR_FILENO;
    size_t written = 0;
    while (written < text.size())
    {
        const ssize_t n = ::write(target, text.data() + written, text.size() - written);
        if (n <= 0)
            return;
        written += size_t(n);
    }
}

std::string Diagnostics::stoppedReason() const
{
    return watched ? watched->stoppedReason() : std::string();
}

int Diagnostics::fail(const std::string& file, const std::string& reason)
{
    // A URL's password and query (a presigned URL's signature) stay out of the log.
    const std::string shown = HttpUrl::isRemote(file) ? HttpUrl::redacted(file) : file;
    // A file that changed on its server is why everything after failed.
    const std::string stopped = stoppedReason();
    // When the stream stopped for another reason, that reason leads and the command's follows in
    // parentheses: stopped "file changed" with reason "read failed" gives "file changed (read
    // failed)". The library's line is added only when nothing stopped.
    std::string line =
        "corvane-slide: " + shown + ": " +
        (stopped.empty() || stopped == reason ? reason : stopped + " (" + reason + ")");
    const std::string library = firstLibraryLine();
    if (!library.empty() && stopped.empty())
        line += " (" + library + ")";
    // Keep it one line whatever the texts hold.
    std::replace(line.begin(), line.end(), '\n', ' ');
    writeLine(line);
    return exitFailure;
}

int Diagnostics::usage(const std::string& text)
{
    writeLine(text);
    return exitUsage;
}

void Diagnostics::progress(const std::string& text)
{
    const int target = userError >= 0 ? userError : STDERR_FILENO;
    if (!::isatty(target))
        return;
    // The carriage return redraws the same terminal line on each call; progressShown records that
    // a line is open, so endProgress finishes it.
    const std::string line = "\r" + text;
    if (::write(target, line.data(), line.size()) > 0)
        progressShown = true;
}

void Diagnostics::endProgress()
{
    if (!progressShown)
        return;
    progressShown = false;
    const int target = userError >= 0 ? userError : STDERR_FILENO;
    if (::write(target, "\n", 1) < 0)
        return;
}

// Built once, on first use. The order sets the order of names in main's generic usage and in
// --help, and the first entry is what commandNamed returns for an unknown name. Only export
// declares a flag.
const std::vector<Command>& commands()
{
    static const std::vector<Command> table = {
        {"info", "usage: corvane-slide info FILE", {}, runInfo},
        {"tile",
         "usage: corvane-slide tile FILE --level L --col C --row R [--image I] -o OUT",
         {"--level", "--col", "--row", "--image", "-o"},
         runTile},
        {"associated",
         "usage: corvane-slide associated FILE thumbnail|label|macro -o OUT",
         {"-o"},
         runAssociated},
        {"bench",
         "usage: corvane-slide bench FILE [--level L] [--threads N] [--tiles N]",
         {"--level", "--threads", "--tiles"},
         runBench},
        {"region",
         "usage: corvane-slide region FILE --chain-level K --x X --y Y --width W --height H "
         "[--image I] -o OUT",
         {"--chain-level", "--x", "--y", "--width", "--height", "--image", "-o"},
         runRegion},
        {"overview",
         "usage: corvane-slide overview FILE --size B [--image I] -o OUT",
         {"--size", "--image", "-o"},
         runOverview},
        {"export",
         "usage: corvane-slide export FILE [--image I] --level L [--x X --y Y --width W --height "
         "H] "
         "[--rotate 0..3] [--format jpeg|tiff|tiff-lzw] [--quality Q] [--8bit] [--threads N] "
         "[--bigtiff-threshold BYTES] -o OUT",
         {"--image", "--level", "--x", "--y", "--width", "--height", "--rotate", "--format",
          "--quality", "--threads", "--bigtiff-threshold", "-o"},
         runExport,
         {"--8bit"}},
    };
    return table;
}

int32_t nativeTileFormat(vx_tileloader_base& loader, int32_t level, int32_t image)
{
    const int32_t format = loader.getPixelFormat(level, image);
    switch (format)
    {
    case PF_YCBCR:
        return PF_RGB;
    case PF_RGB:
    case PF_BGR:
    case PF_GRAY:
    case PF_GRAY16:
    case PF_RGB48:
        return format;
    default:
        return PF_NONE;
    }
}

bool integerOption(const CommandLine& line, const std::string& option, int64_t minimum,
                   int64_t maximum, int64_t& out)
{
    const auto found = line.options.find(option);
    if (found == line.options.end())
        return true;
    return parseInteger(found->second, minimum, maximum, out);
}

const Command& commandNamed(const char* name)
{
    for (const auto& command : commands())
        if (std::strcmp(command.name, name) == 0)
            return command;
    return commands().front();
}
