#pragma once

#include "xml/xml_reader.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A whole document as a small tree, read through readXml: for the small files whose every
// part is looked at (settings, link files) and for tests. Large documents are read by their
// own handlers instead; a node costs several times its text.
struct XmlNode
{
    std::string name; // empty for a text node
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text; // text nodes only: one run of character data, pieces joined
    std::vector<XmlNode> children;

    bool isText() const { return name.empty(); }
    const std::string* attribute(std::string_view attributeName) const;
    // The text of every text node below, in document order.
    std::string allText() const;
};

struct XmlTreeResult
{
    XmlReadResult read;
    std::optional<XmlNode> root; // set when the whole document was read
};

XmlTreeResult readXmlTree(std::string_view text, const XmlLimits& limits);
