// corvane-slide info FILE: what the loader reports about the file, as one JSON object.

#include "cli_support.h"
#include "core/vx_image_container.h"
#include "json_writer.h"
#include "loaders/slide_open.h"

#include <cstdio>

namespace
{
struct AssociatedName
{
    const char* name;
    int32_t level;
};

// Each associated picture's JSON key and the level code that hasTile and loadTile take for it; the
// array order is the key order in the output.
constexpr AssociatedName associatedNames[] = {
    {"thumbnail", ASSOCIATED_THUMBNAIL},
    {"label", ASSOCIATED_LABEL},
    {"macro", ASSOCIATED_MACRO},
};

// The tile size is read once per image and repeated in every level entry, while columns and rows
// come from each level's own grid. There is one entry per size returned by getLevelSizes.
void writeLevels(JsonWriter& json, vx_tileloader_base& loader, int32_t image)
{
    const ImageSize tile = loader.getTileSize(image);
    const auto sizes = loader.getLevelSizes(image);
    json.key("levels").beginArray();
    for (size_t level = 0; level < sizes.size(); ++level)
    {
        const ImageSize grid = loader.getTileGrid(static_cast<int32_t>(level), image);
        json.beginObject()
            .key("width")
            .value(sizes[level].width)
            .key("height")
            .value(sizes[level].height)
            .key("tile_width")
            .value(tile.width)
            .key("tile_height")
            .value(tile.height)
            .key("columns")
            .value(grid.width)
            .key("rows")
            .value(grid.height)
            .endObject();
    }
    json.endArray();
}

// The loader interface has no size query for associated pictures: each one present is
// decoded and measured. One that is present but cannot be decoded is null.
void writeAssociated(JsonWriter& json, vx_tileloader_base& loader, int32_t image)
{
    json.key("associated").beginObject();
    for (const auto& associated : associatedNames)
    {
        // A picture that is absent gets no key at all, unlike one that is present but fails to
        // decode.
        if (!loader.hasTile(0, 0, associated.level, image))
            continue;
        json.key(associated.name);
        const auto picture = vx_createImageContainer();
        if (picture && loader.loadTile(0, 0, associated.level, image, picture.get(), PF_RGB))
            json.numbers({double(picture->getWidth()), double(picture->getHeight())});
        else
            json.null();
    }
    json.endObject();
}

void writeImage(JsonWriter& json, vx_tileloader_base& loader, int32_t image)
{
    const Resolution resolution = loader.getResolution();
    json.beginObject();
    writeLevels(json, loader, image);
    json.key("pixel_format").value(loader.getPixelFormat(0, image));
    json.key("compression").value(loader.getCompression(image));
    json.key("subsampling").value(loader.getSubsampling(image));
    json.key("magnification").value(loader.getMagnification(image));
    json.key("mpp");
    // mpp is 25400 divided by the horizontal resolution, so 101600 gives 0.25; a zero or negative
    // resolution gives null instead of a division.
    if (resolution.x > 0)
        json.value(25400.0 / resolution.x);
    else
        json.null();
    json.key("resolution").numbers({resolution.x, resolution.y});
    json.key("description").value(loader.getDescription());
    writeAssociated(json, loader, image);
    json.key("file_size").value(loader.getFileSize());
    json.endObject();
}
} // namespace

int runInfo(const CommandLine& line, Diagnostics& diagnostics)
{
    if (line.positional.size() != 1)
        return diagnostics.usage(commandNamed("info").usage);
    const std::string& path = line.positional[0];
    const SlideOpenResult opened = openSlideFile(path);
    // The stream is registered before the loader check, so both fail and main's check after the
    // command see a stop reason.
    diagnostics.watch(opened.stream);
    if (!opened.loader)
        return diagnostics.fail(path, opened.reason);
    vx_tileloader_base& loader = *opened.loader;

    JsonWriter json;
    json.beginObject();
    json.key("file").value(path);
    json.key("loader").value(opened.loaderName);
    json.key("format_kind").value(loader.getFormatKind());
    json.key("file_size").value(loader.getFileSize());
    json.key("images").beginArray();
    // Each image index from 0 to getImageCount() - 1 becomes one object in the images array.
    for (int32_t image = 0; image < loader.getImageCount(); ++image)
        writeImage(json, loader, image);
    json.endArray();
    json.endObject();
    const std::string& text = json.text();
    // A short write or a failed flush is reported through fail, giving exitFailure instead of 0.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return diagnostics.fail(path, "cannot write to standard output");
    return 0;
}
