#pragma once

#include "core/vx_ptr.h"
#include "core/vx_stream.h"
#include "core/vx_tileloader_base.h"

#include <string>

// The result of opening a slide file: the loader that took it, or a one-line reason (no line
// feed) why none did.
struct SlideOpenResult
{
    vx_ptr<vx_tileloader_base> loader;
    vx_ptr<vx_stream> stream; // what the loader reads, for its state (a server's file may change)
    std::string loaderName;   // "pyramid" or "flat" when opened
    std::string reason;       // e.g. "not a TIFF file", "unsupported layout: Leica SCN"
};

// Opens the file read-only and tries the loaders in order, most specific first: the tiled
// pyramid loader, then the flat strip TIFF loader. An http or https URL is read from the server
// (openSlideURL). Prints nothing. Safe from any thread.
SlideOpenResult openSlideFile(const std::string& path);

// The loaders of openSlideFile, tried on a stream already open.
SlideOpenResult openSlideStream(vx_ptr<vx_stream> stream);

// A slide on a web server, read with range requests (vx_openHttpStream). The reason of a
// failure is the server's or the connection's when reading failed on the way.
SlideOpenResult openSlideURL(const std::string& url);

class vx_http_stream;
// The same on a stream created but not yet opened (vx_createHttpStream), which its owner may
// cancel from another thread to end the opening at once.
SlideOpenResult openSlideOnServer(const vx_ptr<vx_http_stream>& stream);
