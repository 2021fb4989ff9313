#include "core/vx_global.h"

#include "core/vx_result.h"

#include <cstdio>
#include <thread>
#include <utility>

int vx_global::selectJ2KDecoder(int32_t kind)
{
    switch (kind)
    {
    case VX_J2K_PLATFORM:
        j2kDecoder.store(VX_J2K_PLATFORM);
        return VX_OK;
    case VX_J2K_JASPER:
        std::fputs("JASPER JPEG2000 decoder not available\n", stderr);
        return VX_FAILED;
    case VX_J2K_OPENJPEG:
        std::fputs("OpenJPEG JPEG2000 decoder not available\n", stderr);
        return VX_FAILED;
    default:
        std::fputs("Unsupported J2K decoder\n", stderr);
        return VX_FAILED;
    }
}

// hardware_concurrency may answer 0 when it cannot tell; callers divide work by this.
int32_t vx_global::getProcessorCount() const
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int32_t>(n);
}

// The old handler is released outside the lock: its last release may run code of its own.
void vx_global::setSharedHandler(vx_ptr<vx_refcount> handler)
{
    {
        std::lock_guard lock(handlerLock);
        std::swap(sharedHandler, handler);
    }
}

void vx_global::getSharedHandler(vx_ptr<vx_refcount>& out) const
{
    std::lock_guard lock(handlerLock);
    if (sharedHandler)
        out = sharedHandler;
}

void vx_getGlobal(vx_ptr<vx_global>& out)
{
    static const vx_ptr<vx_global> instance = vx_make<vx_global>();
    out = instance;
}
