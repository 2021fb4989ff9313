#pragma once

// Compares a document read by our XML reader with tinyxml2's reading of the same text, and
// with our own reading of what PackedXml writes back: the independent parser and the
// round trip used by the XML fuzz target and the reader's tests. Each returns the first
// difference as one line, or an empty string.

#include "xml/xml_packed.h"
#include "xml/xml_tree.h"

#include <string>
#include <tinyxml2.h>
#include <vector>

namespace xml_oracle
{
// Blanks as tinyxml2 counts them when it drops blank text (form feed and vertical tab too).
inline std::string withoutBlanks(std::string s)
{
    std::erase_if(s, [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
    return s;
}

// tinyxml2 turns CR LF, LF CR and lone CR into LF; our reader keeps what the file says.
inline std::string newlinesAsTinyxml(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] == '\r' || s[i] == '\n')
        {
            const char other = s[i] == '\r' ? '\n' : '\r';
            out.push_back('\n');
            if (i + 1 < s.size() && s[i + 1] == other)
                ++i;
        }
        else
            out.push_back(s[i]);
    }
    return out;
}

inline std::string ownText(const XmlNode& node)
{
    std::string text;
    for (const auto& child : node.children)
        if (child.isText())
            text += child.text;
    return text;
}

inline std::vector<const XmlNode*> ownElements(const XmlNode& node)
{
    std::vector<const XmlNode*> elements;
    for (const auto& child : node.children)
        if (!child.isText())
            elements.push_back(&child);
    return elements;
}

inline std::string compareWithTinyxml(const XmlNode& ours, const tinyxml2::XMLElement& theirs)
{
    if (ours.name != theirs.Name())
        return "element " + ours.name + " read as " + theirs.Name();
    size_t index = 0;
    for (auto* a = theirs.FirstAttribute(); a != nullptr; a = a->Next(), ++index)
    {
        if (index >= ours.attributes.size())
            return "element " + ours.name + ": tinyxml2 has more attributes";
        const auto& [name, value] = ours.attributes[index];
        // Line ends compared as tinyxml2 makes them on both sides: it leaves those that
        // character references write, as we do.
        if (name != a->Name() || newlinesAsTinyxml(value) != newlinesAsTinyxml(a->Value()))
            return "element " + ours.name + ": attribute " + name + " differs";
    }
    if (index != ours.attributes.size())
        return "element " + ours.name + ": tinyxml2 has fewer attributes";

    std::string theirText;
    std::vector<const tinyxml2::XMLElement*> theirElements;
    for (auto* n = theirs.FirstChild(); n != nullptr; n = n->NextSibling())
    {
        if (n->ToText() != nullptr)
            theirText += n->Value();
        else if (n->ToElement() != nullptr)
            theirElements.push_back(n->ToElement());
    }
    if (withoutBlanks(newlinesAsTinyxml(ownText(ours))) !=
        withoutBlanks(newlinesAsTinyxml(theirText)))
        return "element " + ours.name + ": text differs";
    const auto elements = ownElements(ours);
    if (elements.size() != theirElements.size())
        return "element " + ours.name + ": child count differs";
    for (size_t i = 0; i < elements.size(); ++i)
        if (auto difference = compareWithTinyxml(*elements[i], *theirElements[i]);
            !difference.empty())
            return difference;
    return {};
}

// Text may gain blanks between elements when written with line breaks.
inline std::string compareTrees(const XmlNode& a, const XmlNode& b)
{
    if (a.name != b.name || a.attributes != b.attributes)
        return "element " + a.name + " differs from " + b.name;
    if (withoutBlanks(ownText(a)) != withoutBlanks(ownText(b)))
        return "element " + a.name + ": text differs";
    const auto ea = ownElements(a);
    const auto eb = ownElements(b);
    if (ea.size() != eb.size())
        return "element " + a.name + ": child count differs";
    for (size_t i = 0; i < ea.size(); ++i)
        if (auto difference = compareTrees(*ea[i], *eb[i]); !difference.empty())
            return difference;
    return {};
}

inline void pack(const XmlNode& node, PackedXmlBuilder& builder)
{
    if (node.isText())
    {
        builder.text(node.text);
        return;
    }
    std::vector<XmlAttribute> attributes;
    for (const auto& [name, value] : node.attributes)
        attributes.push_back({name, value});
    builder.start(node.name, attributes);
    for (const auto& child : node.children)
        pack(child, builder);
    builder.end();
}

// Written back in both layouts, the document reads as the same tree.
inline std::string compareRoundTrip(const XmlNode& root, const XmlLimits& limits)
{
    PackedXmlBuilder builder;
    pack(root, builder);
    const PackedXml packed = builder.take();
    for (const bool oneLine : {true, false})
    {
        std::string written;
        packed.write(written, oneLine ? -1 : 0, 60, "\r\n");
        const auto again = readXmlTree(written, limits);
        if (!again.root)
            return "written text does not read back: " + again.read.error;
        if (auto difference = compareTrees(root, *again.root); !difference.empty())
            return difference;
    }
    return {};
}
} // namespace xml_oracle
