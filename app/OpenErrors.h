#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Telling the user that files did not open: one line on stderr per file and the "Error opening
// file" box. While a Batch lives (a list of names being opened), the names are kept and told
// together in one box when it ends, so that a long list never opens a box per file.
//
// Message thread only.
namespace OpenErrors
{
// One file that did not open, with why (the loader's one-line reason) when it is known. `first`
// opens a box of its own ("Unable to show file " for a file that opened but cannot be seen).
void report(const juce::String& path, const juce::String& reason = {},
            const juce::String& first = "Unable to open file ");

class Batch
{
public:
    Batch();
    ~Batch(); // shows the one box, if there is anything to tell
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Names that were not even tried (more than one hand-over opens).
    void addNotTried(int count, int limit);

private:
    friend void report(const juce::String& path, const juce::String& reason,
                       const juce::String& first);
    Batch* outer;
    juce::StringArray names;
    juce::StringArray reasons; // one per name, maybe empty
    int notTried = 0;
    int limit = 0;
};

// The box's text for these file names (already cut to their names), their reasons (one per
// name, or none) and the names left untried.
juce::String summaryText(const juce::StringArray& names, int notTried, int limit,
                         const juce::StringArray& reasons = {});

// Test hook: where the boxes' texts go instead of the screen (nothing resets the default).
void showBoxesWith(std::function<void(const juce::String&)> show);
} // namespace OpenErrors
