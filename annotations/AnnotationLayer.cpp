/*
 * Keeps a layer's `Annotation` element in step with its colour, name and region list. New layers
 * get default attributes and standard column headers. Each change to the region list raises
 * `version`. Regions are detached from the view when removed or when the layer goes away.
 */
#include "AnnotationLayer.h"

#include "AnnotationNumbers.h"

AnnotationLayer::AnnotationLayer(int id) : xml(std::make_unique<juce::XmlElement>("Annotation"))
{
    // The default green packs to 255 << 8 = 65280.
    xml->setAttribute("LineColor", juce::String(packColour(colour)));
    xml->setAttribute("Id", juce::String(id));
    xml->setAttribute("Name", "");
    xml->setAttribute("Visible", "1");
    xml->setAttribute("Selected", "0");

    auto* attributes = xml->createNewChildElement("Attributes");
    auto* description = attributes->createNewChildElement("Attribute");
    description->setAttribute("Name", "Description");
    description->setAttribute("Value", "");

    // `Regions` holds only the header list here; region elements are not children of this element.
    auto* headers =
        xml->createNewChildElement("Regions")->createNewChildElement("RegionAttributeHeaders");
    struct Header
    {
        const char* id;
        const char* name;
        const char* width;
    };
    static const Header standard[] = {
        {"9999", "Region", "45"}, {"9997", "Length", "70"},   {"9996", "Area", "70"},
        {"9998", "Text", "296"},  {"1", "Description", "83"},
    };
    for (const auto& h : standard)
    {
        auto* header = headers->createNewChildElement("AttributeHeader");
        header->setAttribute("Id", h.id);
        header->setAttribute("Name", h.name);
        header->setAttribute("ColumnWidth", h.width);
    }
}

// The regions are shared with the view, so each is detached there before the layer's references
// go.
AnnotationLayer::~AnnotationLayer()
{
    for (auto& region : regions)
        region->detachFromView();
}

int AnnotationLayer::getId() const
{
    return AnnotationNumbers::intAttribute(*xml, "Id").value_or(0);
}

juce::String AnnotationLayer::getName() const
{
    return xml->getStringAttribute("Name");
}

bool AnnotationLayer::setName(const juce::String& name)
{
    // Without the `hasAttribute` check, an empty name on an element lacking `Name` would match the
    // empty default and never be written.
    if (xml->hasAttribute("Name") && xml->getStringAttribute("Name") == name)
        return false;
    xml->setAttribute("Name", name);
    return true;
}

void AnnotationLayer::setColour(juce::Colour newColour)
{
    colour = newColour;
    // Crop regions keep their own colour.
    for (auto& region : regions)
        if (region->type() != AnnotationPath::crop)
            region->setColour(colour);
    xml->setAttribute("LineColor", juce::String(packColour(colour)));
}

bool AnnotationLayer::removeRegion(int serial)
{
    for (auto it = regions.begin(); it != regions.end(); ++it)
    {
        if ((*it)->getSerial() == serial)
        {
            (*it)->detachFromView();
            regions.erase(it);
            // Counts as a change, like `editRegions`, so the set's index is rebuilt.
            ++version;
            return true;
        }
    }
    return false;
}

int AnnotationLayer::packColour(juce::Colour c)
{
    // Red in the low byte: red 0x10, green 0x20, blue 0x30 gives 0x302010.
    return (c.getBlue() << 16) | (c.getGreen() << 8) | c.getRed();
}

juce::Colour AnnotationLayer::unpackColour(int packed)
{
    // Unsigned so the shifts are defined for negative values; bits above the third byte are
    // ignored.
    const auto bits = static_cast<unsigned>(packed);
    return juce::Colour(static_cast<juce::uint8>(bits & 0xff),
                        static_cast<juce::uint8>((bits >> 8) & 0xff),
                        static_cast<juce::uint8>((bits >> 16) & 0xff));
}
