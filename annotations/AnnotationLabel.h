#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The text label of one region: a read-only text editor in the region's colour that becomes
// editable on a double click. It only knows its own text and size; the region owns it,
// places it and writes the committed text into its element.
//
// Message thread only.
class AnnotationLabel : public juce::TextEditor
{
public:
    static constexpr float fontHeight = 14.0f;
    static constexpr int maxTextWidth = 220;
    static constexpr int editingWidth = 236;

    AnnotationLabel();

    void setBackground(juce::Colour colour);

    // Size while read-only: the laid-out text (wrapped at 220 pixels) plus the border plus
    // 8 x 6; an empty label is 16 x (font height + 12) while its region is selected and has
    // no size otherwise.
    juce::Point<int> readOnlySize(bool regionSelected) const;
    static juce::Point<int> readOnlySizeOf(const juce::String& text, bool regionSelected);
    // A read-only label drawn without an editor (regions that are no component draw theirs
    // so): the background, then the text where the editor puts it.
    static void paintReadOnly(juce::Graphics& g, juce::Rectangle<int> bounds,
                              const juce::String& text, juce::Colour background);

    bool isEditing() const { return editing; }
    void beginEditing();
    // Back to read-only; the caller compares the text with the stored one.
    void endEditing();
    // While editing: 236 x (3 x font height + 12), one font height taller whenever the text
    // fills the box.
    juce::Point<int> editingSize();

private:
    float textHeightAt(float width) const;

    bool editing = false;
    int editingHeight = 0;
};

// Turns a double click on a label into the start of its editing.
class TextEditMouseListener : public juce::MouseListener
{
public:
    explicit TextEditMouseListener(std::function<void()> onDoubleClick)
        : doubleClicked(std::move(onDoubleClick))
    {
    }

    void mouseDoubleClick(const juce::MouseEvent&) override
    {
        if (doubleClicked)
            doubleClicked();
    }

private:
    std::function<void()> doubleClicked;
};
