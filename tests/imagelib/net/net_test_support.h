#pragma once

#include "net/http_settings.h"

// The HTTP settings of one test, restored when it ends.
class ScopedHttpSettings
{
public:
    explicit ScopedHttpSettings(const HttpSettings& settings) : saved(vx_getHttpSettings())
    {
        vx_setHttpSettings(settings);
    }
    ~ScopedHttpSettings() { vx_setHttpSettings(saved); }
    ScopedHttpSettings(const ScopedHttpSettings&) = delete;
    ScopedHttpSettings& operator=(const ScopedHttpSettings&) = delete;

private:
    HttpSettings saved;
};
