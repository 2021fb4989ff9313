#pragma once

#include "AnnotationFileReader.h"

#include <atomic>
#include <functional>
#include <juce_core/juce_core.h>
#include <thread>

// Reads one annotation file on a thread of its own (AnnotationFileReader::readFile), so that a
// large set does not hold the message thread.
//
// Made on the owner's thread, which alone calls take() and destroys it. `whenDone` runs on the
// reading thread once the content is ready; it must only post a message. Destruction cancels
// the reading (it stops within a few thousand elements) and waits for the thread.
class AnnotationLoader
{
public:
    AnnotationLoader(juce::String path, std::function<void()> whenDone);
    ~AnnotationLoader();
    AnnotationLoader(const AnnotationLoader&) = delete;
    AnnotationLoader& operator=(const AnnotationLoader&) = delete;

    const juce::String& getPath() const { return path; }
    // Waits for the reading and hands over what it read; call once.
    AnnotationFileContent take();

private:
    const juce::String path;
    std::atomic<bool> cancel {false};
    AnnotationFileContent content;
    std::thread thread;
};
