#pragma once

#include "core/vx_ptr.h"
#include "core/vx_refcount.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// JPEG 2000 decoder kinds. Only the platform codec (OpenJPEG on this system) can be in force;
// the other two are refused.
enum vx_j2k_decoder : int32_t
{
    VX_J2K_PLATFORM = 0,
    VX_J2K_JASPER = 1,
    VX_J2K_OPENJPEG = 2,
};

// The library-wide settings, as an interface.
class vx_global_base
{
public:
    virtual ~vx_global_base() = default;

    virtual int32_t getJ2KDecoder() const = 0;
    // VX_OK when the kind is now in force; VX_FAILED (and a message) for a kind not available.
    virtual int selectJ2KDecoder(int32_t kind) = 0;
    virtual int32_t getProcessorCount() const = 0;
    virtual void setSharedHandler(vx_ptr<vx_refcount> handler) = 0;
    // Leaves out untouched when no handler is installed.
    virtual void getSharedHandler(vx_ptr<vx_refcount>& out) const = 0;
};

// The single process-wide settings object, reached through vx_getGlobal. Safe to use from any
// thread: the decoder kind is atomic and the shared handler is guarded by its own mutex.
// The counted base comes first, so that release deletes the object through its own start.
class vx_global : public vx_refcount, public vx_global_base
{
public:
    int32_t getJ2KDecoder() const override { return j2kDecoder.load(); }
    int selectJ2KDecoder(int32_t kind) override;
    int32_t getProcessorCount() const override;
    void setSharedHandler(vx_ptr<vx_refcount> handler) override;
    void getSharedHandler(vx_ptr<vx_refcount>& out) const override;

private:
    std::atomic<int32_t> j2kDecoder {VX_J2K_PLATFORM};
    mutable std::mutex handlerLock;
    vx_ptr<vx_refcount> sharedHandler; // guarded by handlerLock
};

// Stores a reference to the process-wide instance in out, creating it on the first call (safe
// when two threads make the first call at once). The process keeps its own reference until exit.
void vx_getGlobal(vx_ptr<vx_global>& out);
