#pragma once

#include "AnnotationLayer.h"
#include "RegionIndex.h"

#include <atomic>
#include <cstdint>
#include <juce_core/juce_core.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What reading an annotation file gives: its layers with their regions, the root's other
// attributes and children (kept for the next save), and an index of the regions, all built
// away from the set so that a loading thread can do it while the slide is already shown.
struct AnnotationFileContent
{
    bool ok = false; // the whole file was read and its root is <Annotations>
    bool fileMissing = false;
    bool fileEmpty = false;
    juce::String error; // one line when not ok

    std::optional<juce::String> mppText;              // the root's MicronsPerPixel
    std::unique_ptr<juce::XmlElement> rootAttributes; // the root element, attributes only
    std::unique_ptr<juce::XmlElement> rootExtras;     // its children that are not layers
    std::vector<std::unique_ptr<AnnotationLayer>> layers;
    int currentLayerId = -1;
    int skippedCount = 0; // layers without Id, regions without Id, Type, Zoom or a vertex
    RegionIndex index;    // over every region of `layers`, in their order
};

// Reads an annotation file as hostile input, through the hardened XML reader in one pass: the
// region elements are kept packed, only the few other elements become toolkit elements. A
// missing, empty, oversized or special file, a document the XML reader refuses, or another
// root is a failure with its reason. Layers without `Id` and regions without `Id`, `Type`,
// `Zoom` or a usable vertex are skipped and counted; a layer whose attributes would need more
// than 64 moves to reach the usual order is skipped too.
//
// Any thread; the regions it makes are no component of anything yet. Reading stops early, as
// a failure, once `cancel` is set.
namespace AnnotationFileReader
{
// Far above any real annotation file (two hundred thousand cells take about 100 MB).
constexpr int64_t maxFileBytes = int64_t {256} << 20;
// Enough for a cell detector's output of a whole slide; each costs about a kilobyte in memory.
constexpr size_t maxRegions = 1000000;
// The names the toolkit's elements (layers and everything but regions) may use: its name pool
// grows by sorted insertion.
constexpr size_t maxDistinctNames = 10000;

AnnotationFileContent readFile(const juce::String& path, const std::atomic<bool>* cancel = nullptr);
// The same for bytes already in memory (any encoding decodeXmlBytes takes).
AnnotationFileContent readBytes(std::string bytes, const std::atomic<bool>* cancel = nullptr);
} // namespace AnnotationFileReader
