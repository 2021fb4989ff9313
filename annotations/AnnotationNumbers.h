#pragma once

#include <juce_core/juce_core.h>
#include <optional>
#include <string_view>

// Number text of the annotation file. Independent of the user's locale: a decimal comma must
// never reach a file that other tools read.
namespace AnnotationNumbers
{
// "%.9g": nine significant digits, trailing zeros dropped (1.0 -> "1", 0.66f -> "0.660000026").
juce::String formatDouble(double value);

// "%.1f": one decimal, as measurements are written.
juce::String formatOneDecimal(double value);

// The whole text (surrounding blanks allowed) must be one number; otherwise empty.
std::optional<double> parseDouble(const juce::String& text);
std::optional<int> parseInt(const juce::String& text);
// The same on UTF-8 text, without making a string of it.
std::optional<double> parseDouble(std::string_view text);
std::optional<int> parseInt(std::string_view text);
inline std::optional<double> parseDouble(const char* text)
{
    return parseDouble(std::string_view(text));
}
inline std::optional<int> parseInt(const char* text)
{
    return parseInt(std::string_view(text));
}

// Attribute helpers: empty when the attribute is missing or not a number.
std::optional<double> doubleAttribute(const juce::XmlElement& element, const char* name);
std::optional<int> intAttribute(const juce::XmlElement& element, const char* name);
} // namespace AnnotationNumbers
