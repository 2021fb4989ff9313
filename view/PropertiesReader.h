#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Reads the toolkit's XML properties files (the application settings and the per-image view
// states) through the hardened XML reader, in the toolkit's own way: a root "PROPERTIES" with
// one "VALUE" per key, attributes "name" and "val"; a value that is itself XML is the VALUE's
// first child, written on one line. Names compare without regard to case, as the toolkit's
// do; a later entry of the same key replaces the earlier one.
//
// Two kinds of trouble: a file that is not such a document (or holds more than maxEntries
// keys) is refused as a whole; a single value the toolkit would take for XML when it saves,
// but that is no document the reader accepts, is dropped and counted, so that the toolkit's
// own parser never sees it.
//
// No toolkit code; stateless; any thread.
namespace PropertiesReader
{
constexpr size_t maxBytes = size_t {4} << 20;
constexpr size_t maxEntries = 2000;

struct Result
{
    bool ok = false;
    std::string error;                                        // one line when refused
    std::vector<std::pair<std::string, std::string>> entries; // in file order, keys unique
    size_t droppedValues = 0;
};

// `bytes` as read from the file (any encoding decodeXmlBytes takes).
Result read(std::string bytes);

// Whether the toolkit would try to parse the value as XML when it saves it: its first
// character past blanks, controls and non-ASCII characters is '<'.
bool looksLikeXml(const std::string& value);
} // namespace PropertiesReader
