#pragma once

#include "core/vx_ptr.h"
#include "core/vx_tileloader_base.h"

#include <string>

// The result of opening a slide file: the loader that took it, or a one-line reason (no line
// feed) why none did.
struct SlideOpenResult
{
    vx_ptr<vx_tileloader_base> loader;
    std::string loaderName; // "pyramid" or "flat" when opened
    std::string reason;     // e.g. "not a TIFF file", "unsupported layout: Leica SCN"
};

// Opens the file read-only and tries the loaders in order, most specific first: the tiled
// pyramid loader, then the flat strip TIFF loader. Prints nothing. Safe from any thread.
SlideOpenResult openSlideFile(const std::string& path);
