/*
 * Loads libcurl at run time with dlopen and resolves the functions the HTTP code calls into one
 * CurlLibrary table. The first call to vx_curlLibrary runs load once. Its result, success or a
 * failure with a reason, is kept for the life of the process and returned to every later caller.
 * On success a share handle is set up so connections share DNS answers and TLS sessions, guarded
 * by one mutex per shared data kind.
 */
#include "net/curl_library.h"

#include <dlfcn.h>
#include <mutex>

namespace
{
// One lock per kind of shared data, as libcurl asks of a share handle used by many threads.
std::mutex shareLocks[CURL_LOCK_DATA_LAST];

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void*)
{
    // The access mode is ignored: shared and exclusive requests both take the same exclusive lock
    // for that data kind.
    shareLocks[data].lock();
}

void unlockShare(CURL*, curl_lock_data data, void*)
{
    shareLocks[data].unlock();
}

template <class Function> bool find(void* library, const char* name, Function& out)
{
    // dlsym gives null for a symbol the library lacks, which becomes false here.
    out = reinterpret_cast<Function>(dlsym(library, name));
    return out != nullptr;
}

struct Loaded
{
    CurlLibrary api;
    bool ok = false;
    std::string reason;
};

// Kept to the end of the process, as libcurl's own global state is.
Loaded load()
{
    Loaded loaded;
    // RTLD_NOW resolves every symbol at load, so a broken library fails here rather than at a
    // later call; RTLD_LOCAL keeps libcurl's symbols out of the global namespace.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library)
    {
        loaded.reason = "libcurl cannot be loaded (" + std::string(dlerror()) + ")";
        return loaded;
    }
    CURLcode (*globalInit)(long) = nullptr;
    CURLSH* (*shareInit)() = nullptr;
    CURLSHcode (*shareSetopt)(CURLSH*, CURLSHoption, ...) = nullptr;
    CurlLibrary& api = loaded.api;
    // The && chain stops at the first missing symbol, and every miss reports the same reason.
    const bool found = find(library, "curl_global_init", globalInit) &&
                       find(library, "curl_share_init", shareInit) &&
                       find(library, "curl_share_setopt", shareSetopt) &&
                       find(library, "curl_easy_init", api.easyInit) &&
                       find(library, "curl_easy_setopt", api.easySetopt) &&
                       find(library, "curl_easy_getinfo", api.easyGetinfo) &&
                       find(library, "curl_easy_cleanup", api.easyCleanup) &&
                       find(library, "curl_easy_strerror", api.easyStrerror) &&
                       find(library, "curl_multi_init", api.multiInit) &&
                       find(library, "curl_multi_add_handle", api.multiAddHandle) &&
                       find(library, "curl_multi_remove_handle", api.multiRemoveHandle) &&
                       find(library, "curl_multi_perform", api.multiPerform) &&
                       find(library, "curl_multi_poll", api.multiPoll) &&
                       find(library, "curl_multi_info_read", api.multiInfoRead) &&
                       find(library, "curl_multi_wakeup", api.multiWakeup) &&
                       find(library, "curl_multi_cleanup", api.multiCleanup);
    if (!found)
    {
        loaded.reason = "the installed libcurl is older than 7.85";
        return loaded;
    }
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
    {
        loaded.reason = "libcurl cannot be initialised";
        return loaded;
    }
    // If the share handle cannot be created, share stays null and loading still counts as a
    // success, only without shared DNS and TLS data.
    api.share = shareInit();
    if (api.share)
    {
        shareSetopt(api.share, CURLSHOPT_LOCKFUNC, lockShare);
        shareSetopt(api.share, CURLSHOPT_UNLOCKFUNC, unlockShare);
        shareSetopt(api.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        shareSetopt(api.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    loaded.ok = true;
    return loaded;
}
} // namespace

const CurlLibrary* vx_curlLibrary(std::string* reason)
{
    // A function-local static is initialised once even when first calls race, and a failure is
    // cached, so loading is never retried.
    static const Loaded loaded = load();
    // The reason is written only on failure; on success the caller's string is left untouched.
    if (!loaded.ok && reason)
        *reason = loaded.reason;
    return loaded.ok ? &loaded.api : nullptr;
}
