/*
 * Parses the bytes under fixed limits on size, depth, attributes and elements, then scans only the
 * root's direct children. Every direct URL child, and the first URL inside each Image child,
 * replaces the earlier result even when its text is empty.
 */
#include "LinkFileReader.h"

#include "xml/xml_tree.h"

namespace LinkFileReader
{
namespace
{
bool namedIgnoringCase(const XmlNode& node, std::string_view name)
{
    return !node.isText() && xmlNamesEqual(node.name, name);
}

void collectText(const XmlNode& node, std::string& out)
{
    if (node.isText())
    {
        // Blank runs are skipped, while several non-blank runs are joined with nothing between
        // them.
        if (!isBlankXmlText(node.text))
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
