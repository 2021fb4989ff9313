#pragma once

#include <cstddef>
#include <vector>

class ImageFilter;

// Receiver of a view's display parameters (rotation, display mode, zoom, filters).
//
// Message thread only. A listener is not owned by the handler it registers with; it must
// remove itself before it is destroyed (annotation regions do so in their destructor).
class ParamListener
{
public:
    virtual ~ParamListener() = default;

    virtual void rotationChanged(int quarterTurns) = 0;
    virtual void displayModeChanged(int mode, bool channelAsGray) = 0;
    virtual void zoomChanged(double nominalPercent, double exactPercent) = 0;
    virtual void filterAdded(ImageFilter* filter) = 0;
    virtual void filterRemoved(ImageFilter* filter) = 0;
    virtual void filterChanged(ImageFilter* filter) = 0;
};

// Holds a view's listeners and broadcasts parameter changes to them in registration order.
//
// Message thread only. The base versions of the virtual operations only notify; a view
// overrides them to act on the change first. A listener may add or remove listeners (itself
// included) while it is being notified: a removed listener that has not been reached yet is
// skipped, one added during a broadcast first hears the next one.
class ParamListenerHandler
{
public:
    ParamListenerHandler() = default;
    ParamListenerHandler(const ParamListenerHandler&) = delete;
    ParamListenerHandler& operator=(const ParamListenerHandler&) = delete;
    virtual ~ParamListenerHandler() = default;

    virtual void notifyDisplayMode(int mode, bool channelAsGray);
    virtual void notifyZoom(double nominalPercent, double exactPercent);
    virtual void notifyRotation(int quarterTurns);
    virtual void addFilter(ImageFilter* filter);
    virtual void updateFilter(ImageFilter* filter);
    virtual void removeFilter(ImageFilter* filter);

    // Adding a listener twice keeps one entry; removing an absent one does nothing.
    void addListener(ParamListener* listener);
    void removeListener(ParamListener* listener);
    bool hasListener(const ParamListener* listener) const;
    size_t listenerCount() const { return listeners.size(); }

private:
    template <class Call> void notifyAll(Call&& call);

    std::vector<ParamListener*> listeners;
    // Positions of the broadcasts in progress (nested ones included), kept valid on removal.
    std::vector<size_t*> activePositions;
};
