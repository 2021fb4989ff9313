#include "json_writer.h"

#include <charconv>
#include <cmath>

namespace
{
// Length of the valid UTF-8 sequence starting at text[i], 0 when the bytes there are not one.
size_t utf8Length(std::string_view text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    uint32_t minimum = 0;
    uint32_t code = 0;
    // Lead bytes 0xC0, 0xC1 and those above 0xF4 are refused at once. The minimum check then
    // rejects overlong forms, and the last check rejects surrogates and values past U+10FFFF: ED
    // A0 80 decodes to 0xD800 and returns 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, minimum = 0x80, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, minimum = 0x800, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, minimum = 0x10000, code = lead & 0x07;
    else
        return 0;
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k)
    {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

void appendEscape(std::string& out, unsigned value)
{
    static const char hex[] = "0123456789abcdef";
    out += "\\u00";
    out += hex[(value >> 4) & 0xF];
    out += hex[value & 0xF];
}

// Shortest text that reads back as the same double, whatever the locale.
std::string formatNumber(double number)
{
    if (!std::isfinite(number))
        return "null";
    // 64 bytes are more than any shortest double form needs, so to_chars does not run out of room.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}
} // namespace

std::string jsonQuote(std::string_view text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size();)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
        {
            switch (c)
            {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F)
                    appendEscape(out, c);
                else
                    out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        if (const size_t length = utf8Length(text, i))
        {
            out.append(text.substr(i, length));
            i += length;
        }
        else
        {
            appendEscape(out, c);
            ++i;
        }
    }
    out += '"';
    return out;
}

// Indents two spaces per open scope, so a key inside an object nested in the top-level object gets
// four.
void JsonWriter::newline()
{
    out += '\n';
    out.append(firstInScope.size() * 2, ' ');
}

// A value right after a key stays on the key's line, and a top-level value gets no separator.
// Otherwise a comma precedes every item but the first, followed by a new indented line.
void JsonWriter::beforeValue()
{
    if (afterKey)
    {
        afterKey = false;
        return;
    }
    if (firstInScope.empty())
        return;
    if (!firstInScope.back())
        out += ',';
    firstInScope.back() = false;
    newline();
}

JsonWriter& JsonWriter::beginObject()
{
    beforeValue();
    out += '{';
    firstInScope.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endObject()
{
    // An empty object closes as {} on the same line. Only the outermost object's closing brace is
    // followed by a newline, which endArray never adds.
    const bool empty = firstInScope.back();
    firstInScope.pop_back();
    if (!empty)
        newline();
    out += '}';
    if (firstInScope.empty())
        out += '\n';
    return *this;
}

JsonWriter& JsonWriter::beginArray()
{
    beforeValue();
    out += '[';
    firstInScope.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endArray()
{
    const bool empty = firstInScope.back();
    firstInScope.pop_back();
    if (!empty)
        newline();
    out += ']';
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name)
{
    beforeValue();
    out += jsonQuote(name);
    out += ": ";
    afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text)
{
    beforeValue();
    out += jsonQuote(text);
    return *this;
}

JsonWriter& JsonWriter::value(int64_t number)
{
    beforeValue();
    out += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::value(double number)
{
    beforeValue();
    out += formatNumber(number);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag)
{
    beforeValue();
    out += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null()
{
    beforeValue();
    out += "null";
    return *this;
}

// Writes the whole array inline with comma-space separators, without touching the scope stack, so
// it counts as a single value.
JsonWriter& JsonWriter::numbers(const std::vector<double>& values)
{
    beforeValue();
    out += '[';
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (i)
            out += ", ";
        out += formatNumber(values[i]);
    }
    out += ']';
    return *this;
}
