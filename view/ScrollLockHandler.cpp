/*
 * Keeps a list of member viewports and relays one member's zoom, rotation or position to all the
 * others, in joining order. Each public broadcast wraps its arguments in a call that goes through
 * one private walk. That walk shares the `broadcasting` flag, so a broadcast started while another
 * is running returns without reaching anyone.
 */
#include "ScrollLockHandler.h"

#include <algorithm>

namespace
{
int nextHandlerId()
{
    // Shared by every handler and only ever incremented, so ids start at 1 and no two handlers
    // made in one run share one.
    static int counter = 0;
    return ++counter;
}
} // namespace

ScrollLockHandler::ScrollLockHandler() : id(nextHandlerId()) {}

void ScrollLockHandler::addClient(ScrollLockClient* client)
{
    // A null pointer or a member already in the group is ignored, so a client is listed at most
    // once.
    if (client && !hasClient(client))
        clients.push_back(client);
}

void ScrollLockHandler::removeClient(ScrollLockClient* client)
{
    clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end());
}

bool ScrollLockHandler::hasClient(const ScrollLockClient* client) const
{
    return std::find(clients.begin(), clients.end(), client) != clients.end();
}

template <class Call> void ScrollLockHandler::broadcast(ScrollLockClient* sender, Call&& call)
{
    // A reaction that broadcasts again ends here: its call reaches no one.
    if (broadcasting)
        return;
    broadcasting = true;
    // A client may leave the group while it reacts; walk a copy and skip those gone.
    const std::vector<ScrollLockClient*> snapshot = clients;
    for (ScrollLockClient* client : snapshot)
        if (client != sender && hasClient(client))
            call(*client);
    broadcasting = false;
}

void ScrollLockHandler::broadcastZoom(ScrollLockClient* sender, double nominalPercent)
{
    broadcast(sender, [&](ScrollLockClient& c) { c.lockedZoomChanged(nominalPercent); });
}

void ScrollLockHandler::broadcastRotation(ScrollLockClient* sender, int quarterTurns)
{
    broadcast(sender, [&](ScrollLockClient& c) { c.lockedRotationChanged(quarterTurns); });
}

void ScrollLockHandler::broadcastPosition(ScrollLockClient* sender, double fractionX,
                                          double fractionY)
{
    broadcast(sender, [&](ScrollLockClient& c) { c.lockedPositionChanged(fractionX, fractionY); });
}
