/*
 * Parses a properties document with an event handler. Depth 1 must be PROPERTIES, each depth-2
 * VALUE supplies its name and val attributes, and content inside a VALUE becomes its value
 * instead: escaped text, or the first child element rebuilt through PackedXmlBuilder and written
 * out. commit stores each value, replacing an earlier entry of the same name in place, and drops
 * values that look like XML but do not parse under the same limits. read decodes the bytes, runs
 * the reader and returns the entries and drop count, or an error.
 */
#include "PropertiesReader.h"

#include "xml/xml_packed.h"
#include "xml/xml_reader.h"

#include <unordered_map>

namespace PropertiesReader
{
namespace
{
// The same limits bound the whole file and the re-parse of each XML-like value.
XmlLimits limits()
{
    XmlLimits l;
    l.maxBytes = maxBytes;
    l.maxDepth = 32;
    l.maxAttributes = 64;
    l.maxElements = 200000;
    l.maxNameBytes = 256;
    return l;
}

class Handler : public XmlHandler
{
public:
    bool startElement(std::string_view name, std::span<const XmlAttribute> attributes) override
    {
        ++depth;
        if (depth == 1)
        {
            if (!xmlNamesEqual(name, "PROPERTIES"))
            {
                error = "the root element is <" + std::string(name.substr(0, 64)) +
                        ">, not <PROPERTIES>";
                return false;
            }
            return true;
        }
        if (depth == 2)
        {
            // Any other element at depth 2 is ignored along with everything inside it.
            inValue = xmlNamesEqual(name, "VALUE");
            valueName.clear();
            valueVal.clear();
            childDone = false;
            if (!inValue)
                return true;
            for (const auto& a : attributes)
            {
                if (a.name == "name")
                    valueName = std::string(a.value);
                else if (a.name == "val")
                    valueVal = std::string(a.value);
            }
            return true;
        }
        // Only the first child element is captured: once it closes, childDone shuts out later
        // children and text.
        if (inValue && !childDone)
        {
            if (depth == 3)
                valueChild.clear();
            builder.start(name, attributes);
        }
        return true;
    }

    bool endElement(std::string_view) override
    {
        if (depth == 2 && inValue)
        {
            // A VALUE without a name is ignored. A captured child wins over val: <VALUE name="a"
            // val="x"><b/></VALUE> stores the child as the builder wrote it, not x. A false commit
            // ends the whole read.
            if (!valueName.empty() && !commit(childDone ? valueChild : valueVal))
                return false;
            inValue = false;
        }
        else if (depth >= 3 && inValue && !childDone)
        {
            builder.end();
            if (depth == 3)
            {
                builder.take().write(valueChild, -1, 60, {});
                childDone = true;
            }
        }
        // Decremented last, so the checks above see the depth of the element being closed.
        --depth;
        return true;
    }

    bool characters(std::string_view text) override
    {
        if (!inValue || childDone || depth < 2)
            return true;
        if (depth == 2)
        {
            // Blank text is no child to the toolkit; other text is the first child.
            if (isBlankXmlText(text))
                return true;
            valueChild.clear();
            appendEscapedXml(valueChild, text, false);
            childDone = true;
            return true;
        }
        if (!isBlankXmlText(text))
            builder.text(text);
        return true;
    }

    bool commit(const std::string& value)
    {
        // A dropped value also leaves an earlier entry of the same name untouched.
        if (looksLikeXml(value) && !isAcceptableXml(value))
        {
            ++dropped;
            return true;
        }
        // A repeated name keeps the position of its first appearance and takes the later value.
        if (const auto found = index.find(valueName); found != index.end())
        {
            entries[found->second].second = value;
            return true;
        }
        // Only distinct names count toward maxEntries, so replacements never fail here.
        if (entries.size() >= maxEntries)
        {
            error = "more than " + std::to_string(maxEntries) + " values";
            return false;
        }
        index.emplace(valueName, entries.size());
        entries.emplace_back(valueName, value);
        return true;
    }

    static bool isAcceptableXml(const std::string& value)
    {
        class Ignore : public XmlHandler
        {
            bool startElement(std::string_view, std::span<const XmlAttribute>) override
            {
                return true;
            }
            bool endElement(std::string_view) override { return true; }
            bool characters(std::string_view) override { return true; }
        } ignore;
        return readXml(value, ignore, limits()).status == XmlReadResult::Status::complete;
    }

    std::vector<std::pair<std::string, std::string>> entries;
    size_t dropped = 0;
    std::string error;

private:
    std::unordered_map<std::string, size_t> index;
    int depth = 0;
    bool inValue = false;
    bool childDone = false;
    std::string valueName;
    std::string valueVal;
    std::string valueChild;
    PackedXmlBuilder builder;
};
} // namespace

bool looksLikeXml(const std::string& value)
{
    for (const char c : value)
    {
        const auto b = static_cast<unsigned char>(c);
        // Whitespace, control and non-ASCII bytes are skipped, and the first printable ASCII
        // character decides: "  <a/>" is true, "x<a>" false, and an empty or all-blank value
        // false.
        if (b <= 0x20 || b >= 0x7f)
            continue;
        return c == '<';
    }
    return false;
}

Result read(std::string bytes)
{
    Result result;
    Handler handler;
    const auto read = readXml(decodeXmlBytes(std::move(bytes)), handler, limits());
    if (read.status != XmlReadResult::Status::complete)
    {
        // A refusal by the reader carries its own message; otherwise the handler's error is
        // reported.
        result.error = read.refused() ? read.error : handler.error;
        return result;
    }
    result.ok = true;
    result.entries = std::move(handler.entries);
    result.droppedValues = handler.dropped;
    return result;
}
} // namespace PropertiesReader
