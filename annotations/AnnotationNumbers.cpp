/*
 * Formats and parses the annotation file's numbers with std::to_chars and std::from_chars, which
 * do not depend on the locale. Both parsers trim the text the same way and accept it only when
 * from_chars consumes all of the trimmed text. The double parser also refuses non-finite results.
 * The attribute helpers return empty both for a missing attribute and for one that is not a
 * number.
 */
#include "AnnotationNumbers.h"

#include <charconv>
#include <cmath>
#include <string>

namespace AnnotationNumbers
{
namespace
{
juce::String formatWith(double value, std::chars_format format, int precision)
{
    // Fixed notation of the largest double at one decimal takes about 312 characters, so 400
    // leaves room for any value.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, format, precision);
    // A conversion error gives the text "0" rather than an empty string.
    if (result.ec != std::errc())
        return "0";
    return juce::String(buffer, static_cast<size_t>(result.ptr - buffer));
}

// The toolkit's trim: its whitespace, which for these ASCII texts is the C locale's.
std::string_view trimmedNumberText(std::string_view s)
{
    // A space, or any of tab, line feed, vertical tab, form feed and carriage return.
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    // from_chars takes no leading '+', which printf-style writers may emit.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    return s;
}
} // namespace

juce::String formatDouble(double value)
{
    return formatWith(value, std::chars_format::general, 9);
}

juce::String formatOneDecimal(double value)
{
    return formatWith(value, std::chars_format::fixed, 1);
}

std::optional<double> parseDouble(const juce::String& text)
{
    return parseDouble(std::string_view(text.toRawUTF8()));
}

std::optional<int> parseInt(const juce::String& text)
{
    return parseInt(std::string_view(text.toRawUTF8()));
}

std::optional<double> parseDouble(std::string_view text)
{
    const auto s = trimmedNumberText(text);
    if (s.empty())
        return std::nullopt;
    double value = 0.0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    // The end check refuses trailing characters, for example "1.5x" stops at 'x'. from_chars
    // reports out-of-range text as an error, and isfinite refuses "inf" and "nan".
    if (result.ec != std::errc() || result.ptr != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> parseInt(std::string_view text)
{
    const auto s = trimmedNumberText(text);
    if (s.empty())
        return std::nullopt;
    int value = 0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    // Text out of int range, such as "3000000000", gives result_out_of_range. A fraction such as
    // "1.5" stops at '.' and fails the end check.
    if (result.ec != std::errc() || result.ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::optional<double> doubleAttribute(const juce::XmlElement& element, const char* name)
{
    if (!element.hasAttribute(name))
        return std::nullopt;
    return parseDouble(element.getStringAttribute(name));
}

std::optional<int> intAttribute(const juce::XmlElement& element, const char* name)
{
    if (!element.hasAttribute(name))
        return std::nullopt;
    return parseInt(element.getStringAttribute(name));
}
} // namespace AnnotationNumbers
