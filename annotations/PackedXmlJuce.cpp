/*
 * Converts between PackedXml and the toolkit's element tree in both directions, and streams
 * toolkit trees into an XmlTextWriter. The toolkit-to-packed path and the writer path share walk,
 * an explicit-stack traversal that reports starts, texts and ends in document order. The
 * packed-to-toolkit path rebuilds the tree from the packed walker's tokens, using a stack of open
 * elements.
 */
#include "PackedXmlJuce.h"

#include <string>
#include <vector>

namespace PackedXmlJuce
{
namespace
{
// The attributes of an element, in order, as UTF-8 (the toolkit hands them out by index only).
struct Attributes
{
    explicit Attributes(const juce::XmlElement& element)
    {
        const int count = element.getNumAttributes();
        for (int i = 0; i < count; ++i)
            texts.emplace_back(element.getAttributeName(i).toStdString(),
                               element.getAttributeValue(i).toStdString());
        // The views are filled only after every text is in place, because an emplace_back that
        // reallocates texts would move the strings the views refer to.
        for (const auto& [name, value] : texts)
            views.push_back({name, value});
    }
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<XmlAttribute> views;
};

// Feeds an element and everything inside it to `start`, `text` and `end`, without recursion.
template <class Start, class Text, class End>
void walk(const juce::XmlElement& root, Start&& start, Text&& text, End&& end)
{
    if (root.isTextElement())
    {
        text(root.getText());
        return;
    }
    // open and next move in step: next.back() is the sibling still to visit at the deepest open
    // level. A null there means that element's children are done, so its end is reported and both
    // stacks shrink.
    std::vector<const juce::XmlElement*> open {&root};
    start(root);
    std::vector<const juce::XmlElement*> next {root.getFirstChildElement()};
    while (!open.empty())
    {
        const juce::XmlElement* child = next.back();
        if (child == nullptr)
        {
            end();
            open.pop_back();
            next.pop_back();
            continue;
        }
        // Advancing before descending lets the parent's level resume at the right sibling once
        // this child's subtree ends.
        next.back() = child->getNextElement();
        if (child->isTextElement())
        {
            text(child->getText());
            continue;
        }
        start(*child);
        open.push_back(child);
        next.push_back(child->getFirstChildElement());
    }
}
} // namespace

std::unique_ptr<juce::XmlElement> toJuce(const PackedXml& packed)
{
    PackedXml::Walker walker(packed);
    PackedXml::Token token;
    std::unique_ptr<juce::XmlElement> root;
    std::vector<juce::XmlElement*> open;
    // Children are prepended and their order restored at the end: appending walks the list.
    std::vector<std::vector<juce::XmlElement*>> children;
    while (walker.next(token))
    {
        if (token.kind == PackedXml::Token::Kind::end)
        {
            // An end token closes the innermost open element: its collected children are attached,
            // and both stacks drop a level.
            auto* element = open.back();
            auto& list = children.back();
            // Prepending the list back to front restores document order: for [a, b, c] it prepends
            // c, then b, then a.
            for (auto it = list.rbegin(); it != list.rend(); ++it)
                element->prependChildElement(*it);
            open.pop_back();
            children.pop_back();
            continue;
        }
        juce::XmlElement* element = nullptr;
        if (token.kind == PackedXml::Token::Kind::text)
            element = juce::XmlElement::createTextElement(toString(token.text));
        else
        {
            element = new juce::XmlElement(toString(token.name));
            for (size_t i = 0; i < walker.attributeCount(); ++i)
            {
                const auto& attribute = walker.attributeAt(i);
                element->setAttribute(juce::Identifier(toString(attribute.name)),
                                      toString(attribute.value));
            }
        }
        // The first element becomes the root, and every later one is a child of the innermost open
        // element; a text token never opens a level.
        if (open.empty())
            root.reset(element);
        else
            children.back().push_back(element);
        if (token.kind == PackedXml::Token::Kind::start)
        {
            open.push_back(element);
            children.emplace_back();
        }
    }
    return root;
}

PackedXml toPacked(const juce::XmlElement& element)
{
    PackedXmlBuilder builder;
    walk(
        element,
        [&](const juce::XmlElement& e)
        {
            const Attributes attributes(e);
            builder.start(e.getTagName().toStdString(), attributes.views);
        },
        [&](const juce::String& text) { builder.text(text.toStdString()); },
        [&] { builder.end(); });
    return builder.take();
}

void start(const juce::XmlElement& element, XmlTextWriter& writer)
{
    const Attributes attributes(element);
    writer.start(element.getTagName().toStdString(), attributes.views);
}

void write(const juce::XmlElement& element, XmlTextWriter& writer)
{
    walk(
        element, [&](const juce::XmlElement& e) { start(e, writer); },
        [&](const juce::String& text) { writer.text(text.toStdString()); }, [&] { writer.end(); });
}
} // namespace PackedXmlJuce
