#pragma once

#include "xml/xml_packed.h"

#include <juce_core/juce_core.h>
#include <memory>
#include <string_view>

// Moves elements between the packed form and the toolkit's element tree, and writes toolkit
// elements through the same writer as packed ones. The toolkit's text elements (tag name empty,
// text in the attribute "text") are text tokens here.
//
// Stateless; any thread (the toolkit's name pool is locked).
namespace PackedXmlJuce
{
std::unique_ptr<juce::XmlElement> toJuce(const PackedXml& packed);
PackedXml toPacked(const juce::XmlElement& element);
void write(const juce::XmlElement& element, XmlTextWriter& writer);
// Only the element's start, with its attributes: its children and end are the caller's.
void start(const juce::XmlElement& element, XmlTextWriter& writer);

inline juce::String toString(std::string_view utf8)
{
    return juce::String::fromUTF8(utf8.data(), static_cast<int>(utf8.size()));
}
} // namespace PackedXmlJuce
