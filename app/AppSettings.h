#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

// The application settings the document area keeps while the viewer runs: read from the
// application settings file at start-up, written back at shut-down.
//
// A default-constructed object holds the defaults. Plain value type; the main component owns
// one and uses it on the message thread.
struct AppSettings
{
    bool thumbnailVisible;
    bool filmstripVisible;
    juce::String serverURL;
    int jpegQuality;
    juce::File lastFolder;
    juce::File lastSaveFolder;
    int lastExportFormat;
    // The graph line's colour in the image views, with alpha.
    juce::Colour graphLineColour;

    AppSettings();

    // Missing keys keep their defaults; values that do not parse read as the toolkit converts
    // them (0 or false), and a folder that is not an absolute path falls back to the default.
    void load(const juce::PropertySet& settings);
    void save(juce::PropertySet& settings) const;

    // The user's Documents folder.
    static juce::File defaultFolder();
};
