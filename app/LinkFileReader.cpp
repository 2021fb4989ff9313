#include "LinkFileReader.h"

#include "xml/xml_tree.h"

namespace LinkFileReader
{
namespace
{
bool namedIgnoringCase(const XmlNode& node, std::string_view name)
{
    if (node.isText() || node.name.size() != name.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i)
    {
        const char c = node.name[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        if (lower != name[i])
            return false;
    }
    return true;
}

bool isBlank(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

void collectText(const XmlNode& node, std::string& out)
{
    if (node.isText())
    {
        if (!isBlank(node.text))
            out += node.text;
        return;
    }
    for (const auto& child : node.children)
        collectText(child, out);
}
} // namespace

std::string urlText(std::string bytes)
{
    XmlLimits limits;
    limits.maxBytes = maxBytes;
    limits.maxDepth = 32;
    limits.maxAttributes = 64;
    limits.maxElements = 10000;
    const auto tree = readXmlTree(decodeXmlBytes(std::move(bytes)), limits);
    if (!tree.root)
        return {};
    std::string found;
    for (const auto& child : tree.root->children)
    {
        if (namedIgnoringCase(child, "url"))
        {
            found.clear();
            collectText(child, found);
        }
        else if (namedIgnoringCase(child, "image"))
        {
            for (const auto& inner : child.children)
            {
                if (namedIgnoringCase(inner, "url"))
                {
                    found.clear();
                    collectText(inner, found);
                    break;
                }
            }
        }
    }
    return found;
}
} // namespace LinkFileReader
