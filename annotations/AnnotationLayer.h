#pragma once

#include "AnnotationPath.h"

#include <cstdint>
#include <juce_core/juce_core.h>
#include <memory>
#include <vector>

// One layer of an annotation set: its `Annotation` element (with the `Attributes` child and a
// `Regions` child that holds only the headers; region elements stay with their regions), its
// colour and its regions in drawing order.
//
// Owned by the set; message thread only. The regions are shared (vx_ptr) with the view and
// the tools.
class AnnotationLayer
{
public:
    // A new layer: LineColor 65280, the given Id, empty Name, Visible 1, Selected 0, one
    // "Description" attribute and the five standard column headers.
    explicit AnnotationLayer(int id);
    ~AnnotationLayer();

    juce::XmlElement& getXml() { return *xml; }
    const juce::XmlElement& getXml() const { return *xml; }

    int getId() const;
    juce::String getName() const;
    // Writes `Name` only when it differs; returns whether it did.
    bool setName(const juce::String& name);

    juce::Colour getColour() const { return colour; }
    // Stores the colour, passes it to every region (crop regions keep their grey) and
    // rewrites `LineColor`.
    void setColour(juce::Colour newColour);

    const std::vector<vx_ptr<AnnotationPath>>& getRegions() const { return regions; }
    // The list for changing: taking it counts as a change (the set's index is then rebuilt
    // before it is next asked).
    std::vector<vx_ptr<AnnotationPath>>& editRegions()
    {
        ++version;
        return regions;
    }
    // Grows with every change of the list.
    uint64_t getVersion() const { return version; }

    // Removes the first region with this serial; it leaves the view as well.
    bool removeRegion(int serial);

    // The colour order of a Windows colour reference: blue x 65536 + green x 256 + red.
    static int packColour(juce::Colour colour);
    static juce::Colour unpackColour(int packed);

private:
    std::unique_ptr<juce::XmlElement> xml;
    juce::Colour colour {0, 255, 0};
    std::vector<vx_ptr<AnnotationPath>> regions;
    uint64_t version = 0;
};
