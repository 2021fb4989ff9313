// corvane-slide region: a rectangle of one layer of the display chain (stored or synthesised
// by merging), read blocking through the layers, as binary PNM.

#include "region_command.h"

#include "core/vx_image_container.h"
#include "core/vx_tile_layer.h"
#include "core/vx_tile_region.h"
#include "loaders/slide_open.h"
#include "pnm_writer.h"

#include <string>

namespace
{
// Keeps the output within what a PNM reader (and this machine) handles comfortably.
constexpr int64_t maxRegionPixels = int64_t {1} << 28;
} // namespace

// detach hands this object one reference to the created chain, and the destructor releases it. A
// null chain leaves layer null, which finest() then returns.
ScopedLayerChain::ScopedLayerChain(vx_tileloader_base& loader, int32_t image)
    : layer(vx_createTileChain(&loader, image).detach())
{
}

// The chain is shut down before the owned reference is dropped.
ScopedLayerChain::~ScopedLayerChain()
{
    if (layer)
    {
        layer->shutdown();
        layer->release();
    }
}

// Counts layers from the finest one, following getCoarser until it gives null; a null chain counts
// 0.
int32_t ScopedLayerChain::length() const
{
    int32_t count = 0;
    for (vx_ptr<vx_tile_layer> next(layer); next; next = next->getCoarser())
        ++count;
    return count;
}

int openImageChain(const std::string& path, int64_t image, Diagnostics& diagnostics,
                   OpenedChain& out)
{
    // OpenedChain members are destroyed in reverse order, so the chain goes before the loader it
    // was built over.
    out.opened = openSlideFile(path);
    diagnostics.watch(out.opened.stream);
    if (!out.opened.loader)
        return diagnostics.fail(path, out.opened.reason);
    vx_tileloader_base& loader = *out.opened.loader;
    // The shown callers limit image to 0..INT32_MAX with integerOption, so this cast keeps its
    // value.
    const auto i = static_cast<int32_t>(image);
    if (i >= loader.getImageCount())
        return diagnostics.fail(path, "no image " + std::to_string(image) + " (the file has " +
                                          std::to_string(loader.getImageCount()) + ")");
    // Only level 0's decode format is checked. PF_NONE means the tiles have no form this code can
    // decode.
    if (nativeTileFormat(loader, 0, i) == PF_NONE)
        return diagnostics.fail(path, "tiles of this image cannot be decoded (pixel format " +
                                          std::to_string(loader.getPixelFormat(0, i)) + ")");
    out.chain = std::make_unique<ScopedLayerChain>(loader, i);
    // A chain with no finest layer is reported as an image without a usable size.
    if (!out.chain->finest())
        return diagnostics.fail(path, "the image has no usable size");
    return 0;
}

int runRegion(const CommandLine& line, Diagnostics& diagnostics)
{
    const char* usage = commandNamed("region").usage;
    int64_t chainLevel = 0, x = 0, y = 0, width = 0, height = 0, image = 0;
    if (line.positional.size() != 1 || !line.has("--chain-level") || !line.has("--x") ||
        !line.has("--y") || !line.has("--width") || !line.has("--height") || !line.has("-o") ||
        !integerOption(line, "--chain-level", 0, 64, chainLevel) ||
        !integerOption(line, "--x", 0, INT32_MAX, x) ||
        !integerOption(line, "--y", 0, INT32_MAX, y) ||
        !integerOption(line, "--width", 1, INT32_MAX, width) ||
        !integerOption(line, "--height", 1, INT32_MAX, height) ||
        !integerOption(line, "--image", 0, INT32_MAX, image))
        return diagnostics.usage(usage);
    const std::string& path = line.positional[0];
    // Both factors are at most INT32_MAX, so the int64 product cannot overflow. For example, 20000
    // x 20000 = 400,000,000 is more than 2^28 = 268,435,456, so the region is refused before the
    // file is opened.
    if (width * height > maxRegionPixels)
        return diagnostics.fail(path, "region of " + std::to_string(width * height) +
                                          " pixels is too large (at most " +
                                          std::to_string(maxRegionPixels) + ")");
    OpenedChain source;
    if (const int status = openImageChain(path, image, diagnostics, source))
        return status;
    const ScopedLayerChain& chain = *source.chain;
    // The code treats a null result as a chain level past the end of the chain, and reports the
    // chain's length.
    const vx_ptr<vx_tile_layer> layer =
        vx_chainLayerAt(chain.finest(), static_cast<int32_t>(chainLevel));
    if (!layer)
        return diagnostics.fail(path, "no chain level " + std::to_string(chainLevel) +
                                          " (the chain has " + std::to_string(chain.length()) +
                                          ")");
    const ImageSize size = layer->getLevelSize();
    // Each value is at most INT32_MAX, so the int64 sums cannot overflow. The region must end
    // inside the level: x 900 with width 200 fails on a level 1000 wide.
    if (x + width > size.width || y + height > size.height)
        return diagnostics.fail(
            path, "region " + std::to_string(x) + "," + std::to_string(y) + " " +
                      std::to_string(width) + "x" + std::to_string(height) +
                      " is outside chain level " + std::to_string(chainLevel) + " (" +
                      std::to_string(size.width) + "x" + std::to_string(size.height) + ")");
    vx_ptr<imageContainer> region;
    // Every value was range-checked above, so the casts to int32_t keep them.
    if (!vx_readLayerRegion(layer.get(), static_cast<int32_t>(x), static_cast<int32_t>(y),
                            static_cast<int32_t>(width), static_cast<int32_t>(height), region))
        return diagnostics.fail(path, "cannot read the region");
    std::string reason;
    if (!writePnm(*region, line.options.at("-o"), reason))
        return diagnostics.fail(path, reason);
    return 0;
}
