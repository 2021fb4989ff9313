/*
 * Keeps the one process-wide HttpSettings behind settingsLock. Both accessors copy under the lock,
 * and the environment is read only once, on the first call of either.
 */
#include "net/http_settings.h"

#include <cstdlib>
#include <mutex>

namespace
{
std::mutex settingsLock;

HttpSettings& current()
{
    // Guarded by settingsLock.
    static HttpSettings settings = []
    {
        HttpSettings initial;
        if (const char* text = std::getenv("CORVANE_HTTP_TIMEOUT_MS"))
        {
            char* end = nullptr;
            const long long value = std::strtoll(text, &end, 10);
            // Only a whole positive number up to 3600000 (an hour) counts; "15000ms" is ignored
            // because end stops at the "m".
            if (end != text && *end == '\0' && value > 0 && value <= 3600000)
                initial.connectTimeout = initial.stallTimeout = std::chrono::milliseconds(value);
        }
        return initial;
    }();
    return settings;
}
} // namespace

HttpSettings vx_getHttpSettings()
{
    const std::lock_guard lock(settingsLock);
    return current();
}

void vx_setHttpSettings(const HttpSettings& settings)
{
    const std::lock_guard lock(settingsLock);
    current() = settings;
}
