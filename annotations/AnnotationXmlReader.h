#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>
#include <memory>

// Reads an annotation file into an XML tree, treating the file as hostile: the size is capped
// before anything is allocated, and the text is checked before the toolkit's parser sees it
// (truncation, nesting depth, document type declarations, character references, the number
// of distinct names). No file but the given one is ever read: the tree is parsed from memory,
// so an external entity has nothing to resolve against. Every check is linear in the size.
//
// Stateless; any thread.
namespace AnnotationXmlReader
{
// Far above any real annotation file (a dense freehand outline is a few MB) while keeping the
// parsed tree, about six times the text, within memory.
constexpr int64_t maxFileBytes = int64_t {256} << 20;
// The format nests six levels deep; other tools add a few.
constexpr int maxNestingDepth = 256;
// The format uses about forty element and attribute names.
constexpr size_t maxDistinctNames = 10000;

struct Result
{
    std::unique_ptr<juce::XmlElement> root; // null on failure
    bool fileMissing = false;
    bool fileEmpty = false;
    juce::String error; // one line, empty on success
};

Result readFile(const juce::String& path);

// The same checks and parse for text already in memory.
Result parseText(const juce::String& text);

// Turns file bytes into text: a UTF-16 byte-order mark selects UTF-16, a UTF-8 one is
// skipped, and bytes that are not valid UTF-8 are taken as Latin-1 characters (what older
// Windows tools wrote) instead of failing the whole file.
juce::String decodeBytes(const char* data, size_t size);
} // namespace AnnotationXmlReader
