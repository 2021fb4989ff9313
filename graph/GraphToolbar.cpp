/*
 * Builds the graph window's toolbar from a JUCE item factory. The constructor asks the Factory for
 * its default set: the zoom, row, value-range and line-colour buttons, plus the channel toggles
 * when the image is colour. The first resize with a positive width measures those items and
 * appends the readout item in the width left over. Every item except the readout passes its
 * clicks, by id, to onItemClicked. The accessors find items on the bar by id, so for an item that
 * is not on the bar each one does nothing or returns an empty or false result.
 */
#include "GraphToolbar.h"

namespace
{
// Icons of our own drawing, 24 x 24, black strokes.
constexpr const char* zoomInSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<circle cx="10" cy="10" r="6.5" fill="white" stroke="black" stroke-width="2"/>
<line x1="15" y1="15" x2="21" y2="21" stroke="black" stroke-width="3"/>
<line x1="7" y1="10" x2="13" y2="10" stroke="black" stroke-width="2"/>
<line x1="10" y1="7" x2="10" y2="13" stroke="black" stroke-width="2"/></svg>)";
constexpr const char* zoomOutSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<circle cx="10" cy="10" r="6.5" fill="white" stroke="black" stroke-width="2"/>
<line x1="15" y1="15" x2="21" y2="21" stroke="black" stroke-width="3"/>
<line x1="7" y1="10" x2="13" y2="10" stroke="black" stroke-width="2"/></svg>)";
constexpr const char* rowUpSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<line x1="3" y1="20" x2="21" y2="20" stroke="black" stroke-width="2"/>
<path d="M12 3 L19 11 L14.5 11 L14.5 17 L9.5 17 L9.5 11 L5 11 Z" fill="black"/></svg>)";
constexpr const char* rowDownSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<line x1="3" y1="4" x2="21" y2="4" stroke="black" stroke-width="2"/>
<path d="M12 21 L19 13 L14.5 13 L14.5 7 L9.5 7 L9.5 13 L5 13 Z" fill="black"/></svg>)";
constexpr const char* lineColourSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<rect x="3" y="3" width="18" height="11" fill="#c0c0c0" stroke="black" stroke-width="1"/>
<line x1="2" y1="19" x2="22" y2="19" stroke="#787878" stroke-width="3"/></svg>)";
constexpr const char* valueRangeSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<line x1="6" y1="3" x2="18" y2="3" stroke="black" stroke-width="2"/>
<line x1="6" y1="21" x2="18" y2="21" stroke="black" stroke-width="2"/>
<line x1="12" y1="6" x2="12" y2="18" stroke="black" stroke-width="2"/>
<path d="M12 5 L16 10 L8 10 Z M12 19 L16 14 L8 14 Z" fill="black"/></svg>)";

// Parses an SVG string into a drawable; a string that does not parse gives nullptr to the button.
std::unique_ptr<juce::Drawable> iconFrom(const char* svg)
{
    if (const auto xml = juce::parseXML(juce::String(svg)))
        return juce::Drawable::createFromSVG(*xml);
    return nullptr;
}

// A 32-pixel filled circle used as a channel toggle's image; the outlined form, with a 2-pixel
// black ring, is passed as the toggle's toggled-on image.
std::unique_ptr<juce::Drawable> disc(juce::Colour colour, bool outlined)
{
    auto shape = std::make_unique<juce::DrawablePath>();
    juce::Path circle;
    circle.addEllipse(0.0f, 0.0f, 32.0f, 32.0f);
    shape->setPath(circle);
    shape->setFill(colour);
    if (outlined)
    {
        shape->setStrokeFill(juce::Colours::black);
        shape->setStrokeThickness(2.0f);
    }
    return shape;
}

// The row number: a button that shows its text as large as the item allows.
class RowDisplayItem : public juce::ToolbarItemComponent
{
public:
    // The true flag makes the item act as a button. Its width is that of a string of zeros with as
    // many digits as largestDimension, in the 24-point font, plus 8 pixels; for example 2048 is
    // measured as "0000".
    RowDisplayItem(int itemId, int largestDimension) : juce::ToolbarItemComponent(itemId, "0", true)
    {
        juce::String widest(largestDimension);
        for (int i = 0; i < widest.length(); ++i)
            widest = widest.replaceSection(i, 1, "0");
        preferredWidth = juce::Font(24.0f).getStringWidth(widest) + 8;
    }

    // Fixed width: all three sizes are the preferred width, or the bar's depth when that is
    // larger, so the item neither stretches nor shrinks.
    bool getToolbarItemSizes(int depth, bool, int& preferred, int& minimum, int& maximum) override
    {
        preferred = minimum = maximum = std::max(preferredWidth, depth);
        return true;
    }
    void paintButtonArea(juce::Graphics& g, int width, int height, bool over, bool down) override
    {
        // Highlights while pressed (alpha 0.8) or hovered (alpha 0.4).
        if (down || over)
            g.fillAll(juce::Colours::lightgrey.withAlpha(down ? 0.8f : 0.4f));
        g.setColour(isEnabled() ? juce::Colours::black : juce::Colours::grey);
        // The font is at most 24 points and shrinks to the item height; drawFittedText may squeeze
        // the one line down to half its width to make it fit.
        g.setFont(juce::Font(static_cast<float>(std::min(24, height))));
        g.drawFittedText(text, 0, 0, width, height, juce::Justification::centred, 1, 0.5f);
    }
    // The item draws everything in paintButtonArea and has no child to lay out.
    void contentAreaChanged(const juce::Rectangle<int>&) override {}

    void setRowText(const juce::String& newText)
    {
        text = newText;
        repaint();
    }
    const juce::String& getRowText() const { return text; }

private:
    juce::String text {"0"};
    int preferredWidth = 40;
};

// The readout label, taking the width it was given.
class ReadoutItem : public juce::ToolbarItemComponent
{
public:
    // The label belongs to GraphToolbarComp and is only borrowed here as a child; the false flag
    // means the item is not a button and takes no clicks.
    ReadoutItem(int itemId, juce::Label& readoutLabel, int itemWidth)
        : juce::ToolbarItemComponent(itemId, "Custom Toolbar Label", false), label(readoutLabel),
          width(itemWidth)
    {
        label.setJustificationType(juce::Justification::bottomLeft);
        addAndMakeVisible(label);
    }

    bool getToolbarItemSizes(int depth, bool, int& preferred, int& minimum, int& maximum) override
    {
        preferred = minimum = maximum = std::max(width, depth);
        return true;
    }
    void paintButtonArea(juce::Graphics&, int, int, bool, bool) override {}
    void contentAreaChanged(const juce::Rectangle<int>& area) override
    {
        // Keeps a one-pixel inset on every side of the content area.
        label.setBounds(area.reduced(1));
    }

private:
    juce::Label& label;
    int width;
};
} // namespace

// Makes the toolbar's items by id for its owner; GraphToolbarComp::resized sets readoutWidth just
// before it asks for the readout item.
class GraphToolbarComp::Factory : public juce::ToolbarItemFactory
{
public:
    Factory(GraphToolbarComp& owner, int largest, bool colourImage)
        : toolbar(owner), largestDimension(largest), colour(colourImage)
    {
    }

    // The readout can be made but is not in the default set; resized adds it separately once the
    // width is known.
    void getAllToolbarItemIds(juce::Array<int>& ids) override
    {
        getDefaultItemSet(ids);
        ids.add(readoutItem);
    }

    void getDefaultItemSet(juce::Array<int>& ids) override
    {
        ids.addArray({zoomInItem, zoomOutItem, rowDownItem, rowDisplayItem, rowUpItem,
                      valueRangeItem, lineColourItem});
        // Channel toggles are added only for colour images.
        if (colour)
            ids.addArray({redItem, greenItem, blueItem});
    }

    juce::ToolbarItemComponent* createItem(int itemId) override
    {
        juce::ToolbarItemComponent* made = nullptr;
        switch (itemId)
        {
        case zoomInItem:
            made = button(itemId, "Zoom In Tool", zoomInSvg);
            break;
        case zoomOutItem:
            made = button(itemId, "Zoom Out Tool", zoomOutSvg);
            break;
        case rowUpItem:
            made = button(itemId, "Move Graph Location Up", rowUpSvg);
            break;
        case rowDownItem:
            made = button(itemId, "Move Graph Location Down", rowDownSvg);
            break;
        case lineColourItem:
            made = button(itemId, "Line color", lineColourSvg);
            break;
        case valueRangeItem:
            made = button(itemId, "Horizontal Scale", valueRangeSvg);
            break;
        case redItem:
        case greenItem:
        case blueItem:
        {
            const juce::Colour tint = itemId == redItem     ? juce::Colours::red
                                      : itemId == greenItem ? juce::Colours::green
                                                            : juce::Colours::blue;
            auto* toggle =
                new juce::ToolbarButton(itemId, "Color", disc(tint, false), disc(tint, true));
            // Each channel toggle starts switched on, without notification, so making it fires no
            // click.
            toggle->setToggleState(true, juce::dontSendNotification);
            made = toggle;
            break;
        }
        case rowDisplayItem:
            made = new RowDisplayItem(itemId, largestDimension);
            break;
        case readoutItem:
            made = new ReadoutItem(itemId, toolbar.readoutLabel, readoutWidth);
            break;
        default:
            // Unknown ids make no item.
            return nullptr;
        }
        // The lambda reads onItemClicked at click time, so the callback may be assigned after the
        // items are made.
        if (itemId != readoutItem)
            made->onClick = [this, itemId]
            {
                if (toolbar.onItemClicked)
                    toolbar.onItemClicked(itemId);
            };
        return made;
    }

    // Width for the next readout item made; 100 until resized measures the bar.
    int readoutWidth = 100;

private:
    // A plain icon button whose label is also its tooltip; it has no toggled-on image.
    static juce::ToolbarItemComponent* button(int itemId, const char* label, const char* svg)
    {
        auto* made = new juce::ToolbarButton(itemId, label, iconFrom(svg), nullptr);
        made->setTooltip(label);
        return made;
    }

    GraphToolbarComp& toolbar;
    int largestDimension;
    bool colour;
};

GraphToolbarComp::GraphToolbarComp(int largestDimension, bool colour)
    : factory(std::make_unique<Factory>(*this, largestDimension, colour))
{
    // Icons only: the item labels are not drawn.
    bar.setStyle(juce::Toolbar::iconsOnly);
    bar.addDefaultItems(*factory);
    addAndMakeVisible(bar);
}

GraphToolbarComp::~GraphToolbarComp()
{
    // Deletes the items first; their click handlers point at the factory, which, being declared
    // after the bar, is destroyed before it.
    bar.clear();
}

void GraphToolbarComp::resized()
{
    // The bar always keeps its fixed thickness at the top, whatever the component's height.
    bar.setBounds(getLocalBounds().withHeight(thickness));
    // The readout is added once, at the first resize with a positive width; later resizes leave
    // its width as it was.
    if (readoutAdded || getWidth() <= 0)
        return;
    // Sums the preferred widths of the items already on the bar, asked at the bar's thickness.
    int used = 0;
    for (int i = 0; i < bar.getNumItems(); ++i)
        if (auto* component = bar.getItemComponent(i))
        {
            int preferred = 0, minimum = 0, maximum = 0;
            if (component->getToolbarItemSizes(thickness, false, preferred, minimum, maximum))
                used += preferred;
        }
    // The readout takes what is left minus 4 pixels, but at least 40: width 500 with 300 used
    // gives 196, width 320 with 300 used gives 40.
    factory->readoutWidth = std::max(40, getWidth() - used - 4);
    bar.addItem(*factory, readoutItem);
    readoutAdded = true;
}

// Linear search by id over the bar's items; returns nullptr when the id is absent.
juce::ToolbarItemComponent* GraphToolbarComp::item(int itemId) const
{
    for (int i = 0; i < bar.getNumItems(); ++i)
        if (auto* component = bar.getItemComponent(i);
            component && component->getItemId() == itemId)
            return component;
    return nullptr;
}

void GraphToolbarComp::setRowText(const juce::String& text)
{
    // The cast guards against a missing row display; setting then does nothing.
    if (auto* display = dynamic_cast<RowDisplayItem*>(item(rowDisplayItem)))
        display->setRowText(text);
}

juce::String GraphToolbarComp::getRowText() const
{
    if (auto* display = dynamic_cast<RowDisplayItem*>(item(rowDisplayItem)))
        return display->getRowText();
    // Empty string when the row display is not on the bar.
    return {};
}

void GraphToolbarComp::setItemEnabled(int itemId, bool enabled)
{
    if (auto* component = item(itemId))
        component->setEnabled(enabled);
}

bool GraphToolbarComp::isItemEnabled(int itemId) const
{
    const auto* component = item(itemId);
    return component != nullptr && component->isEnabled();
}

bool GraphToolbarComp::isToggleOn(int itemId) const
{
    const auto* component = item(itemId);
    return component != nullptr && component->getToggleState();
}

void GraphToolbarComp::setToggleOn(int itemId, bool on)
{
    if (auto* component = item(itemId))
        component->setToggleState(on, juce::dontSendNotification);
}

juce::Rectangle<int> GraphToolbarComp::itemBounds(int itemId) const
{
    // Item bounds are relative to the bar, so the bar's position is added to give them in this
    // component.
    if (const auto* component = item(itemId))
        return component->getBounds() + bar.getPosition();
    return {};
}
