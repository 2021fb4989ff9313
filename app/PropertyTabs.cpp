/*
 * Builds the properties dialog's tabs: the constructor adds the table page, and fillProperties
 * fills that table and then, when given a tile loader, tries the label and the macro picture in
 * turn. A tab is added only for a picture that both loads and is accepted by an ImageLabel. Pages
 * are owned by members and added without tab ownership, so the destructor's clearTabs only
 * detaches them.
 */
#include "PropertyTabs.h"

PropertyTabs::PropertyTabs() : juce::TabbedComponent(juce::TabbedButtonBar::TabsAtTop)
{
    setTabBarDepth(30);
    setOutline(1);
    addTab("Properties", juce::Colour(200, 200, 240), &properties, false);
}

PropertyTabs::~PropertyTabs()
{
    clearTabs();
}

void PropertyTabs::addPicturePage(std::unique_ptr<ImageLabel>& page, vx_tileloader_base& loader,
                                  int level, int imageIndex, const char* name, juce::Colour colour)
{
    vx_ptr<imageContainer> picture = vx_createImageContainer();
    // A failed load or decode returns before page is touched, so no tab appears.
    if (!picture || !loader.loadTile(0, 0, level, imageIndex, picture.get(), PF_BGR))
        return;
    auto shown = std::make_unique<ImageLabel>();
    if (!shown->setPicture(picture.get()))
        return;
    page = std::move(shown);
    addTab(name, colour, page.get(), false);
}

void PropertyTabs::fillProperties(const juce::String& filePath, int imageIndex,
                                  vx_tileloader_base* loader, bool hideTileRows)
{
    properties.fillProperties(filePath, loader, imageIndex, hideTileRows);
    if (loader == nullptr)
        return;
    addPicturePage(label, *loader, ASSOCIATED_LABEL, imageIndex, "Label",
                   juce::Colour(240, 200, 200));
    addPicturePage(macro, *loader, ASSOCIATED_MACRO, imageIndex, "Macro",
                   juce::Colour(200, 240, 200));
}
