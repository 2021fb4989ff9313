#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

class AnnotationSet;

// "Choose Layer Color": modal, 300 x 300, a colour selector without alpha with "OK" and
// "Cancel". show() calls `done` with the chosen colour on OK only. Message thread only.
class ColorDialog : public juce::DialogWindow
{
public:
    ColorDialog(juce::Colour current, std::function<void(juce::Colour)> done);
    static void show(juce::Colour current, std::function<void(juce::Colour)> done);
    void closeButtonPressed() override;
};

// "Annotations": modal, 800 x 600, centred, resizable, its content a LayerTable. show()
// creates it; it deletes itself when dismissed. Message thread only.
class AnnotationsDialog : public juce::DialogWindow
{
public:
    AnnotationsDialog(AnnotationSet& set, std::function<void()> onChanged);
    static void show(AnnotationSet& set, std::function<void()> onChanged);
    void closeButtonPressed() override;
};
