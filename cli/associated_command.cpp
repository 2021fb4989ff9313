// corvane-slide associated: the thumbnail, label or macro picture as binary PNM.

#include "cli_support.h"
#include "core/vx_image_container.h"
#include "loaders/slide_open.h"
#include "pnm_writer.h"

// Writes the chosen associated picture of the slide to the -o file; returns 0 on success, else the
// value diagnostics gives for the usage error or failure.
int runAssociated(const CommandLine& line, Diagnostics& diagnostics)
{
    const char* usage = commandNamed("associated").usage;
    // Exactly two positional words are needed: the slide path, then which picture.
    if (line.positional.size() != 2 || !line.has("-o"))
        return diagnostics.usage(usage);
    const std::string& which = line.positional[1];
    int32_t level = 0;
    // Each associated picture is read as a special level at tile 0,0, so the word only picks that
    // level number.
    if (which == "thumbnail")
        level = ASSOCIATED_THUMBNAIL;
    else if (which == "label")
        level = ASSOCIATED_LABEL;
    else if (which == "macro")
        level = ASSOCIATED_MACRO;
    else
        return diagnostics.usage(usage);
    const std::string& path = line.positional[0];
    const SlideOpenResult opened = openSlideFile(path);
    diagnostics.watch(opened.stream);
    if (!opened.loader)
        return diagnostics.fail(path, opened.reason);
    vx_tileloader_base& loader = *opened.loader;
    // Checking first reports a missing picture apart from one that fails to decode.
    if (!loader.hasTile(0, 0, level, 0))
        return diagnostics.fail(path, "the file has no " + which + " picture");
    const auto picture = vx_createImageContainer();
    // Even after a successful load, only an allocated RGB picture reaches writePnm.
    if (!picture || !loader.loadTile(0, 0, level, 0, picture.get(), PF_RGB) ||
        !picture->isAllocated() || picture->getType() != PF_RGB)
        return diagnostics.fail(path, "cannot decode the " + which + " picture");
    std::string reason;
    // On failure writePnm fills reason, which is reported against the slide path.
    if (!writePnm(*picture, line.options.at("-o"), reason))
        return diagnostics.fail(path, reason);
    return 0;
}
