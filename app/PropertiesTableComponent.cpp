/*
 * Shows the PropertyRows of one image in a TableListBox that uses this component as its model.
 * fillProperties builds the rows with PropertyRows::build, passing wrapLines as the description
 * wrapper, caches the row count and refreshes the table. The painting and tooltip callbacks read
 * rows by index, with bounds checks.
 */
#include "PropertiesTableComponent.h"

#include "DescriptionWrap.h"

namespace
{
const juce::Colour outline(160, 160, 160);
const juce::Colour highlight(200, 220, 245);
} // namespace

PropertiesTableComponent::PropertiesTableComponent()
    : table("File Properties", this), font(14.0f, juce::Font::plain)
{
    table.setOutlineThickness(1);
    table.setColour(juce::ListBox::outlineColourId, outline);
    table.setColour(juce::ListBox::backgroundColourId, juce::Colours::white);
    // A header 1 pixel high keeps the columns while hiding their unnamed headings.
    table.setHeaderHeight(1);
    auto& header = table.getHeader();
    // Column ids 1 (names) and 2 (values) are the ids that paintCell and getCellTooltip test. The
    // numbers are the starting width, then the minimum and maximum widths.
    header.addColumn({}, 1, 150, 50, 400);
    header.addColumn({}, 2, 400, 50, 450);
    addAndMakeVisible(table);
}

juce::StringArray PropertiesTableComponent::wrapLines(const juce::String& text) const
{
    // Text that fits within wrapWidth skips the wrapper and gives a single line.
    if (font.getStringWidth(text) <= wrapWidth)
        return {text};
    return DescriptionWrap::wrap(
        text, wrapWidth, [this](const juce::String& token) { return font.getStringWidth(token); });
}

void PropertiesTableComponent::fillProperties(const juce::String& filePath,
                                              vx_tileloader_base* loader, int imageIndex, bool hide)
{
    rows.clear();
    hideTileRows = hide;
    rows =
        PropertyRows::build(filePath, loader, imageIndex, hideTileRows, PropertyRows::userLocale(),
                            [this](const juce::String& text) { return wrapLines(text); });
    // The count is cached for getNumRows, which the table calls often.
    rowCount = static_cast<int>(rows.size());
    table.updateContent();
    table.repaint();
}

void PropertiesTableComponent::paintRowBackground(juce::Graphics& g, int, int, int, bool selected)
{
    if (selected)
        g.fillAll(highlight);
}

void PropertiesTableComponent::paintCell(juce::Graphics& g, int row, int column, int width,
                                         int height, bool)
{
    g.setColour(juce::Colours::black);
    g.setFont(font);
    // Rows outside the range get no text but still get the column divider.
    if (row >= 0 && row < static_cast<int>(rows.size()))
    {
        const auto& cell = rows[static_cast<size_t>(row)];
        const juce::String& text = column == 1 ? cell.name : cell.value;
        if (text.isNotEmpty())
            g.drawText(text, 2, 0, width - 4, height, juce::Justification::centredLeft, true);
    }
    // A 1-pixel line at the right edge of each cell serves as the column divider.
    g.setColour(juce::Colours::black.withAlpha(0.2f));
    g.fillRect(width - 1, 0, 1, height);
}

juce::String PropertiesTableComponent::getCellTooltip(int row, int column)
{
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return {};
    const auto& cell = rows[static_cast<size_t>(row)];
    // Any column other than 1 gives the value.
    return column == 1 ? cell.name : cell.value;
}

juce::String PropertiesTableComponent::describeForTrace() const
{
    juce::String text;
    for (const auto& row : rows)
        text << row.name << "=" << row.value << "\n";
    return text;
}

void PropertiesTableComponent::resized()
{
    table.setBounds(getLocalBounds().reduced(8));
}
