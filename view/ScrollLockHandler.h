#pragma once

#include "ScrollLockClient.h"
#include "core/vx_refcount.h"

#include <vector>

// A group of viewports that follow each other's zoom, rotation and position. A broadcast
// reaches every member except the sender, in the order they joined; a member's reaction may
// broadcast again, which the `broadcasting` guard stops at the second level.
//
// Counted: each member holds a reference. Clients are not owned and must leave before they
// are destroyed. Message thread only.
class ScrollLockHandler : public vx_refcount
{
public:
    ScrollLockHandler();

    void addClient(ScrollLockClient* client);
    void removeClient(ScrollLockClient* client);
    bool hasClient(const ScrollLockClient* client) const;
    size_t clientCount() const { return clients.size(); }
    int getId() const { return id; }

    void broadcastZoom(ScrollLockClient* sender, double nominalPercent);
    void broadcastRotation(ScrollLockClient* sender, int quarterTurns);
    void broadcastPosition(ScrollLockClient* sender, double fractionX, double fractionY);

private:
    template <class Call> void broadcast(ScrollLockClient* sender, Call&& call);

    std::vector<ScrollLockClient*> clients;
    bool broadcasting = false;
    int id = 0;
};
