// corvane-slide tile: one decoded tile, at its real size, as binary PNM.

#include "cli_support.h"
#include "core/vx_image_container.h"
#include "loaders/slide_open.h"
#include "pnm_writer.h"

int runTile(const CommandLine& line, Diagnostics& diagnostics)
{
    const char* usage = commandNamed("tile").usage;
    // --level, --col and --row are required, so their -1 starting values never reach the checks
    // below.
    int64_t level = -1, column = -1, row = -1, image = 0;
    if (line.positional.size() != 1 || !line.has("--level") || !line.has("--col") ||
        !line.has("--row") || !line.has("-o") ||
        !integerOption(line, "--level", 0, INT32_MAX, level) ||
        !integerOption(line, "--col", 0, INT32_MAX, column) ||
        !integerOption(line, "--row", 0, INT32_MAX, row) ||
        !integerOption(line, "--image", 0, INT32_MAX, image))
        return diagnostics.usage(usage);
    const std::string& path = line.positional[0];
    // The tile is read straight from the loader, with no layer chain built.
    const SlideOpenResult opened = openSlideFile(path);
    diagnostics.watch(opened.stream);
    if (!opened.loader)
        return diagnostics.fail(path, opened.reason);
    vx_tileloader_base& loader = *opened.loader;

    const auto i = static_cast<int32_t>(image);
    const auto l = static_cast<int32_t>(level);
    if (i >= loader.getImageCount())
        return diagnostics.fail(path, "no image " + std::to_string(image) + " (the file has " +
                                          std::to_string(loader.getImageCount()) + ")");
    // level is non-negative, so the size_t comparison refuses any level at or past the count.
    const auto levels = loader.getLevelSizes(i).size();
    if (size_t(level) >= levels)
        return diagnostics.fail(path, "no level " + std::to_string(level) + " (the image has " +
                                          std::to_string(levels) + ")");
    // The grid counts tiles across and down this level; column and row must fall inside it.
    const ImageSize grid = loader.getTileGrid(l, i);
    if (column >= grid.width || row >= grid.height)
        return diagnostics.fail(
            path, "no tile at column " + std::to_string(column) + ", row " + std::to_string(row) +
                      " of level " + std::to_string(level) + " (grid " +
                      std::to_string(grid.width) + " x " + std::to_string(grid.height) + ")");
    // The decode format is chosen for this level. PF_NONE means this level's tiles cannot be
    // decoded.
    const int32_t format = nativeTileFormat(loader, l, i);
    if (format == PF_NONE)
        return diagnostics.fail(path, "tiles of this image cannot be decoded (pixel format " +
                                          std::to_string(loader.getPixelFormat(l, i)) + ")");
    const auto tile = vx_createImageContainer();
    // A decode counts only if loadTile succeeds, pixels are allocated and the type matches the
    // format asked for. writePnm therefore never gets a tile in another format.
    if (!tile ||
        !loader.loadTile(static_cast<int32_t>(column), static_cast<int32_t>(row), l, i, tile.get(),
                         format) ||
        !tile->isAllocated() || tile->getType() != format)
        return diagnostics.fail(path, "cannot decode tile " + std::to_string(column) + "," +
                                          std::to_string(row) + " of level " +
                                          std::to_string(level) + " (compression " +
                                          std::to_string(loader.getCompression(i)) + ")");
    std::string reason;
    if (!writePnm(*tile, line.options.at("-o"), reason))
        return diagnostics.fail(path, reason);
    return 0;
}
