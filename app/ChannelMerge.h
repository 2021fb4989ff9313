#pragma once

#include "core/vx_ptr.h"
#include "core/vx_tileloader_base.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// "Open from separate RGB": three open dialogs choose the red, green and blue channel files;
// each must open as a grayscale slide matching the red one (format, size, tile size). A file
// that does not open gives "Error opening file", one that does not match "Bad File Format",
// and either ends the command. When all three passed, the merged loader and the document name
// ("MultiChannel::" + the three names without extension, joined by ":") go to `onMerged`.
//
// start() while a merge runs starts over. The dialogs are asynchronous; the object must
// outlive them (the main component owns it). Message thread only.
class ChannelMerge
{
public:
    using MergedCallback =
        std::function<void(const juce::String& name, const vx_ptr<vx_tileloader_base>& loader)>;

    explicit ChannelMerge(MergedCallback onMerged);
    ~ChannelMerge();

    void start(const juce::File& firstFolder);

    // The document name of three channel files.
    static juce::String documentName(const juce::File& red, const juce::File& green,
                                     const juce::File& blue);

private:
    void chooseChannel(int channel, const juce::File& folder);
    void chosen(int channel, const juce::File& file);
    // Opens and tests a chosen file; false (after telling the user) when it is refused.
    bool takeChannel(int channel, const juce::File& file);

    MergedCallback onMerged;
    std::unique_ptr<juce::FileChooser> chooser;
    vx_ptr<vx_tileloader_base> loaders[3];
    juce::File files[3];

    JUCE_DECLARE_WEAK_REFERENCEABLE(ChannelMerge)
};
