#pragma once

#include "PreparedSlide.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

// Opens slides on web servers without holding up the window: a worker thread reads the first
// block, the directory, the overview picture and the server's annotation file while a note at
// the foot of the document area says how much has arrived; the documents appear when that is
// done, or the failure is reported with its reason. Opening ends within the network timeouts
// whatever the server does.
//
// Message thread only (the workers touch only their own job). Owned by the main component;
// destroying it cancels every opening in progress and waits for its worker, which the cancel
// ends at once.
class RemoteDocumentOpener : private juce::Timer
{
public:
    struct Handlers
    {
        // Shows the prepared slide as documents; false when none could be shown.
        std::function<bool(const PreparedSlide& slide)> show;
        // The slide opened: `requested` is what the user named (a URL or a ".sis" file).
        std::function<void(const juce::String& requested)> opened;
        // It did not: the path and the reason in one line.
        std::function<void(const juce::String& path, const juce::String& reason)> failed;
    };

    RemoteDocumentOpener(juce::Component& documentArea, Handlers handlers);
    ~RemoteDocumentOpener() override;

    // Starts opening the URL; nothing when it is being opened already.
    void open(const juce::String& url, const juce::String& requested);
    bool isOpening(const juce::String& url) const;
    // Places the progress note; called when the document area is laid out.
    void layout();

private:
    struct Job;
    class ProgressNote;

    void timerCallback() override;
    void finish(Job& job);
    void updateNote();

    juce::Component& area;
    Handlers handlers;
    std::vector<std::unique_ptr<Job>> jobs;
    std::unique_ptr<ProgressNote> note;
};
