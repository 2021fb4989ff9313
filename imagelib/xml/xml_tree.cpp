/*
 * Builds an XmlNode tree from readXml's callbacks and answers simple queries on it. TreeBuilder
 * keeps a stack of pointers to the elements still open. Each start adds a node under the top of
 * that stack and pushes it, each end pops, and character data joins the top's text children.
 */
#include "xml/xml_tree.h"

namespace
{
class TreeBuilder : public XmlHandler
{
public:
    bool startElement(std::string_view name, std::span<const XmlAttribute> attributes) override
    {
        XmlNode node;
        node.name = std::string(name);
        for (const auto& a : attributes)
            node.attributes.emplace_back(std::string(a.name), std::string(a.value));
        // The first element becomes the root, held in place by the optional so the pointer pushed
        // here stays valid for the whole read.
        if (open.empty())
        {
            root = std::move(node);
            open.push_back(&*root);
        }
        else
        {
            // Only the innermost open node gains children, so the pointers to its ancestors
            // stay valid.
            auto& children = open.back()->children;
            children.push_back(std::move(node));
            open.push_back(&children.back());
        }
        return true;
    }

    bool endElement(std::string_view) override
    {
        open.pop_back();
        return true;
    }

    bool characters(std::string_view text) override
    {
        auto& children = open.back()->children;
        // One run can arrive in several calls. A new text node is started only after an element
        // child, so consecutive pieces join into one node.
        if (children.empty() || !children.back().isText())
            children.emplace_back();
        children.back().text.append(text);
        return true;
    }

    std::optional<XmlNode> root;

private:
    std::vector<XmlNode*> open;
};

void collectText(const XmlNode& node, std::string& out)
{
    if (node.isText())
        out += node.text;
    for (const auto& child : node.children)
        collectText(child, out);
}
} // namespace

const std::string* XmlNode::attribute(std::string_view attributeName) const
{
    // Returns the first exact, case-sensitive match, as a pointer into this node, or null when the
    // name is absent.
    for (const auto& [name, value] : attributes)
        if (name == attributeName)
            return &value;
    return nullptr;
}

std::string XmlNode::allText() const
{
    std::string out;
    collectText(*this, out);
    return out;
}

XmlTreeResult readXmlTree(std::string_view text, const XmlLimits& limits)
{
    TreeBuilder builder;
    XmlTreeResult result;
    result.read = readXml(text, builder, limits);
    // On a stopped or refused read the partial tree is dropped and root stays empty.
    if (result.read.status == XmlReadResult::Status::complete)
        result.root = std::move(builder.root);
    return result;
}
