/*
 * Broadcasts each parameter change through notifyAll, which walks the listener vector by index,
 * not by iterator, so listeners can add or remove entries during a call. Each running broadcast,
 * nested ones included, pushes the addresses of its position and limit onto activePositions.
 * removeListener shifts those values down when it erases a slot before them.
 */
#include "ParamListener.h"

#include <algorithm>

template <class Call> void ParamListenerHandler::notifyAll(Call&& call)
{
    // Listeners added during the broadcast land past `limit` and are not called this time;
    // removals shift `position` and `limit` alike.
    size_t position = 0;
    size_t limit = listeners.size();
    activePositions.push_back(&position);
    activePositions.push_back(&limit);
    struct Unregister
    {
        std::vector<size_t*>& positions;
        // Pops this broadcast's pair even when a listener throws; nested broadcasts end first, so
        // the top two entries are this one's.
        ~Unregister() { positions.resize(positions.size() - 2); }
    } unregister {activePositions};

    while (position < limit)
    {
        ParamListener* listener = listeners[position];
        // Advanced before the call, so a listener removing itself leaves position on its
        // successor: with [A, B, C], A at 0 removing itself turns position 1 into 0 and limit 3
        // into 2, and B is called next.
        ++position;
        call(*listener);
    }
}

void ParamListenerHandler::notifyDisplayMode(int mode, bool channelAsGray)
{
    notifyAll([&](ParamListener& l) { l.displayModeChanged(mode, channelAsGray); });
}

void ParamListenerHandler::notifyZoom(double nominalPercent, double exactPercent)
{
    notifyAll([&](ParamListener& l) { l.zoomChanged(nominalPercent, exactPercent); });
}

void ParamListenerHandler::notifyRotation(int quarterTurns)
{
    notifyAll([&](ParamListener& l) { l.rotationChanged(quarterTurns); });
}

void ParamListenerHandler::addFilter(ImageFilter* filter)
{
    notifyAll([&](ParamListener& l) { l.filterAdded(filter); });
}

void ParamListenerHandler::updateFilter(ImageFilter* filter)
{
    notifyAll([&](ParamListener& l) { l.filterChanged(filter); });
}

void ParamListenerHandler::removeFilter(ImageFilter* filter)
{
    notifyAll([&](ParamListener& l) { l.filterRemoved(filter); });
}

void ParamListenerHandler::addListener(ParamListener* listener)
{
    if (listener != nullptr && !hasListener(listener))
        listeners.push_back(listener);
}

void ParamListenerHandler::removeListener(ParamListener* listener)
{
    const auto it = std::find(listeners.begin(), listeners.end(), listener);
    if (it == listeners.end())
        return;
    // A position equal to the index is not moved: that slot now holds the next listener, so a
    // removed listener not yet reached is skipped.
    const auto index = static_cast<size_t>(it - listeners.begin());
    listeners.erase(it);
    // Every position or limit past the removed slot moves down by one, so no listener is
    // skipped or called twice.
    for (size_t* position : activePositions)
        if (*position > index)
            --*position;
}

bool ParamListenerHandler::hasListener(const ParamListener* listener) const
{
    return std::find(listeners.begin(), listeners.end(), listener) != listeners.end();
}
