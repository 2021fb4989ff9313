#pragma once

#include "ImageLabel.h"
#include "PropertiesTableComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// The tabs of the properties dialog: "Properties" always, "Label" and "Macro" when the slide
// carries those pictures and they decode.
//
// fillProperties once, before the dialog shows. Message thread only; owns its pages.
class PropertyTabs : public juce::TabbedComponent
{
public:
    PropertyTabs();
    ~PropertyTabs() override;

    void fillProperties(const juce::String& filePath, int imageIndex, vx_tileloader_base* loader,
                        bool hideTileRows);

    PropertiesTableComponent& getPropertiesPage() { return properties; }

private:
    // Adds the page of an associated picture when it loads.
    void addPicturePage(std::unique_ptr<ImageLabel>& page, vx_tileloader_base& loader, int level,
                        int imageIndex, const char* name, juce::Colour colour);

    PropertiesTableComponent properties;
    std::unique_ptr<ImageLabel> label;
    std::unique_ptr<ImageLabel> macro;
};
