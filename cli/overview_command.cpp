// corvane-slide overview: the navigator's overview picture for a box of B pixels, as the
// scale layer builds it from the display chain, as binary PNM.

#include "overview_command.h"

#include "core/vx_image_container.h"
#include "core/vx_tile_scalelayer.h"
#include "loaders/slide_open.h"
#include "pnm_writer.h"
#include "region_command.h"

#include <string>

namespace
{
// The overview's level is held whole while it is built.
constexpr int64_t maxBox = 4096;
} // namespace

int runOverview(const CommandLine& line, Diagnostics& diagnostics)
{
    const char* usage = commandNamed("overview").usage;
    int64_t box = 0, image = 0;
    if (line.positional.size() != 1 || !line.has("--size") || !line.has("-o") ||
        !integerOption(line, "--size", 1, maxBox, box) ||
        !integerOption(line, "--image", 0, INT32_MAX, image))
        return diagnostics.usage(usage);
    const std::string& path = line.positional[0];
    OpenedChain source;
    if (const int status = openImageChain(path, image, diagnostics, source))
        return status;
    const ScopedLayerChain& chain = *source.chain;
    vx_ptr<vx_tile_layer> navigator;
    vx_ptr<vx_tile_scalelayer> scale;
    // No pacing: the viewer spreads this over seconds to stay out of the view's way.
    if (!vx_buildNavigatorOverview(chain.finest(), static_cast<int32_t>(box), navigator, scale,
                                   std::chrono::milliseconds {0}))
        return diagnostics.fail(path, "cannot build the overview");
    scale->waitForPreview();
    vx_ptr<vx_zoom_tile_base> overview;
    vx_ptr<imageContainer> pixels;
    const bool made = scale->getTile({0, 0, scale->getLevel()}, overview, false) &&
                      overview->getContainer(pixels, -1) && pixels->isAllocated();
    navigator->shutdown();
    if (!made)
        return diagnostics.fail(path, "cannot build the overview: tiles failed to decode");
    std::string reason;
    if (!writePnm(*pixels, line.options.at("-o"), reason))
        return diagnostics.fail(path, reason);
    return 0;
}
