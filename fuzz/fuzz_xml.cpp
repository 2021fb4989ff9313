// libFuzzer target: the XML reading path (readXml and decodeXmlBytes). Whatever it accepts,
// tinyxml2 must read as the same tree, and what PackedXml writes back must read again as the
// same tree; anything else aborts.

#include "xml_oracle.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XmlLimits limits;
    limits.maxBytes = 1 << 20;
    limits.maxDepth = 32;
    limits.maxAttributes = 64;
    limits.maxElements = 100000;
    limits.maxNameBytes = 128;

    const std::string text = decodeXmlBytes(std::string(reinterpret_cast<const char*>(data), size));
    const auto ours = readXmlTree(text, limits);
    if (!ours.root)
    {
        if (ours.read.error.empty() || ours.read.error.find('\n') != std::string::npos)
            std::abort();
        return 0;
    }

    tinyxml2::XMLDocument theirs;
    if (theirs.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
    {
        std::fprintf(stderr, "tinyxml2 refuses what we read: %s\n", theirs.ErrorStr());
        std::abort();
    }
    if (auto difference = xml_oracle::compareWithTinyxml(*ours.root, *theirs.RootElement());
        !difference.empty())
    {
        std::fprintf(stderr, "tinyxml2 reads otherwise: %s\n", difference.c_str());
        std::abort();
    }

    // The written text may be longer than the input: every non-ASCII character becomes a
    // reference.
    limits.maxBytes = size_t {64} << 20;
    if (auto difference = xml_oracle::compareRoundTrip(*ours.root, limits); !difference.empty())
    {
        std::fprintf(stderr, "round trip: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
