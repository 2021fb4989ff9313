/*
 * Feeds queued names to the open callback one per posted message-loop turn. One OpenErrors::Batch
 * is kept alive from the first add until the queue drains. Posted turns reach the queue through a
 * weak pointer to a shared token, which the destructor resets.
 */
#include "DocumentOpenQueue.h"

DocumentOpenQueue::DocumentOpenQueue(std::function<bool(const juce::String&)> openOne,
                                     std::function<void(const juce::String&)> whenOpened)
    : open(std::move(openOne)), opened(std::move(whenOpened)),
      token(std::make_shared<DocumentOpenQueue*>(this))
{
}

DocumentOpenQueue::~DocumentOpenQueue()
{
    // The token is reset first, so a turn already posted finds nothing instead of a destroyed
    // queue.
    token.reset();
    pending.clear();
    // Nothing more is told once the window is going.
    batch.reset();
}

void DocumentOpenQueue::add(const juce::StringArray& names, int limit)
{
    if (names.isEmpty())
        return;
    const bool wasIdle = pending.empty();
    if (batch == nullptr)
        batch = std::make_unique<OpenErrors::Batch>();
    // A negative limit counts as 0, so every name is told as not tried. The queue then stays empty
    // and the batch is released at once.
    const int taken = std::min(names.size(), std::max(0, limit));
    for (int i = 0; i < taken; ++i)
        pending.push_back(names[i]);
    batch->addNotTried(names.size() - taken, limit);
    if (pending.empty())
    {
        batch.reset();
        return;
    }
    // A turn is posted only when the queue was idle; otherwise a chain of turns is already
    // running, and a second post would open names twice per turn.
    if (wasIdle)
        juce::MessageManager::callAsync(
            [weak = std::weak_ptr<DocumentOpenQueue*>(token)]
            {
                if (const auto queue = weak.lock())
                    (*queue)->openNext();
            });
}

void DocumentOpenQueue::openNow(const juce::StringArray& names)
{
    // The local batch spans the loop, so the failures of these names are gathered together and
    // released on return.
    const OpenErrors::Batch together;
    for (const auto& name : names)
        if (open(name) && opened)
            opened(name);
}

void DocumentOpenQueue::openNext()
{
    if (pending.empty())
        return;
    const juce::String name = pending.front();
    pending.pop_front();
    if (open(name) && opened)
        opened(name);
    if (pending.empty())
    {
        batch.reset(); // the one box, if any
        return;
    }
    juce::MessageManager::callAsync(
        [weak = std::weak_ptr<DocumentOpenQueue*>(token)]
        {
            if (const auto queue = weak.lock())
                (*queue)->openNext();
        });
}
