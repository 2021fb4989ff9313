/*
 * Parses a whole XML document held in memory in one pass and reports it to an XmlHandler as
 * start-element, character and end-element calls, without building a tree. Reader walks the text
 * with a single position: an optional byte-order mark and XML declaration, a prolog of comments
 * and instructions, the root element with its content, then an epilog of comments. Names and
 * undecoded values are handed out as views into the input, decoded ones as views into scratch
 * buffers reused for the next element. A handler call returning false stops the read, and a syntax
 * error or exceeded limit refuses it with a message carrying its line. decodeXmlBytes separately
 * turns raw file bytes (UTF-16 with a byte-order mark, UTF-8, or stray bytes) into UTF-8 text.
 */
#include "xml/xml_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Only the four XML blanks; isBlankXmlText also accepts \v and \f.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isNameStart(unsigned char c)
{
    // Any byte from 0x80 up is accepted without checking which character it starts, so every
    // non-ASCII UTF-8 name passes.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool isNameChar(unsigned char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Encodes a code point in 1 to 4 bytes: 0xE9 gives 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | 0x29 =
// 0xA9.
void appendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80)
        out.push_back(static_cast<char>(c));
    else if (c < 0x800)
    {
        out.push_back(static_cast<char>(0xc0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
    else if (c < 0x10000)
    {
        out.push_back(static_cast<char>(0xe0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
    else
    {
        out.push_back(static_cast<char>(0xf0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
}

class Reader
{
public:
    Reader(std::string_view text, XmlHandler& handler, const XmlLimits& limits)
        : in(text), handler(handler), limits(limits)
    {
    }

    XmlReadResult run()
    {
        XmlReadResult result;
        if (readDocument())
            result.status = XmlReadResult::Status::complete;
        else if (stopped)
            result.status = XmlReadResult::Status::stopped;
        else
        {
            result.status = XmlReadResult::Status::refused;
            // One plus the newlines before the error position; the min keeps the count inside the
            // text.
            const auto line =
                1 + std::count(in.begin(), in.begin() + std::min(errorAt, in.size()), '\n');
            result.error = "line " + std::to_string(line) + ": " + error;
        }
        return result;
    }

private:
    // Records the message and the current position for run(), and returns false so callers can
    // write `return refuse(...)`.
    bool refuse(std::string what)
    {
        error = std::move(what);
        errorAt = pos;
        return false;
    }

    bool truncated()
    {
        return refuse("the document is truncated: it ends inside an element or markup");
    }

    bool stop()
    {
        // Marks the stop as the handler's choice, so run() reports stopped and not refused with an
        // empty message.
        stopped = true;
        return false;
    }

    // substr clamps at the end of the text, so near the end a shorter piece simply fails to
    // compare equal.
    bool at(std::string_view literal) const { return in.substr(pos, literal.size()) == literal; }

    void skipBlanks()
    {
        while (pos < in.size() && isBlank(in[pos]))
            ++pos;
    }

    bool readDocument()
    {
        // Size and NUL are checked before any parsing; a NUL is reported at the line where it
        // sits.
        if (in.size() > limits.maxBytes)
            return refuse("the document is larger than " + std::to_string(limits.maxBytes) +
                          " bytes");
        if (in.find('\0') != std::string_view::npos)
        {
            pos = in.find('\0');
            return refuse("NUL byte");
        }
        if (at("\xef\xbb\xbf"))
            pos = 3;
        // Recognised only at the very start and only when "<?xml" is followed by a blank or '?',
        // so "<?xml-stylesheet" is not taken for it; its contents are not examined.
        if (at("<?xml") && pos + 5 < in.size() && (isBlank(in[pos + 5]) || in[pos + 5] == '?'))
        {
            const auto close = in.find("?>", pos + 5);
            if (close == std::string_view::npos)
                return truncated();
            pos = close + 2;
        }
        // readStartTag pushes the root onto `open` unless it closes itself; content is then read
        // until the root's end tag pops it, and a self-closing root goes straight to the epilog.
        if (!readProlog() || !readStartTag())
            return false;
        while (!open.empty())
            if (!readContent())
                return false;
        return readEpilog();
    }

    bool readProlog()
    {
        bool commentSeen = false;
        for (;;)
        {
            skipBlanks();
            if (pos >= in.size())
                return refuse("there is no root element");
            if (at("<!--"))
            {
                if (!skipComment())
                    return false;
                commentSeen = true;
            }
            else if (at("<?"))
            {
                // Instructions lead the document, as other readers (tinyxml2) insist.
                if (commentSeen)
                    return refuse("a processing instruction after a comment");
                // The first three letters are compared case-insensitively (| 0x20 lowers ASCII
                // letters) and must end the target: "<?XML ?>" is refused, while "<?xml-stylesheet
                // ...?>" is skipped.
                const auto target = in.substr(pos + 2, 4);
                if (target.size() >= 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
                    (target[2] | 0x20) == 'l' &&
                    (target.size() == 3 || isBlank(target[3]) || target[3] == '?'))
                    return refuse("an XML declaration that is not at the start");
                const auto close = in.find("?>", pos + 2);
                if (close == std::string_view::npos)
                    return truncated();
                pos = close + 2;
            }
            else if (at("<!DOCTYPE"))
                return refuse("document type declarations are not accepted");
            else if (at("<!"))
                return refuse("markup declarations are not accepted");
            else if (in[pos] == '<')
                return true;
            else
                return refuse("text before the root element");
        }
    }

    bool readEpilog()
    {
        for (;;)
        {
            skipBlanks();
            if (pos >= in.size())
                return true;
            // Only blanks and comments may follow the root element.
            if (!at("<!--"))
                return refuse("content after the root element");
            if (!skipComment())
                return false;
        }
    }

    bool skipComment()
    {
        // The search starts after "<!--", so "<!-->" is not read as a closed comment.
        const auto close = in.find("-->", pos + 4);
        if (close == std::string_view::npos)
            return truncated();
        pos = close + 3;
        return true;
    }

    bool readContent()
    {
        // Running out of text while elements are still open is truncation.
        if (pos >= in.size())
            return truncated();
        if (in[pos] != '<')
            return readText();
        if (at("</"))
            return readEndTag();
        if (at("<!--"))
            return skipComment();
        if (at("<![CDATA["))
        {
            const auto close = in.find("]]>", pos + 9);
            if (close == std::string_view::npos)
                return truncated();
            // CDATA text goes to the handler raw, with no reference decoding or line-end change;
            // an empty section makes no call.
            const auto text = in.substr(pos + 9, close - pos - 9);
            pos = close + 3;
            return text.empty() || handler.characters(text) || stop();
        }
        if (at("<?"))
            return refuse("processing instructions are not accepted inside an element");
        if (at("<!DOCTYPE"))
            return refuse("document type declarations are not accepted");
        if (at("<!"))
            return refuse("markup declarations are not accepted inside an element");
        return readStartTag();
    }

    std::string_view readName()
    {
        // When the first byte cannot start a name, nothing moves and the view is empty, which
        // every caller checks.
        const size_t start = pos;
        if (pos < in.size() && isNameStart(static_cast<unsigned char>(in[pos])))
            while (pos < in.size() && isNameChar(static_cast<unsigned char>(in[pos])))
                ++pos;
        return in.substr(start, pos - start);
    }

    bool nameWithinLimit(std::string_view name)
    {
        if (name.size() <= limits.maxNameBytes)
            return true;
        // Moves back to the name's start so that the reported line is where the name begins.
        pos -= name.size();
        return refuse("a name longer than " + std::to_string(limits.maxNameBytes) + " bytes");
    }

    // At '&': appends the character it stands for and moves past the ';'.
    bool readReference(std::string& out)
    {
        // A ';' more than 16 bytes on is not taken as this reference's end; the message depends on
        // whether '#' follows the '&'.
        const size_t semicolon = in.find(';', pos + 1);
        // The longest accepted reference, "&#x0010FFFF;", is 12 characters.
        if (semicolon == std::string_view::npos || semicolon - pos > 16)
            return refuse(pos + 1 < in.size() && in[pos + 1] == '#'
                              ? "a character reference to no character"
                              : "'&' that starts no reference (write it as &amp;)");
        const auto body = in.substr(pos + 1, semicolon - pos - 1);
        static const struct
        {
            std::string_view name;
            char value;
        } predefined[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& entity : predefined)
        {
            if (body == entity.name)
            {
                out.push_back(entity.value);
                pos = semicolon + 1;
                return true;
            }
        }
        // Named entities other than the five predefined ones, and a bare "#", are refused.
        if (body.size() < 2 || body[0] != '#')
            return refuse("an entity reference other than &amp; &lt; &gt; &quot; &apos;");
        // Only lowercase 'x' marks hexadecimal: in "&#X41;" the 'X' is read as a digit and
        // refused.
        const bool hex = body[1] == 'x';
        const auto digits = body.substr(hex ? 2 : 1);
        uint32_t value = 0;
        // valid is recomputed after every digit, so a value past 0x10FFFF fails at the next digit
        // or at the end; "&#1114112;" is 0x110000 and is refused, while "&#x41;" gives 0x41.
        bool valid = !digits.empty() && digits.size() <= 8;
        for (const char c : digits)
        {
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0 || !valid)
            {
                valid = false;
                break;
            }
            value = value * (hex ? 16u : 10u) + static_cast<uint32_t>(digit);
            valid = value <= 0x10ffff;
        }
        // Zero and the surrogate range 0xD800 to 0xDFFF are not characters.
        if (!valid || value == 0 || (value >= 0xd800 && value <= 0xdfff))
            return refuse("a character reference to no character");
        appendUtf8(out, value);
        pos = semicolon + 1;
        return true;
    }

    bool readText()
    {
        const size_t start = pos;
        size_t end = in.find('<', pos);
        if (end == std::string_view::npos)
            end = in.size();
        const auto run = in.substr(start, end - start);
        // A run with no reference and no carriage return is passed as a view straight into the
        // input, with no copy.
        if (run.find('&') == std::string_view::npos && run.find('\r') == std::string_view::npos)
        {
            pos = end;
            return handler.characters(run) || stop();
        }
        buffer.clear();
        while (pos < end)
        {
            if (in[pos] == '&')
            {
                if (!readReference(buffer))
                    return false;
                // readReference looks for ';' across the whole input, so it can land beyond this
                // run's '<', which means the '&' had no ';' inside the run.
                if (pos > end) // a ';' past the next '<'
                    return refuse("'&' that starts no reference (write it as &amp;)");
            }
            else if (in[pos] == '\r')
            {
                // Line ends are normalised: "\r\n" and a lone "\r" both become "\n".
                buffer.push_back('\n');
                pos += pos + 1 < end && in[pos + 1] == '\n' ? 2 : 1;
            }
            else
                buffer.push_back(in[pos++]);
        }
        return handler.characters(buffer) || stop();
    }

    bool readEndTag()
    {
        pos += 2;
        const auto name = readName();
        // open is never empty here, since readContent runs only while an element is open; names
        // must match exactly, case included.
        if (name != open.back())
            return refuse("the end tag </" + std::string(name.substr(0, 64)) +
                          "> does not close <" + std::string(open.back().substr(0, 64)) + ">");
        skipBlanks();
        if (pos >= in.size())
            return truncated();
        if (in[pos] != '>')
            return refuse("'>' expected at the end of an end tag");
        ++pos;
        open.pop_back();
        return handler.endElement(name) || stop();
    }

    // Decoded values share one arena string that may reallocate as it grows, so an attribute keeps
    // an offset and not a view until every value is read.
    struct PendingAttribute
    {
        std::string_view name;
        std::string_view direct; // the value as written, when it holds no reference
        size_t offset = 0;       // else its decoded text in `arena`
        size_t length = 0;
        bool inArena = false;
    };

    bool readAttributeValue(PendingAttribute& attribute)
    {
        const char quote = in[pos++];
        const size_t start = pos;
        const size_t close = in.find(quote, pos);
        if (close == std::string_view::npos)
            return truncated();
        const auto raw = in.substr(start, close - start);
        // Checked before any decoding; pos moves to the '<' so the error line points at it.
        if (const auto lt = raw.find('<'); lt != std::string_view::npos)
        {
            pos = start + lt;
            return refuse("'<' inside an attribute value");
        }
        if (raw.find('&') == std::string_view::npos)
        {
            attribute.direct = raw;
            pos = close + 1;
            return true;
        }
        attribute.inArena = true;
        attribute.offset = arena.size();
        // Only references are decoded here; carriage returns and other blanks in a value are kept
        // as written.
        while (pos < close)
        {
            if (in[pos] == '&')
            {
                if (!readReference(arena))
                    return false;
                if (pos > close)
                    return refuse("'&' that starts no reference (write it as &amp;)");
            }
            else
                arena.push_back(in[pos++]);
        }
        attribute.length = arena.size() - attribute.offset;
        pos = close + 1;
        return true;
    }

    bool hasDuplicateName()
    {
        // Up to 8 attributes are compared pair by pair (at most 28 comparisons); more are sorted
        // as a copy of their names, so the check costs n log n instead of n squared.
        const size_t n = attributes.size();
        if (n <= 8)
        {
            for (size_t i = 0; i < n; ++i)
                for (size_t j = i + 1; j < n; ++j)
                    if (attributes[i].name == attributes[j].name)
                        return true;
            return false;
        }
        names.clear();
        for (const auto& a : attributes)
            names.push_back(a.name);
        std::sort(names.begin(), names.end());
        return std::adjacent_find(names.begin(), names.end()) != names.end();
    }

    bool readStartTag()
    {
        // Kept so that a duplicate attribute is reported at the tag's line.
        const size_t tagStart = pos;
        ++pos;
        const auto name = readName();
        if (name.empty())
            return refuse("an element name is expected after '<'");
        if (!nameWithinLimit(name))
            return false;
        // Counts every start tag in the document, self-closing ones included.
        if (++elements > limits.maxElements)
            return refuse("more than " + std::to_string(limits.maxElements) + " elements");
        // open.size() + 1 is the depth this element would have, and a maxDepth below 1 counts as 1
        // so a root is always allowed; with maxDepth 2 the root and a child pass and a grandchild
        // is refused.
        if (open.size() + 1 > static_cast<size_t>(std::max(limits.maxDepth, 1)))
            return refuse("elements nest more than " + std::to_string(limits.maxDepth) +
                          " levels deep");

        pending.clear();
        arena.clear();
        bool selfClosing = false;
        for (;;)
        {
            // If no blank was skipped before the next name, as in a="1"b="2", the attributes run
            // together and are refused.
            const size_t before = pos;
            skipBlanks();
            if (pos >= in.size())
                return truncated();
            if (in[pos] == '>')
            {
                ++pos;
                break;
            }
            if (in[pos] == '/')
            {
                if (pos + 1 >= in.size())
                    return truncated();
                if (in[pos + 1] != '>')
                    return refuse("'/' inside a tag must be followed by '>'");
                pos += 2;
                selfClosing = true;
                break;
            }
            if (pos == before)
                return refuse("attributes must be separated by blanks");
            PendingAttribute attribute;
            attribute.name = readName();
            if (attribute.name.empty())
                return refuse("an attribute name is expected");
            if (!nameWithinLimit(attribute.name))
                return false;
            skipBlanks();
            if (pos >= in.size())
                return truncated();
            if (in[pos] != '=')
                return refuse("'=' expected after an attribute name");
            ++pos;
            skipBlanks();
            if (pos >= in.size())
                return truncated();
            // The value runs to the next quote of the same kind, so the other quote may appear
            // inside it.
            if (in[pos] != '"' && in[pos] != '\'')
                return refuse("an attribute value must be quoted");
            if (!readAttributeValue(attribute))
                return false;
            pending.push_back(attribute);
            // Checked after adding, so exactly maxAttributes pass and one more is refused.
            if (pending.size() > limits.maxAttributes)
                return refuse("an element with more than " + std::to_string(limits.maxAttributes) +
                              " attributes");
        }

        // Views into arena are made only now, once it can no longer move.
        attributes.clear();
        for (const auto& p : pending)
            attributes.push_back({p.name, p.inArena
                                              ? std::string_view(arena).substr(p.offset, p.length)
                                              : p.direct});
        if (hasDuplicateName())
        {
            pos = tagStart;
            return refuse("an element with the same attribute twice");
        }
        // A false from startElement stops the read before endElement, even for a self-closing tag.
        if (!handler.startElement(name, attributes))
            return stop();
        if (selfClosing)
            return handler.endElement(name) || stop();
        // The name is a view into the input, which outlives the read, so `open` can hold it.
        open.push_back(name);
        return true;
    }

    std::string_view in;
    size_t pos = 0;
    XmlHandler& handler;
    const XmlLimits& limits;

    std::vector<std::string_view> open; // names of the elements left open, outermost first
    // Start tags seen so far, compared with maxElements.
    size_t elements = 0;
    std::string error;
    size_t errorAt = 0;
    bool stopped = false;

    // Scratch space reused across elements, so that reading allocates only while it grows.
    std::string buffer;
    std::string arena;
    std::vector<PendingAttribute> pending;
    std::vector<XmlAttribute> attributes;
    std::vector<std::string_view> names;
};

// Length of the valid UTF-8 sequence at p (1..4), or 0 when the bytes are not one.
size_t utf8SequenceLength(const unsigned char* p, size_t left)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    size_t length = 0;
    uint32_t min = 0;
    uint32_t value = 0;
    // The lead byte fixes the length and the smallest value that length may carry, so overlong
    // forms fail: 0xC0 0x80 decodes to 0, below 0x80.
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
    // A sequence that would run past the end of the bytes is invalid.
    if (left < length)
        return 0;
    for (size_t i = 1; i < length; ++i)
    {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        value = (value << 6) | (p[i] & 0x3fu);
    }
    if (value < min || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return 0;
    return length;
}

// Offset of the first byte that does not start a valid sequence, or the size.
size_t validUtf8Prefix(const std::string& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    size_t i = 0;
    while (i < size)
    {
        // Plain ASCII eight bytes at a time: the common case of every file we read.
        if (size - i >= 8)
        {
            uint64_t word = 0;
            std::memcpy(&word, p + i, 8);
            // A zero result means all eight bytes are below 0x80; memcpy reads the word without an
            // alignment requirement, and any other word falls through to one sequence at a time.
            if ((word & 0x8080808080808080ull) == 0)
            {
                i += 8;
                continue;
            }
        }
        const size_t length = utf8SequenceLength(p + i, size - i);
        if (length == 0)
            return i;
        i += length;
    }
    return size;
}

std::string fromUtf16(const std::string& bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size());
    const auto unit = [&](size_t i)
    {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        // Builds a 16-bit unit from two bytes in the order the byte-order mark named.
        return bigEndian ? static_cast<uint32_t>(a << 8 | b) : static_cast<uint32_t>(b << 8 | a);
    };
    // Starting at 2 skips the byte-order mark; a trailing odd byte is ignored.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    {
        uint32_t c = unit(i);
        if (c >= 0xd800 && c <= 0xdbff && i + 3 < bytes.size())
        {
            const uint32_t low = unit(i + 2);
            if (low >= 0xdc00 && low <= 0xdfff)
            {
                // Joins a high and low half: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                i += 2;
            }
        }
        if (c >= 0xd800 && c <= 0xdfff)
            c = 0xfffd; // an unpaired half
        appendUtf8(out, c);
    }
    return out;
}
} // namespace

bool isBlankXmlText(std::string_view text)
{
    // Wider than the reader's blanks, and empty text counts as blank.
    return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

bool xmlNamesEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        // Folds only ASCII letters; all other bytes must match exactly.
        const auto lower = [](char c)
        { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

XmlReadResult readXml(std::string_view text, XmlHandler& handler, const XmlLimits& limits)
{
    // A fresh Reader per call, so scratch buffers and counts never carry over between documents.
    return Reader(text, handler, limits).run();
}

std::string decodeXmlBytes(std::string bytes)
{
    if (bytes.size() >= 2)
    {
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        const auto b1 = static_cast<unsigned char>(bytes[1]);
        // FF FE is little-endian and FE FF big-endian; UTF-16 input skips the UTF-8 check
        // entirely.
        if ((b0 == 0xff && b1 == 0xfe) || (b0 == 0xfe && b1 == 0xff))
            return fromUtf16(bytes, b0 == 0xfe);
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xef\xbb\xbf") == 0)
        bytes.erase(0, 3);

    // When every byte is valid the input is returned as it is.
    size_t valid = validUtf8Prefix(bytes);
    if (valid == bytes.size())
        return bytes;

    std::string text(bytes, 0, valid);
    // Extra room for invalid bytes, each of which grows to two.
    text.reserve(bytes.size() + bytes.size() / 8);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = valid; i < bytes.size();)
    {
        const size_t length = utf8SequenceLength(p + i, bytes.size() - i);
        if (length > 0)
        {
            text.append(bytes, i, length);
            i += length;
            continue;
        }
        // A byte that starts no valid sequence is taken as the code point of the same value, as in
        // Latin-1: 0xE9 becomes 0xC3 0xA9, so the result is valid UTF-8.
        appendUtf8(text, p[i++]);
    }
    return text;
}
