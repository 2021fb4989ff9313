/*
 * Reports files that failed to open. Each report writes a line to stderr, then either adds the
 * name to the innermost live Batch or shows a box at once. Batches form a stack through `current`
 * and each batch's `outer`. Destroying a batch pops it and hands its names to the outer batch, so
 * only the outermost batch shows one summary box. Every box goes through showBox, which the test
 * hook can redirect.
 */
#include "OpenErrors.h"

#include "DocumentFiles.h"

#include <iostream>

namespace OpenErrors
{
namespace
{
// Past 10 names, the summary counts the rest instead of listing them.
constexpr int namesShown = 10;
// The innermost live Batch, or null when there is none.
Batch* current = nullptr;
std::function<void(const juce::String&)> boxForTesting;

void showBox(const juce::String& text)
{
    if (boxForTesting)
    {
        boxForTesting(text);
        return;
    }
    // Asynchronous, so that opening from the command line or a hand-over never nests a modal
    // loop and a quit request still ends the viewer while the box is up.
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon,
                                           "Error opening file", text);
}
} // namespace

void report(const juce::String& path, const juce::String& reason, const juce::String& first)
{
    std::cerr << "corvane: cannot open " << DocumentFiles::shownPath(path);
    if (reason.isNotEmpty())
        std::cerr << ": " << reason;
    std::cerr << '\n';
    const auto name = DocumentFiles::fileNameOf(path);
    // Only the default prefix is collected into a batch; any other prefix always shows its own box
    // at once.
    if (current != nullptr && first == "Unable to open file ")
    {
        current->names.add(name);
        current->reasons.add(reason);
    }
    else if (first == "Unable to open file ")
        showBox(summaryText({name}, 0, 0, {reason}));
    else
        showBox(first + name + (reason.isNotEmpty() ? "\n" + reason : juce::String()));
}

juce::String summaryText(const juce::StringArray& names, int notTried, int limit,
                         const juce::StringArray& reasons)
{
    juce::String text;
    // For example, names {a, b} with reasons {"", "bad"} give "Unable to open 2 files:\na\nb
    // (bad)". With 12 names, 10 are listed, then "... and 2 more". juce::StringArray returns an
    // empty string for an index out of range, so `reasons` may be shorter than `names`.
    if (names.size() == 1)
    {
        text = "Unable to open file " + names[0];
        if (reasons[0].isNotEmpty())
            text << "\n" << reasons[0];
    }
    else if (names.size() > 1)
    {
        text = "Unable to open " + juce::String(names.size()) + " files:";
        for (int i = 0; i < std::min(names.size(), namesShown); ++i)
        {
            text << "\n" << names[i];
            if (reasons[i].isNotEmpty())
                text << " (" << reasons[i] << ")";
        }
        if (names.size() > namesShown)
            text << "\n... and " << (names.size() - namesShown) << " more";
    }
    // For example, notTried 3 and limit 20 add "3 files were not opened: one hand-over opens at
    // most 20 files.", after a blank line only when text is already present.
    if (notTried > 0)
        text << (text.isEmpty() ? "" : "\n\n") << notTried
             << (notTried == 1 ? " file was" : " files were")
             << " not opened: one hand-over opens at most " << limit << " files.";
    return text;
}

void showBoxesWith(std::function<void(const juce::String&)> show)
{
    boxForTesting = std::move(show);
}

// Pushes this batch as the innermost one.
Batch::Batch() : outer(current)
{
    current = this;
}

Batch::~Batch()
{
    // The batch is popped first, so reports made after this point no longer land in it.
    current = outer;
    if (names.isEmpty() && notTried == 0)
        return;
    // An inner batch tells the outer one instead.
    if (outer != nullptr)
    {
        outer->names.addArray(names);
        outer->reasons.addArray(reasons);
        // addNotTried changes the outer batch's limit only when there were untried names.
        outer->addNotTried(notTried, limit);
        return;
    }
    showBox(summaryText(names, notTried, limit, reasons));
}

void Batch::addNotTried(int count, int filesLimit)
{
    // The limit from the latest nonzero count is the one shown.
    notTried += count;
    if (count > 0)
        limit = filesLimit;
}
} // namespace OpenErrors
