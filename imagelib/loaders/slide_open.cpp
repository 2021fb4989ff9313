#include "loaders/slide_open.h"

#include "core/regular_file.h"
#include "core/vx_file_stream.h"
#include "loaders/flat_tiff_layout.h"
#include "loaders/flat_tiff_loader.h"
#include "loaders/pyramid_loader.h"
#include "loaders/pyramid_vendor_layout.h"
#include "net/http_url.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <optional>
#include <system_error>

namespace
{
struct Attempt
{
    vx_ptr<vx_tileloader_base> loader;
    std::string reason;
    bool stripImage = false; // the flat loader judged an untiled image
};

Attempt tryPyramid(vx_ptr<vx_stream> stream)
{
    Attempt attempt;
    attempt.loader = vx_openPyramidLoader(std::move(stream), &attempt.reason);
    return attempt;
}

Attempt tryFlat(vx_ptr<vx_stream> stream)
{
    Attempt attempt;
    auto* created = new (std::nothrow) TIFFVirtualTileLoader(std::move(stream));
    if (!created)
    {
        attempt.reason = "out of memory";
        return attempt;
    }
    const vx_ptr<TIFFVirtualTileLoader> loader(created);
    if (loader->open())
        attempt.loader = loader;
    else
    {
        attempt.reason = loader->openFailure();
        attempt.stripImage = loader->foundStripImage();
    }
    return attempt;
}

struct LoaderEntry
{
    const char* name;
    Attempt (*attempt)(vx_ptr<vx_stream>);
};

// Most specific first: a tiled pyramid, then a plain strip image.
constexpr LoaderEntry loaderOrder[] = {
    {"pyramid", tryPyramid},
    {"flat", tryFlat},
};

// The pyramid loader names a refused scanner layout by its kind number, "(kind N)".
std::optional<std::string> refusedLayout(const std::string& reason)
{
    const auto at = reason.find("(kind ");
    if (at == std::string::npos)
        return std::nullopt;
    const int32_t kind = static_cast<int32_t>(std::strtol(reason.c_str() + at + 6, nullptr, 10));
    if (!isRefusedFormatKind(kind))
        return std::nullopt;
    const char* name = refusedLayoutName(kind);
    return std::string("unsupported layout: ") + (name ? name : reason.c_str());
}

// The reason that tells the user most: for an untiled image what the flat loader found wrong
// with it, otherwise why the file is no pyramid.
std::string chooseReason(const Attempt& pyramid, const Attempt& flat)
{
    if (flat.stripImage)
        return flat.reason;
    return pyramid.reason.empty() ? flat.reason : pyramid.reason;
}
} // namespace

SlideOpenResult openSlideFile(const std::string& path)
{
    if (HttpUrl::isRemote(path))
        return openSlideURL(path);
    SlideOpenResult result;
    // A named pipe or a device would block or never end: refused before anything opens it.
    result.reason = whyNotRegularFile(path);
    if (!result.reason.empty())
        return result;
    vx_ptr<vx_stream> stream;
    errno = 0;
    if (vx_openFileStream(path.c_str(), stream) != VX_OK || !stream)
    {
        const int cause = errno;
        result.reason = cause ? "cannot open file: " + std::generic_category().message(cause)
                              : std::string("cannot open file");
        return result;
    }
    return openSlideStream(std::move(stream));
}

SlideOpenResult openSlideStream(vx_ptr<vx_stream> stream)
{
    SlideOpenResult result;
    Attempt attempts[std::size(loaderOrder)];
    for (size_t i = 0; i < std::size(loaderOrder); ++i)
    {
        attempts[i] = loaderOrder[i].attempt(stream);
        if (attempts[i].loader)
        {
            result.loader = std::move(attempts[i].loader);
            result.loaderName = loaderOrder[i].name;
            result.stream = stream;
            return result;
        }
        // Another maker's layout is refused as a whole: its first directory is no image to
        // show on its own.
        if (const auto layout = refusedLayout(attempts[i].reason))
        {
            result.reason = *layout;
            return result;
        }
    }
    result.reason = chooseReason(attempts[0], attempts[1]);
    if (result.reason.empty())
        result.reason = "not a slide this viewer reads";
    return result;
}
