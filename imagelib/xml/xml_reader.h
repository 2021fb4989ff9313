#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// The one way an XML file from outside is read: annotation files, the settings and view-state
// files, image-server link files and the XML packets inside slide files.
//
// A single forward pass over text already in memory, with no recursion and no tree: it hands
// elements, attributes and character data to a handler as it meets them. What it accepts is
// plain XML as our files and other viewers' files use it; everything that lets a document
// reach beyond its own bytes or grow without bound is refused as a whole:
//  - a document type declaration (and with it every declared entity), anywhere;
//  - a processing instruction anywhere but at the head of the document, before any comment
//    and the root element (the XML declaration only as the very first thing);
//  - an entity reference other than the five predefined ones and character references to
//    real characters; a bare '&'; '<' in an attribute value; a NUL byte;
//  - nesting deeper, attributes more numerous or names longer than the limits, more elements
//    in all than the limit; a duplicated attribute;
//  - anything left open at the end, and anything but blanks and comments after the root.
// Every step is linear in the input (duplicate attributes are found by sorting).
//
// Stateless; any thread. The views handed to the handler live until it returns.

struct XmlLimits
{
    size_t maxBytes = size_t {1} << 20;
    int maxDepth = 64;
    size_t maxAttributes = 256;
    size_t maxElements = size_t {1} << 20;
    size_t maxNameBytes = 256;
};

struct XmlAttribute
{
    std::string_view name;
    std::string_view value; // references resolved
};

class XmlHandler
{
public:
    virtual ~XmlHandler() = default;
    // Each returns false to stop reading; the result then says so (not a failure of the text).
    virtual bool startElement(std::string_view name, std::span<const XmlAttribute> attributes) = 0;
    virtual bool endElement(std::string_view name) = 0;
    // Character data inside an element, references resolved and line ends made LF (CR LF and
    // a lone CR, as XML reads them; CDATA sections keep theirs); one run of text may arrive in
    // several pieces (CDATA sections and comments split it). Blank runs are passed on too.
    virtual bool characters(std::string_view text) = 0;
};

struct XmlReadResult
{
    enum class Status
    {
        complete, // the whole document was read
        stopped,  // the handler asked to stop
        refused,  // the text is not a document this reader accepts; see error
    };
    Status status = Status::refused;
    std::string error; // one line without a line feed, with the line number; empty otherwise

    bool refused() const { return status == Status::refused; }
};

// Reads UTF-8 text (see decodeXmlBytes); bytes of 0x80 and above are taken as they are.
XmlReadResult readXml(std::string_view text, XmlHandler& handler, const XmlLimits& limits);

// True for text of blanks only (space, tab, line feed, carriage return, form feed, vertical tab):
// the runs between elements that carry nothing.
bool isBlankXmlText(std::string_view text);

// Element and attribute names compared as the toolkit's files were read: ASCII letters without
// regard to case.
bool xmlNamesEqual(std::string_view a, std::string_view b);

// File bytes as UTF-8 text for readXml: a UTF-16 byte-order mark selects UTF-16 (either byte
// order), a UTF-8 one is dropped, and bytes that are not valid UTF-8 are taken as Latin-1
// characters (what older Windows tools wrote) instead of failing the whole file. Valid UTF-8
// without a mark is returned as it is, without a copy.
std::string decodeXmlBytes(std::string bytes);
