#pragma once

// Shared by the pyramid loader tests: opening files, turning decoded containers into plain
// pictures, and placing real slides where reference tools may write beside them.

#include "core/vx_file_stream.h"
#include "core/vx_image_container.h"
#include "fixture_picture.h"
#include "loaders/pyramid_loader.h"
#include "paths.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace pyramid_test
{
using corvane::test::Picture;

inline vx_ptr<vx_tileloader_base> openPyramid(const std::filesystem::path& path,
                                              std::string* reason = nullptr)
{
    vx_ptr<vx_stream> stream;
    if (vx_openFileStream(path.c_str(), stream) != VX_OK)
        return nullptr;
    return vx_openPyramidLoader(stream, reason);
}

// A loader that has run open() whatever its result, to look at what it recognised.
inline vx_ptr<SVSTileLoader> probePyramid(const std::filesystem::path& path, bool& opened)
{
    vx_ptr<vx_stream> stream;
    opened = false;
    if (vx_openFileStream(path.c_str(), stream) != VX_OK)
        return nullptr;
    auto loader = vx_make<SVSTileLoader>(stream);
    opened = loader->open();
    return loader;
}

// The container's visible pixels as a picture (16-bit formats keep host-order samples).
inline Picture pictureOf(imageContainer& container)
{
    const int channels = formatChannels(container.getType());
    const int bits = formatBitsPerChannel(container.getType());
    Picture p(container.getWidth(), container.getHeight(), channels, bits);
    const ContainerLock pin(&container);
    for (int y = 0; y < p.height; ++y)
        std::memcpy(p.data.data() + size_t(y) * p.rowBytes(),
                    pin.data() + ptrdiff_t(y) * pin.stride(), p.rowBytes());
    return p;
}

inline std::optional<Picture> loadPicture(vx_tileloader_base& loader, int column, int row,
                                          int level, int format)
{
    auto container = vx_createImageContainer();
    if (!loader.loadTile(column, row, level, 0, container.get(), format))
        return std::nullopt;
    return pictureOf(*container);
}

// A symbolic link to a real slide in a scratch folder: reference tools write their output
// beside the file they read, and the shared folder is read-only.
inline std::filesystem::path linkInScratch(const std::filesystem::path& slide,
                                           const std::string& folder)
{
    const auto link = corvane::test::scratchDir(folder) / slide.filename();
    std::filesystem::create_symlink(slide, link);
    return link;
}

// The native decoded format of a fixture's pixels.
inline int formatOf(corvane::test::PixelKind kind)
{
    switch (kind)
    {
    case corvane::test::PixelKind::Gray8:
        return PF_GRAY;
    case corvane::test::PixelKind::Gray16:
        return PF_GRAY16;
    case corvane::test::PixelKind::Rgb16:
        return PF_RGB48;
    default:
        return PF_RGB;
    }
}
} // namespace pyramid_test
