/*
 * Turns a stream of start, text and end calls into laid-out XML text, escaping code point by code
 * point. Each start closes its parent's open tag through beginChild, takes its indentation from
 * the parent's entry on the open stack, and pushes its own entry. End pops that entry and writes
 * either "/>" or a closing tag. Whether the last child was text decides whether a newline and
 * indentation are written, so text never gains added whitespace.
 */
#include "xml/xml_writer.h"

#include <algorithm>
#include <cstdint>

namespace
{
// The characters the toolkit's writer leaves as they are.
bool isPlain(uint32_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    static constexpr std::string_view others = " .,;:-()_+=?!$#@[]/|*%~{}'\\";
    return c < 0x80 && others.find(static_cast<char>(c)) != std::string_view::npos;
}

// The next code point of valid UTF-8 (a stray byte counts as itself).
uint32_t nextCodePoint(std::string_view s, size_t& i)
{
    const auto c = static_cast<unsigned char>(s[i++]);
    int more = 0;
    uint32_t value = c;
    // The lead byte gives the count of continuation bytes and its payload bits, and each
    // continuation byte adds six bits. For C3 A9, 0x03 << 6 | 0x29 gives 233.
    if ((c & 0xe0) == 0xc0)
    {
        more = 1;
        value = c & 0x1fu;
    }
    else if ((c & 0xf0) == 0xe0)
    {
        more = 2;
        value = c & 0x0fu;
    }
    else if ((c & 0xf8) == 0xf0)
    {
        more = 3;
        value = c & 0x07u;
    }
    // An ASCII or continuation byte, a sequence cut off by the end, or a bad continuation byte
    // yields the lead byte alone, with i just past it.
    if (more == 0 || i + static_cast<size_t>(more) > s.size())
        return c;
    for (int k = 0; k < more; ++k)
    {
        const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((b & 0xc0) != 0x80)
            return c;
        value = (value << 6) | (b & 0x3fu);
    }
    i += static_cast<size_t>(more);
    return value;
}
} // namespace

void appendEscapedXml(std::string& out, std::string_view utf8, bool escapeLineBreaks)
{
    for (size_t i = 0; i < utf8.size();)
    {
        const uint32_t c = nextCodePoint(utf8, i);
        if (isPlain(c))
        {
            out.push_back(static_cast<char>(c));
            continue;
        }
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '\n':
        case '\r':
            if (!escapeLineBreaks)
            {
                out.push_back(static_cast<char>(c));
                break;
            }
            [[fallthrough]];
        // Every other character, tab and everything outside ASCII included, becomes a decimal
        // character reference, for example é as "&#233;".
        default:
            out += "&#";
            out += std::to_string(c);
            out.push_back(';');
            break;
        }
    }
}

XmlTextWriter::XmlTextWriter(std::string& out, int indentation, int lineWrap,
                             std::string_view newLine)
    : out(out), indentation(indentation), lineWrap(lineWrap), newLine(newLine)
{
}

void XmlTextWriter::spaces(int n)
{
    if (n > 0)
        out.append(static_cast<size_t>(n), ' ');
}

// The toolkit's recursive writer, unrolled: each open element remembers its indentation and
// whether the child written last was text.
void XmlTextWriter::beginChild(bool isText)
{
    auto& parent = open.back();
    // The first child closes the parent's start tag, which start left open for attributes and a
    // possible "/>".
    if (!parent.hasChildren)
    {
        out.push_back('>');
        parent.hasChildren = true;
    }
    if (isText)
        return;
    // Element children go on a new line unless the output is one line or the previous sibling was
    // text.
    if (parent.indentation >= 0 && !parent.lastWasText)
        out.append(newLine);
}

void XmlTextWriter::start(std::string_view name, std::span<const XmlAttribute> attributes)
{
    int level = indentation;
    if (!open.empty())
    {
        beginChild(false);
        auto& parent = open.back();
        // Children sit two spaces inside their parent, and -1 stays -1 for one-line output. An
        // element right after text starts at column 0 with no newline. With indentation 0, the
        // root is at 0, a child at 2 and a grandchild at 4.
        level = parent.lastWasText ? 0 : parent.indentation + (parent.indentation >= 0 ? 2 : 0);
        parent.lastWasText = false;
    }
    spaces(level);
    out.push_back('<');
    out.append(name);
    // Wrapped attributes line up under the first one. For level 2 and name "Item" this gives 7
    // spaces, and the attribute's own leading space then puts its name in the same column as on
    // the first line.
    const size_t attributeIndent =
        static_cast<size_t>(std::max(0, level + static_cast<int>(name.size()) + 1));
    int lineLength = 0;
    for (const auto& attribute : attributes)
    {
        // lineLength counts only attribute bytes since the last break. So the first attribute
        // never wraps, and a one-line writer (level -1) never wraps.
        if (lineLength > lineWrap && level >= 0)
        {
            out.append(newLine);
            out.append(attributeIndent, ' ');
            lineLength = 0;
        }
        const size_t before = out.size();
        out.push_back(' ');
        out.append(attribute.name);
        out += "=\"";
        appendEscapedXml(out, attribute.value, true);
        out.push_back('"');
        lineLength += static_cast<int>(out.size() - before);
    }
    open.push_back({{}, std::string(name), level, false, false});
    open.back().name = open.back().ownName;
}

void XmlTextWriter::text(std::string_view text)
{
    if (open.empty())
    {
        // A text node on its own.
        spaces(indentation);
        appendEscapedXml(out, text, false);
        return;
    }
    beginChild(true);
    appendEscapedXml(out, text, false);
    // The next element and the closing tag then follow the text directly.
    open.back().lastWasText = true;
}

void XmlTextWriter::end()
{
    Open closing = std::move(open.back());
    open.pop_back();
    // No child was written, so the start tag is still open and is closed as empty.
    if (!closing.hasChildren)
    {
        out += "/>";
        return;
    }
    if (closing.indentation >= 0 && !closing.lastWasText)
    {
        out.append(newLine);
        spaces(closing.indentation);
    }
    out += "</";
    out.append(closing.ownName);
    out.push_back('>');
}
