#pragma once

#include <functional>
#include <juce_core/juce_core.h>
#include <memory>
#include <vector>

// Owner of the X11 CLIPBOARD selection for pictures (the toolkit's clipboard carries text
// only). It keeps an unmapped window on a connection of its own and answers other programs'
// requests for the offered formats and for TARGETS and TIMESTAMP; a picture larger than one
// chunk goes by the INCR protocol, chunk after chunk as the requestor takes them. Each format's
// bytes are made on the first request and kept until another program takes the selection.
//
// Call order: offer() any number of times. Events are served from the toolkit's message loop
// (the connection's socket is watched, with a short timer as a safety net); serviceEvents() may
// also be called directly. Message thread only.
class ClipboardOwner
{
public:
    struct Format
    {
        juce::String mimeType; // e.g. "image/png"
        std::function<juce::MemoryBlock()> produce;
    };

    // The largest property written at once (as xclip does: 4 MB); larger pictures go by INCR
    // in chunks of this size, unless the server allows less. Fewer round trips per paste.
    static constexpr size_t defaultChunkBytes = size_t {1} << 22;

    ClipboardOwner();
    ~ClipboardOwner();

    // Takes the CLIPBOARD selection and offers `formats` until another program takes it.
    // False, with the reason in `error`, when there is no display or the selection could not
    // be taken.
    bool offer(std::vector<Format> formats, juce::String& error);
    bool ownsSelection() const;

    // Answers every request waiting on the connection.
    void serviceEvents();

    void setChunkBytes(size_t bytes);
    // Incremental transfers in progress.
    int activeTransfers() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
