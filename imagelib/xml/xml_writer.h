#pragma once

#include "xml/xml_reader.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// Writes XML text as the toolkit's XML writer lays it out, from a stream of calls, so that a
// document can be written from pieces of any kind (packed elements, toolkit elements) without
// building one tree of it all. Files written here are byte for byte what the toolkit writes.
//
// Layout: at `indentation` -1 everything is on one line; otherwise each element starts on a new
// line `indentation` spaces in (children two more), an element's attributes move to a new line
// once those on the current line pass `lineWrap` bytes, an element without children ends with
// "/>", and text is written where it stands. Characters outside printable ASCII, and the
// markup characters, become references.
//
// Call order: start / text / end properly nested; the text is complete when the outermost
// element has ended. One thread at a time.
class XmlTextWriter
{
public:
    XmlTextWriter(std::string& out, int indentation, int lineWrap, std::string_view newLine);

    void start(std::string_view name, std::span<const XmlAttribute> attributes);
    void text(std::string_view text);
    void end();

private:
    struct Open
    {
        std::string_view name; // points into the caller's name until end()
        std::string ownName;
        int indentation;
        bool lastWasText;
        bool hasChildren;
    };
    void beginChild(bool isText);
    void spaces(int n);

    std::string& out;
    int indentation;
    int lineWrap;
    std::string newLine;
    std::vector<Open> open;
};

// The escaping of the toolkit's XML writer, for one attribute value (line breaks as references)
// or one text node (line breaks kept).
void appendEscapedXml(std::string& out, std::string_view utf8, bool escapeLineBreaks);
