/*
 * Sizes and draws region labels as read-only or editing text editors. Measuring and painting share
 * one wrapped layout, so sizes match what is drawn. The editing box only grows while editing, and
 * `beginEditing` resets it.
 */
#include "AnnotationLabel.h"

#include <cmath>

namespace
{
// One pixel of editor border, counted twice in every width and height computed below.
constexpr int border = 1;

// Wraps by word in the given font; `textHeightAt`, `paintReadOnly` and `readOnlySizeOf` all lay
// text out through this, so their measures agree.
juce::AttributedString laidOutText(const juce::String& text, juce::Font font)
{
    juce::AttributedString attributed(text);
    attributed.setFont(font);
    attributed.setWordWrap(juce::AttributedString::byWord);
    return attributed;
}
} // namespace

AnnotationLabel::AnnotationLabel() : juce::TextEditor("AnnotationLabel")
{
    setMultiLine(true, true);
    setReturnKeyStartsNewLine(false);
    setReadOnly(true);
    setWantsKeyboardFocus(false);
    setCaretVisible(false);
    setScrollbarsShown(false);
    setFont(juce::Font(fontHeight));
    setBorder(juce::BorderSize<int>(border));
    setIndents(4, 3);
    setColour(juce::TextEditor::textColourId, juce::Colours::black);
    setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::black);
    setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    // Starts in the same green as a new layer's colour.
    setBackground(juce::Colour(0, 255, 0));
}

void AnnotationLabel::setBackground(juce::Colour colour)
{
    setColour(juce::TextEditor::backgroundColourId, colour);
    repaint();
}

float AnnotationLabel::textHeightAt(float width) const
{
    juce::TextLayout layout;
    layout.createLayout(laidOutText(getText(), getFont()), width);
    return layout.getHeight();
}

juce::Point<int> AnnotationLabel::readOnlySize(bool regionSelected) const
{
    return readOnlySizeOf(getText(), regionSelected);
}

void AnnotationLabel::paintReadOnly(juce::Graphics& g, juce::Rectangle<int> bounds,
                                    const juce::String& text, juce::Colour background)
{
    g.setColour(background);
    g.fillRect(bounds);
    // Uses a fresh font of `fontHeight` rather than an editor's font, and black text, so labels
    // without an editor look like read-only editors.
    juce::AttributedString attributed = laidOutText(text, juce::Font(fontHeight));
    attributed.setColour(juce::Colours::black);
    juce::TextLayout layout;
    layout.createLayout(attributed, static_cast<float>(maxTextWidth));
    // The editor's border and indents.
    layout.draw(g, bounds.toFloat().withTrimmedLeft(border + 4.0f).withTrimmedTop(border + 3.0f));
}

// The 8 and 6 are the indents (4 left and right, 3 top and bottom). For example, text 100.3 wide
// and 16.2 high gives 101 + 2 + 8 = 111 by 17 + 2 + 6 = 25.
juce::Point<int> AnnotationLabel::readOnlySizeOf(const juce::String& text, bool regionSelected)
{
    if (text.isEmpty())
        return regionSelected ? juce::Point<int>(16, static_cast<int>(fontHeight) + 12)
                              : juce::Point<int>();
    juce::TextLayout layout;
    layout.createLayout(laidOutText(text, juce::Font(fontHeight)),
                        static_cast<float>(maxTextWidth));
    // The laid-out width is capped at the wrap width before rounding up.
    const auto width = std::min(static_cast<float>(maxTextWidth), layout.getWidth());
    return {static_cast<int>(std::ceil(width)) + 2 * border + 8,
            static_cast<int>(std::ceil(layout.getHeight())) + 2 * border + 6};
}

void AnnotationLabel::beginEditing()
{
    editing = true;
    // 3 x 14 + 12 = 54 pixels: three lines plus border and indents, reset on each start of
    // editing.
    editingHeight = 3 * static_cast<int>(fontHeight) + 12;
    setReadOnly(false);
    setWantsKeyboardFocus(true);
    setCaretVisible(true);
}

void AnnotationLabel::endEditing()
{
    editing = false;
    setReadOnly(true);
    setWantsKeyboardFocus(false);
    setCaretVisible(false);
}

juce::Point<int> AnnotationLabel::editingSize()
{
    // 236 - 2 - 8 = 226 pixels for the text inside the border and indents.
    const float inner = static_cast<float>(editingWidth - 2 * border - 8);
    // The box grows by a line as soon as the text reaches its last line.
    const float needed = textHeightAt(inner) + fontHeight + 12.0f;
    if (needed > static_cast<float>(editingHeight))
    {
        // Whole lines are added and the height never shrinks. For example, height 54 and 56 pixels
        // of text: needed is 56 + 14 + 12 = 82, (82 - 54) / 14 = 2 lines, so the height becomes
        // 82.
        const auto lines = std::ceil((needed - static_cast<float>(editingHeight)) / fontHeight);
        editingHeight += static_cast<int>(lines) * static_cast<int>(fontHeight);
    }
    return {editingWidth, editingHeight};
}
