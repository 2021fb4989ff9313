#pragma once

#include "OpenErrors.h"

#include <climits>
#include <deque>
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// Opens file names one per turn of the message loop, so that a long list (a drop, a command
// line, a hand-over) never holds the window or a quit request; the names that do not open are
// told in one box when the list is done (OpenErrors::Batch).
//
// Owned by the main window; message thread only. Destroying it drops what is left.
class DocumentOpenQueue
{
public:
    // `open` opens one name and says whether it did; `opened` runs for each that did.
    DocumentOpenQueue(std::function<bool(const juce::String&)> open,
                      std::function<void(const juce::String&)> opened);
    ~DocumentOpenQueue();
    DocumentOpenQueue(const DocumentOpenQueue&) = delete;
    DocumentOpenQueue& operator=(const DocumentOpenQueue&) = delete;

    // Queues the first `limit` names; the others are told as not opened.
    void add(const juce::StringArray& names, int limit = INT_MAX);
    // Opens the names at once, before anything else runs (the start-up command line); those
    // that do not open are told in one box all the same.
    void openNow(const juce::StringArray& names);
    bool isIdle() const { return pending.empty(); }

private:
    void openNext();

    std::function<bool(const juce::String&)> open;
    std::function<void(const juce::String&)> opened;
    std::deque<juce::String> pending;
    std::unique_ptr<OpenErrors::Batch> batch;
    // Lets a posted turn find this queue while it exists.
    std::shared_ptr<DocumentOpenQueue*> token;
};
