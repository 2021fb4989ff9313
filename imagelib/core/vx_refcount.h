#pragma once

#include <atomic>
#include <cstdint>

// Root of every counted image-library object.
//
// Objects start with a count of 0; whoever creates one takes the first reference at once
// (factories hand out objects with one reference the caller owns). The count is atomic
// because tiles, containers, layers and loaders are shared between the interface thread
// and the decode threads; nothing else here is locked.
class vx_refcount
{
public:
    vx_refcount() = default;
    vx_refcount(const vx_refcount&) = delete;
    vx_refcount& operator=(const vx_refcount&) = delete;
    virtual ~vx_refcount() = default;

    virtual int32_t addRef() { return count.fetch_add(1, std::memory_order_relaxed) + 1; }

    // Drops one reference; the last one runs onFinalRelease, then destroys the object.
    virtual int32_t release()
    {
        const int32_t left = count.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
        {
            onFinalRelease();
            delete this;
        }
        return left;
    }

    // Hook for objects that must stop work (threads) before they are destroyed.
    virtual void onFinalRelease() {}

    int32_t useCount() const { return count.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> count {0};
};
