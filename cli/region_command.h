#pragma once

#include "cli_support.h"

// corvane-slide region FILE --chain-level K --x X --y Y --width W --height H [--image I] -o OUT
int runRegion(const CommandLine& line, Diagnostics& diagnostics);

#include "loaders/slide_open.h"

#include <memory>
#include <string>

// The chain of tile layers over one image of an opened slide, shut down when it goes out of
// scope (the layers hold each other until then).
class vx_tile_layer;
class vx_tileloader_base;
class ScopedLayerChain
{
public:
    ScopedLayerChain(vx_tileloader_base& loader, int32_t image);
    ~ScopedLayerChain();
    ScopedLayerChain(const ScopedLayerChain&) = delete;
    ScopedLayerChain& operator=(const ScopedLayerChain&) = delete;

    vx_tile_layer* finest() const { return layer; }
    int32_t length() const;

private:
    vx_tile_layer* layer = nullptr; // one reference owned
};

// A slide opened for reading through its layer chain: the loader, then the chain over one image.
struct OpenedChain
{
    SlideOpenResult opened;
    std::unique_ptr<ScopedLayerChain> chain;
};

// Opens the file and builds the chain of image `image`; on failure reports one line and returns
// the exit status, else 0.
int openImageChain(const std::string& path, int64_t image, Diagnostics& diagnostics,
                   OpenedChain& out);
