/*
 * Reads an annotation file into an XML tree. readFile loads the bytes with POSIX calls under a
 * size cap, decodeBytes turns them into text, and parseText runs a preflight scan over the UTF-8
 * before the toolkit's XmlDocument parses it. Every failure comes back as Result.error, with flags
 * that set a missing or blank file apart from a broken one. Bytes that are not valid UTF-8 are
 * kept as Latin-1 characters instead of being rejected.
 */
#include "AnnotationXmlReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace AnnotationXmlReader
{
namespace
{
Result failure(const juce::String& error)
{
    Result result;
    result.error = error;
    return result;
}

// Length of the valid UTF-8 sequence at p (1..4), or 0 when the bytes are not one.
size_t utf8SequenceLength(const unsigned char* p, size_t left)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    size_t length = 0;
    uint32_t min = 0;
    uint32_t value = 0;
    if ((c & 0xe0) == 0xc0)
    {
        length = 2;
        min = 0x80;
        value = c & 0x1fu;
    }
    else if ((c & 0xf0) == 0xe0)
    {
        length = 3;
        min = 0x800;
        value = c & 0x0fu;
    }
    else if ((c & 0xf8) == 0xf0)
    {
        length = 4;
        min = 0x10000;
        value = c & 0x07u;
    }
    else
        return 0;
    // A sequence cut off by the end of the data is not valid.
    if (left < length)
        return 0;
    for (size_t i = 1; i < length; ++i)
    {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        value = (value << 6) | (p[i] & 0x3fu);
    }
    // Rejects overlong forms (e.g. C0 80 decodes to 0, below the minimum 0x80), values past
    // 0x10ffff and UTF-16 surrogates.
    if (value < min || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return 0;
    return length;
}

bool hasUtf16Mark(const char* data, size_t size)
{
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    // Either byte order mark counts.
    return size >= 2 && ((b[0] == 0xff && b[1] == 0xfe) || (b[0] == 0xfe && b[1] == 0xff));
}

bool startsWith(const char* p, const char* end, const char* literal)
{
    const size_t n = std::strlen(literal);
    return static_cast<size_t>(end - p) >= n && std::memcmp(p, literal, n) == 0;
}

// Plain forward scan; null when the literal does not occur before end.
const char* find(const char* p, const char* end, const char* literal)
{
    const size_t n = std::strlen(literal);
    for (; static_cast<size_t>(end - p) >= n; ++p)
        if (std::memcmp(p, literal, n) == 0)
            return p;
    return nullptr;
}

// Quotes and '<' also end a name, so a name run never takes in an attribute value.
bool isNameBreak(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '=' || c == '/' || c == '>' ||
           c == '"' || c == '\'' || c == '<';
}

bool isValidCodePoint(uint64_t v)
{
    // Zero is refused along with values out of range and surrogates.
    return v != 0 && v <= 0x10ffff && !(v >= 0xd800 && v <= 0xdfff);
}

// p points at "&#". The parser turns any text up to ';' into some number, so only
// well-formed references to real characters are let through.
bool isValidCharacterReference(const char* p, const char* end)
{
    p += 2;
    const bool hex = p < end && (*p == 'x' || *p == 'X');
    if (hex)
        ++p;
    uint64_t value = 0;
    int digits = 0;
    for (; p < end && *p != ';'; ++p, ++digits)
    {
        const char c = *p;
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        // At most eight digits keeps the value below 2^32, so the uint64 cannot overflow; e.g.
        // "&#x110000;" parses and then fails the range check.
        if (digit < 0 || digits >= 8)
            return false;
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    }
    // The reference must be closed by ';' before end and have at least one digit, so "&#;" fails.
    return p < end && digits > 0 && isValidCodePoint(value);
}

// What the toolkit's recursive parser must never see: element nesting deep enough to exhaust
// the stack, a document type declaration (its entity expansion can recurse without end), and
// character references to non-characters.
juce::String preflight(const char* p, const char* end)
{
    // The parser honours a declaration only in the prolog: after blanks, the XML declaration,
    // processing instructions and comments.
    for (const char* q = p; q < end;)
    {
        if (*q == ' ' || *q == '\t' || *q == '\r' || *q == '\n')
            ++q;
        else if (startsWith(q, end, "<?"))
        {
            const char* close = find(q + 2, end, "?>");
            // An unclosed instruction or comment takes the rest of the text.
            q = close != nullptr ? close + 2 : end;
        }
        else if (startsWith(q, end, "<!--"))
        {
            const char* close = find(q + 4, end, "-->");
            q = close != nullptr ? close + 3 : end;
        }
        else
        {
            // The first other markup ends the prolog; only a declaration there is refused.
            if (startsWith(q, end, "<!DOCTYPE"))
                return "Annotation file has a document type declaration, which is not supported";
            break;
        }
    }

    // The parser takes a document cut inside its root start tag, or short of its last '>',
    // for a whole one; a file cut off during a write must not pass for complete.
    const juce::String truncated = "Annotation file is truncated (an element is left open)";
    // The toolkit keeps every element and attribute name in a sorted pool whose insertions
    // are linear, so millions of distinct names would stall the parser for hours.
    std::unordered_set<std::string_view> names;
    int depth = 0;
    while (p < end)
    {
        // References in text are checked; any other '&' is passed over.
        if (*p == '&')
        {
            if (p + 1 < end && p[1] == '#' && !isValidCharacterReference(p, end))
                return "Annotation file has an invalid character reference";
            ++p;
            continue;
        }
        if (*p != '<')
        {
            ++p;
            continue;
        }
        const char* skipTo = nullptr;
        if (startsWith(p, end, "<!--"))
            skipTo = find(p + 4, end, "-->");
        else if (startsWith(p, end, "<![CDATA["))
            skipTo = find(p + 9, end, "]]>");
        else if (startsWith(p, end, "<?"))
            skipTo = find(p + 2, end, "?>");
        // Comments, CDATA and instructions are skipped whole; any other "<!" construct is skipped
        // to its next '>'.
        if (skipTo != nullptr || startsWith(p, end, "<!") || startsWith(p, end, "<?"))
        {
            if (skipTo == nullptr)
                skipTo = find(p + 1, end, ">");
            if (skipTo == nullptr)
                return truncated;
            p = skipTo + 1;
            continue;
        }
        if (p + 1 < end && p[1] == '/')
        {
            const char* close = find(p, end, ">");
            if (close == nullptr)
                return truncated;
            // Clamped at zero, so a stray end tag cannot let later elements nest deeper unnoticed.
            depth = depth > 0 ? depth - 1 : 0;
            p = close + 1;
            continue;
        }

        // A start tag: walk to its '>' across quoted attribute values, noting the names.
        ++p;
        char quote = 0;
        char previous = 0;
        const char* nameStart = nullptr;
        for (; p < end; ++p)
        {
            const char c = *p;
            // A name is any run of non-break characters outside quotes: the element name and each
            // attribute name.
            const bool nameChar = quote == 0 && !isNameBreak(c);
            if (nameChar && nameStart == nullptr)
                nameStart = p;
            else if (!nameChar && nameStart != nullptr)
            {
                // The views point into the scanned text, which outlives the set.
                names.emplace(nameStart, static_cast<size_t>(p - nameStart));
                nameStart = nullptr;
                if (names.size() > maxDistinctNames)
                    return "Annotation file uses more than " + juce::String(maxDistinctNames) +
                           " different element and attribute names";
            }
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
                else if (c == '&' && p + 1 < end && p[1] == '#' &&
                         !isValidCharacterReference(p, end))
                    return "Annotation file has an invalid character reference";
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;
            // The last non-blank character before '>' tells a self-closing tag, e.g. "<a />".
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                previous = c;
        }
        if (p == end)
            return truncated;
        // Self-closing tags add no depth: "<a><b/></a>" goes to 1, stays at 1, then back to 0.
        if (previous != '/' && ++depth > maxNestingDepth)
            return "Annotation file nests elements more than " + juce::String(maxNestingDepth) +
                   " levels deep";
        ++p;
    }
    // An element still open at the end means the file was cut off.
    if (depth > 0)
        return truncated;
    return {};
}
} // namespace

juce::String decodeBytes(const char* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // Text with a UTF-16 mark goes to the toolkit's decoder.
    if (hasUtf16Mark(data, size))
        return juce::String::createStringFromData(data, static_cast<int>(size));
    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }

    std::string text;
    text.reserve(size);
    for (size_t i = 0; i < size;)
    {
        const size_t length = utf8SequenceLength(bytes + i, size - i);
        if (length > 0)
        {
            text.append(reinterpret_cast<const char*>(bytes + i), length);
            i += length;
            continue;
        }
        const unsigned char c = bytes[i++];
        // The stray byte is re-encoded as the UTF-8 of the same value, e.g. a lone 0xE9 becomes C3
        // A9.
        text.push_back(static_cast<char>(0xc0 | (c >> 6)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

Result parseText(const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    const char* end = utf8 + std::strlen(utf8);
    // The scan reads the same UTF-8 the parser will, so what it checks is what gets parsed.
    if (const auto problem = preflight(utf8, end); problem.isNotEmpty())
        return failure(problem);

    juce::XmlDocument document(text);
    Result result;
    result.root = document.getDocumentElement();
    if (result.root == nullptr)
    {
        const auto why = document.getLastParseError();
        // The parser's own message is appended only when it gives one.
        result.error = "Annotation file is not well-formed XML" +
                       (why.isNotEmpty() ? " (" + why + ")" : juce::String());
    }
    return result;
}

Result readFile(const juce::String& path)
{
    const std::string name = path.toStdString();
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        const int err = errno;
        Result result = failure("Cannot open annotation file " + path + ": " +
                                juce::String(std::strerror(err)));
        // Both errors mean the path leads to no file, which callers may treat differently from
        // other open failures.
        result.fileMissing = err == ENOENT || err == ENOTDIR;
        return result;
    }
    struct stat info
    {
    };
    // Checked on the open descriptor, so directories, devices and pipes are refused for the file
    // actually opened.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return failure("Annotation file " + path + " is not a regular file");
    }
    if (info.st_size > maxFileBytes)
    {
        ::close(fd);
        return failure("Annotation file " + path + " is too large (" +
                       juce::String(static_cast<juce::int64>(info.st_size)) + " bytes; at most " +
                       juce::String(maxFileBytes) + " are read)");
    }

    // Sized from stat; a file that grows meanwhile is read only up to that size.
    std::string bytes(static_cast<size_t>(info.st_size), '\0');
    size_t got = 0;
    while (got < bytes.size())
    {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        // An interrupted read is retried, not reported.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            const int err = errno;
            ::close(fd);
            return failure("Cannot read annotation file " + path + ": " +
                           juce::String(std::strerror(err)));
        }
        if (n == 0)
            break; // shrank while reading: parse what is there
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);

    // A file of only blanks counts as empty, with its own flag.
    if (bytes.find_first_not_of(" \t\r\n") == std::string::npos)
    {
        Result result = failure("Annotation file " + path + " is empty");
        result.fileEmpty = true;
        return result;
    }
    // UTF-16 text holds zero bytes for every ASCII character, so NUL bytes are allowed only with
    // its mark.
    if (bytes.find('\0') != std::string::npos && !hasUtf16Mark(bytes.data(), bytes.size()))
        return failure("Annotation file " + path + " holds NUL bytes; it is not a text file");
    return parseText(decodeBytes(bytes.data(), bytes.size()));
}
} // namespace AnnotationXmlReader
