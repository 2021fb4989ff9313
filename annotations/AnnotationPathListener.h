#pragma once

#include <algorithm>
#include <juce_graphics/juce_graphics.h>
#include <vector>

// Told when the user has edited an output-crop rectangle; the rectangle is in full-resolution
// image pixels.
class AnnotationPathListener
{
public:
    virtual ~AnnotationPathListener() = default;
    virtual void cropRectangleChanged(juce::Rectangle<int> rectangle) = 0;
};

// The listeners registered with one region. Message thread only; listeners are not owned and
// must remove themselves before they are destroyed.
class AnnotationPathListenerHandler
{
public:
    void addPathListener(AnnotationPathListener* listener)
    {
        if (listener != nullptr && !hasPathListener(listener))
            pathListeners.push_back(listener);
    }

    void removePathListener(AnnotationPathListener* listener)
    {
        std::erase(pathListeners, listener);
    }

    bool hasPathListener(const AnnotationPathListener* listener) const
    {
        return std::find(pathListeners.begin(), pathListeners.end(), listener) !=
               pathListeners.end();
    }

    void notifyCropRectangleChanged(juce::Rectangle<int> rectangle)
    {
        // A listener may unregister while being told.
        const auto snapshot = pathListeners;
        for (auto* listener : snapshot)
            if (hasPathListener(listener))
                listener->cropRectangleChanged(rectangle);
    }

protected:
    ~AnnotationPathListenerHandler() = default;

private:
    std::vector<AnnotationPathListener*> pathListeners;
};
