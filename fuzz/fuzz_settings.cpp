// libFuzzer target: the settings and view-state reader (the toolkit's PROPERTIES/VALUE form).
// Whatever it keeps must be safe for the toolkit to save: unique, non-empty keys, and every
// value the toolkit would parse as XML one the XML reader accepts.

#include "PropertiesReader.h"
#include "xml/xml_reader.h"

#include <cstdlib>
#include <set>

namespace
{
class Ignore : public XmlHandler
{
    bool startElement(std::string_view, std::span<const XmlAttribute>) override { return true; }
    bool endElement(std::string_view) override { return true; }
    bool characters(std::string_view) override { return true; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto result =
        PropertiesReader::read(std::string(reinterpret_cast<const char*>(data), size));
    if (!result.ok)
    {
        if (result.error.empty() || !result.entries.empty())
            std::abort();
        return 0;
    }
    if (result.entries.size() > PropertiesReader::maxEntries)
        std::abort();
    std::set<std::string> keys;
    for (const auto& [key, value] : result.entries)
    {
        if (key.empty() || !keys.insert(key).second)
            std::abort();
        if (PropertiesReader::looksLikeXml(value))
        {
            Ignore ignore;
            XmlLimits limits;
            limits.maxBytes = PropertiesReader::maxBytes;
            limits.maxDepth = 32;
            limits.maxAttributes = 64;
            limits.maxElements = 200000;
            if (readXml(value, ignore, limits).status != XmlReadResult::Status::complete)
                std::abort();
        }
    }
    return 0;
}
