#pragma once

#include "xml/xml_reader.h"
#include "xml/xml_writer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An XML element with its attributes and everything inside it, kept as one block of about
// the size of its text: for documents with hundreds of thousands of small elements (the
// regions of an annotation file), where a node per element and attribute would cost several
// times the text.
//
// Immutable once built; movable, not copyable (clone() copies). Any thread; one thread at a
// time per object.
class PackedXml
{
public:
    PackedXml() = default;
    PackedXml(PackedXml&&) noexcept = default;
    PackedXml& operator=(PackedXml&&) noexcept = default;

    bool isEmpty() const { return size == 0; }
    size_t byteSize() const { return size; }
    PackedXml clone() const;

    // The tokens of the element in document order: its start (with its attributes), the text
    // and elements inside it, its end. Text is as read (references resolved).
    struct Token
    {
        enum class Kind
        {
            start,
            text,
            end,
        };
        Kind kind = Kind::end;
        std::string_view name; // start and end
        std::string_view text; // text
    };

    class Walker
    {
    public:
        explicit Walker(const PackedXml& xml);
        // False after the last token.
        bool next(Token& token);
        // The attributes of the start token `next` returned last, in order.
        size_t attributeCount() const { return attributes.size(); }
        const XmlAttribute& attributeAt(size_t i) const { return attributes[i]; }
        // The kind of the token `next` would return, without taking it; end after the last.
        Token::Kind peek() const;
        bool atEnd() const { return at >= size; }

    private:
        friend class PackedXml;
        const char* data;
        size_t size;
        size_t at = 0;
        std::vector<XmlAttribute> attributes;
    };

    // The outermost element's name and attributes.
    std::string_view name() const;
    std::optional<std::string_view> attribute(std::string_view attributeName) const;

    // Writes the element as the toolkit's XML writer lays it out (so files keep their form):
    // `indentation` -1 for one line, else the number of spaces before the element (children two
    // more); attributes move to a new line once those on the current line exceed `lineWrap`
    // bytes; `newLine` between lines (ignored on one line). Characters outside printable
    // ASCII, and the markup characters, become references.
    void write(std::string& out, int indentation, int lineWrap, std::string_view newLine) const;
    // The same into a writer that may already hold the element's parents.
    void writeTo(XmlTextWriter& writer) const;

private:
    friend class PackedXmlBuilder;
    std::unique_ptr<char[]> data;
    size_t size = 0;
};

// Builds a PackedXml from the calls a reader makes, or from code. Elements must nest; the
// element is complete when the outermost one ends. Text pieces in a row are joined.
class PackedXmlBuilder
{
public:
    void start(std::string_view name, std::span<const XmlAttribute> attributes);
    void text(std::string_view text);
    void end();
    int depth() const { return depth_; }
    // The element built so far (complete or not); the builder starts afresh.
    PackedXml take();

private:
    void flushText();

    std::string bytes;
    std::string pendingText; // joined until the next start or end
    int depth_ = 0;
};
