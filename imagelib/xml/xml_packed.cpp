/*
 * Stores an XML element as one flat byte block of tagged tokens and reads it back.
 * PackedXmlBuilder appends start, text and end tokens to a string, holding text back so that
 * adjacent pieces become one token, and take() copies the bytes into a PackedXml. Walker steps
 * through those bytes in order and hands out each token's fields as string_views into the block,
 * so they stay valid only while the PackedXml lives. name() and attribute() decode just the
 * leading start token, and writeTo replays every token into an XmlTextWriter.
 */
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

// Writes n seven bits at a time, low bits first, with the top bit set on every byte but the last:
// 300 becomes 0xAC 0x02.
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
    // Rebuilds a putLength value: each byte's low seven bits go in at the next shift, and the
    // first byte without the top bit ends it, leaving `at` just past the length.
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
    // The result is a view into the block, not a copy, and `at` moves past the string's bytes.
    const size_t n = getLength(data, at);
    const std::string_view s(data + at, n);
    at += n;
    return s;
}

} // namespace

PackedXml PackedXml::clone() const
{
    PackedXml copy;
    // An empty source gives a copy with no buffer and size 0.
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
    // Only the tag byte is read: past the block and at 'E' both report end, and any byte other
    // than 'S' counts as text.
    if (at >= size || data[at] == endTag)
        return Token::Kind::end;
    return data[at] == startTag ? Token::Kind::start : Token::Kind::text;
}

bool PackedXml::Walker::next(Token& token)
{
    if (at >= size)
        return false;
    const char tag = data[at++];
    // Cleared for every token, so after a text or end token attributeCount() is 0.
    attributes.clear();
    if (tag == startTag)
    {
        token.kind = Token::Kind::start;
        token.name = getString(data, at);
        const size_t count = getLength(data, at);
        for (size_t i = 0; i < count; ++i)
        {
            // The name is read into a local first because name and value both advance the same
            // `at`.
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
    // Offset 1 skips the first tag byte and reads the name that follows it.
    size_t at = 1;
    return getString(data.get(), at);
}

std::optional<std::string_view> PackedXml::attribute(std::string_view attributeName) const
{
    if (size == 0)
        return std::nullopt;
    size_t at = 1;
    // Skips the element name, then scans the attributes in order; the first exact name match wins.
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
    XmlTextWriter writer(out, indentation, lineWrap, newLine);
    writeTo(writer);
}

void PackedXml::writeTo(XmlTextWriter& writer) const
{
    Walker walker(*this);
    Token token;
    while (walker.next(token))
    {
        if (token.kind == Token::Kind::start)
            writer.start(token.name, walker.attributes);
        else if (token.kind == Token::Kind::text)
            writer.text(token.text);
        else
            writer.end();
    }
}

void PackedXmlBuilder::flushText()
{
    // Empty pending text writes no token at all.
    if (pendingText.empty())
        return;
    bytes.push_back(textTag);
    putString(bytes, pendingText);
    pendingText.clear();
}

void PackedXmlBuilder::start(std::string_view name, std::span<const XmlAttribute> attributes)
{
    // Flushing first keeps text that came before this element ahead of its start token.
    flushText();
    bytes.push_back(startTag);
    putString(bytes, name);
    putLength(bytes, attributes.size());
    for (const auto& attribute : attributes)
    {
        putString(bytes, attribute.name);
        putString(bytes, attribute.value);
    }
    // depth_ rises with each start and falls with each end, so a caller sees 0 again when the
    // outermost element has closed.
    ++depth_;
}

void PackedXmlBuilder::text(std::string_view text)
{
    // Only buffered: "a" then "b" become one text token "ab" at the next start, end or take.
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
    // Flushing keeps text written after the last start or end, which would otherwise be lost.
    flushText();
    PackedXml xml;
    xml.size = bytes.size();
    if (!bytes.empty())
    {
        xml.data = std::make_unique<char[]>(bytes.size());
        std::memcpy(xml.data.get(), bytes.data(), bytes.size());
    }
    // The builder starts afresh with an empty block and depth 0; flushText has already emptied
    // pendingText.
    bytes.clear();
    depth_ = 0;
    return xml;
}
