#include "xml/xml_packed.h"

#include <cstring>

// Layout: a sequence of tokens, each a tag byte and its fields, lengths as base-128 varints.
//   'S' name-length name attribute-count (name-length name value-length value)...
//   'T' text-length text
//   'E'
namespace
{
constexpr char startTag = 'S';
constexpr char textTag = 'T';
constexpr char endTag = 'E';

void putLength(std::string& out, size_t n)
{
    while (n >= 0x80)
    {
        out.push_back(static_cast<char>(0x80 | (n & 0x7f)));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
}

void putString(std::string& out, std::string_view s)
{
    putLength(out, s.size());
    out.append(s);
}

// The builder wrote every block, so reading trusts its lengths.
size_t getLength(const char* data, size_t& at)
{
    size_t n = 0;
    for (int shift = 0;; shift += 7)
    {
        const auto byte = static_cast<unsigned char>(data[at++]);
        n |= static_cast<size_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0)
            return n;
    }
}

std::string_view getString(const char* data, size_t& at)
{
    const size_t n = getLength(data, at);
    const std::string_view s(data + at, n);
    at += n;
    return s;
}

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
        default:
            out += "&#";
            out += std::to_string(c);
            out.push_back(';');
            break;
        }
    }
}

PackedXml PackedXml::clone() const
{
    PackedXml copy;
    if (size > 0)
    {
        copy.data = std::make_unique<char[]>(size);
        std::memcpy(copy.data.get(), data.get(), size);
        copy.size = size;
    }
    return copy;
}

PackedXml::Walker::Walker(const PackedXml& xml) : data(xml.data.get()), size(xml.size) {}

PackedXml::Token::Kind PackedXml::Walker::peek() const
{
    if (at >= size || data[at] == endTag)
        return Token::Kind::end;
    return data[at] == startTag ? Token::Kind::start : Token::Kind::text;
}

bool PackedXml::Walker::next(Token& token)
{
    if (at >= size)
        return false;
    const char tag = data[at++];
    attributes.clear();
    if (tag == startTag)
    {
        token.kind = Token::Kind::start;
        token.name = getString(data, at);
        const size_t count = getLength(data, at);
        for (size_t i = 0; i < count; ++i)
        {
            const auto name = getString(data, at);
            attributes.push_back({name, getString(data, at)});
        }
    }
    else if (tag == textTag)
    {
        token.kind = Token::Kind::text;
        token.text = getString(data, at);
    }
    else
        token.kind = Token::Kind::end;
    return true;
}

std::string_view PackedXml::name() const
{
    if (size == 0)
        return {};
    size_t at = 1;
    return getString(data.get(), at);
}

std::optional<std::string_view> PackedXml::attribute(std::string_view attributeName) const
{
    if (size == 0)
        return std::nullopt;
    size_t at = 1;
    getString(data.get(), at);
    const size_t count = getLength(data.get(), at);
    for (size_t i = 0; i < count; ++i)
    {
        const auto name = getString(data.get(), at);
        const auto value = getString(data.get(), at);
        if (name == attributeName)
            return value;
    }
    return std::nullopt;
}

void PackedXml::write(std::string& out, int indentation, int lineWrap,
                      std::string_view newLine) const
{
    // The toolkit's recursive writer, walked with an explicit stack: for each open element,
    // its indentation and whether the child written last was text.
    struct Open
    {
        std::string_view name;
        int indentation;
        bool lastWasText;
        bool hasChildren;
    };
    std::vector<Open> open;
    Walker walker(*this);
    Token token;
    int nextIndentation = indentation;
    const auto spaces = [&](int n)
    {
        if (n > 0)
            out.append(static_cast<size_t>(n), ' ');
    };

    while (walker.next(token))
    {
        if (token.kind == Token::Kind::text)
        {
            if (open.empty())
            {
                // A text node on its own.
                spaces(nextIndentation);
                appendEscapedXml(out, token.text, false);
                continue;
            }
            auto& parent = open.back();
            if (!parent.hasChildren)
            {
                out.push_back('>');
                parent.hasChildren = true;
            }
            appendEscapedXml(out, token.text, false);
            parent.lastWasText = true;
            continue;
        }
        if (token.kind == Token::Kind::start)
        {
            int level = nextIndentation;
            if (!open.empty())
            {
                auto& parent = open.back();
                if (!parent.hasChildren)
                {
                    out.push_back('>');
                    parent.hasChildren = true;
                }
                if (parent.indentation >= 0 && !parent.lastWasText)
                    out.append(newLine);
                level =
                    parent.lastWasText ? 0 : parent.indentation + (parent.indentation >= 0 ? 2 : 0);
                parent.lastWasText = false;
            }
            spaces(level);
            out.push_back('<');
            out.append(token.name);
            const size_t attributeIndent =
                static_cast<size_t>(std::max(0, level + static_cast<int>(token.name.size()) + 1));
            int lineLength = 0;
            for (size_t i = 0; i < walker.attributeCount(); ++i)
            {
                if (lineLength > lineWrap && level >= 0)
                {
                    out.append(newLine);
                    out.append(attributeIndent, ' ');
                    lineLength = 0;
                }
                const size_t before = out.size();
                const auto& attribute = walker.attributeAt(i);
                out.push_back(' ');
                out.append(attribute.name);
                out += "=\"";
                appendEscapedXml(out, attribute.value, true);
                out.push_back('"');
                lineLength += static_cast<int>(out.size() - before);
            }
            open.push_back({token.name, level, false, false});
            continue;
        }
        // End of an element.
        const Open closing = open.back();
        open.pop_back();
        if (!closing.hasChildren)
        {
            out += "/>";
            continue;
        }
        if (closing.indentation >= 0 && !closing.lastWasText)
        {
            out.append(newLine);
            spaces(closing.indentation);
        }
        out += "</";
        out.append(closing.name);
        out.push_back('>');
    }
}

void PackedXmlBuilder::flushText()
{
    if (pendingText.empty())
        return;
    bytes.push_back(textTag);
    putString(bytes, pendingText);
    pendingText.clear();
}

void PackedXmlBuilder::start(std::string_view name, std::span<const XmlAttribute> attributes)
{
    flushText();
    bytes.push_back(startTag);
    putString(bytes, name);
    putLength(bytes, attributes.size());
    for (const auto& attribute : attributes)
    {
        putString(bytes, attribute.name);
        putString(bytes, attribute.value);
    }
    ++depth_;
}

void PackedXmlBuilder::text(std::string_view text)
{
    pendingText.append(text);
}

void PackedXmlBuilder::end()
{
    flushText();
    bytes.push_back(endTag);
    --depth_;
}

PackedXml PackedXmlBuilder::take()
{
    flushText();
    PackedXml xml;
    xml.size = bytes.size();
    if (!bytes.empty())
    {
        xml.data = std::make_unique<char[]>(bytes.size());
        std::memcpy(xml.data.get(), bytes.data(), bytes.size());
    }
    bytes.clear();
    depth_ = 0;
    return xml;
}
