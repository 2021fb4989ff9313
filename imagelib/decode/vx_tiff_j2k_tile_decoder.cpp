/*
 * Decodes one JPEG 2000 codestream tile into an image container. With level geometry, decode first
 * makes a red-green-blue tile container cropped to the visible area. It then passes the codestream
 * to decodeJ2KCodestream with size limits and a header callback. describe vets the main header,
 * picks the pixel format and fills layout. A non-red-green-blue format makes decode re-create and
 * re-crop the container. writePixels checks that the planes cover the container's area and narrows
 * the 32-bit samples into its rows: gray directly, three components by interleaving, and 4:2:2
 * through a YCbCr conversion.
 */
#include "decode/vx_tiff_j2k_tile_decoder.h"

#include "core/pixels/channel_ops.h"
#include "core/pixels/ycbcr.h"
#include "core/vx_global.h"
#include "core/vx_image_container.h"
#include "decode/j2k_codestream.h"

#include <cstdio>
#include <new>
#include <span>
#include <vector>

namespace
{
// Without a tile size: the codec holds 4 bytes per sample before we convert, so 2^26 pixels
// already cost about a gigabyte.
constexpr int64_t maxPixels = int64_t {1} << 26;

// What the main header promises, checked before the codec allocates samples.
struct Layout
{
    int32_t format = PF_NONE;
    ImageSize image;
    bool ycbcr422 = false;
};

// A failed crop is only logged; callers compare the container's size afterwards where it matters.
void cropOrReport(imageContainer& container, ImageSize visible)
{
    if (visible.width == container.getWidth() && visible.height == container.getHeight())
        return;
    if (!container.crop(visible.width, visible.height))
        std::fputs("Crop failed in tiff tile decoder\n", stderr);
}

bool fullResolution(const opj_image_comp_t& component)
{
    return component.dx == 1 && component.dy == 1;
}

// target: the area that will be written (the visible tile, or the image when the tile size is
// unknown); limit: the tile size, or none.
bool describe(const opj_image_t& header, const ImageSize* target, const ImageSize* limit,
              Layout& out)
{
    const OPJ_UINT32 count = header.numcomps;
    if ((count != 1 && count != 3) || header.x1 <= header.x0 || header.y1 <= header.y0)
        return false;
    // Widths are computed in int64_t from the unsigned bounds and checked against maxPixels before
    // narrowing. Example: 9000 x 8000 is 7.2 x 10^7 pixels, above 2^26 (67,108,864), and is
    // refused.
    const int64_t width = int64_t {header.x1} - header.x0;
    const int64_t height = int64_t {header.y1} - header.y0;
    if (width * height > maxPixels)
        return false;
    out.image = {static_cast<int32_t>(width), static_cast<int32_t>(height)};
    // The image may not exceed the tile but must reach the area to be written. Example: a 512 x
    // 512 tile cropped to 300 x 200 accepts any image from 300 x 200 up to 512 x 512.
    if (limit && (out.image.width > limit->width || out.image.height > limit->height))
        return false;
    if (target && (out.image.width < target->width || out.image.height < target->height))
        return false;

    const opj_image_comp_t* c = header.comps;
    if (!fullResolution(c[0]))
        return false;
    // Precision 16 selects the 16-bit formats; any other precision takes the 8-bit ones.
    const bool wide = c[0].prec == 16;
    if (count == 1)
    {
        out.format = wide ? PF_GRAY16 : PF_GRAY;
        return true;
    }
    // 4:2:2 here means components 2 and 3 are halved horizontally only (dx 2, dy 1).
    out.ycbcr422 = c[1].dx == 2 && c[1].dy == 1 && c[2].dx == 2 && c[2].dy == 1;
    // Other subsamplings would interleave planes of different sizes; 16-bit YCbCr has no
    // conversion here and nothing writes it.
    if (!out.ycbcr422 && !(fullResolution(c[1]) && fullResolution(c[2])))
        return false;
    if (out.ycbcr422 && wide)
        return false;
    out.format = wide ? PF_RGB48 : PF_RGB;
    return true;
}

// The decoded planes must hold what will be read from them.
bool planesCover(const opj_image_t& image, const Layout& layout, ImageSize area)
{
    for (OPJ_UINT32 i = 0; i < image.numcomps; ++i)
    {
        const opj_image_comp_t& component = image.comps[i];
        const bool chroma = layout.ycbcr422 && i > 0;
        // Example: a 301-pixel-wide area needs (301 + 1) / 2 = 151 chroma samples per row, because
        // the last, odd luma pixel still has a chroma sample of its own.
        const int64_t need = chroma ? (int64_t {area.width} + 1) / 2 : area.width;
        if (!component.data || component.w < need || component.h < uint64_t(area.height))
            return false;
    }
    return true;
}

std::ptrdiff_t strideOf(const opj_image_comp_t& component)
{
    // Each component row holds w samples of 32-bit integers, so the byte stride is w * 4, however
    // narrow the area read.
    return static_cast<std::ptrdiff_t>(component.w) * static_cast<std::ptrdiff_t>(sizeof(int32_t));
}

// A temporary 8- or 16-bit plane with a view onto it; allocate turns a failed vector growth into
// false instead of an exception.
template <class T> struct Plane
{
    std::vector<T> samples;
    vx::px::ImageRef<T> image;

    bool allocate(int width, int height)
    {
        try
        {
            samples.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        // Rows are packed: the stride is exactly width * sizeof(T) bytes.
        image = {samples.data(), static_cast<std::ptrdiff_t>(width * sizeof(T)), width, height};
        return true;
    }
    vx::px::ImageRef<const T> view() const { return vx::px::asConst(image); }
};

// Only dst.width samples of each source row are converted, so a component wider than the area is
// read up to the container's width.
void convertPlane(const opj_image_comp_t& component, vx::px::Image8 dst)
{
    vx::px::convert32sTo8(component.data, strideOf(component), dst, dst.width);
}

void convertPlane(const opj_image_comp_t& component, vx::px::Image16 dst)
{
    vx::px::convert32sTo16(component.data, strideOf(component), dst, dst.width);
}

template <class T>
bool interleaveRgb(const opj_image_t& image, vx::px::ImageRef<T> dst, ImageSize area)
{
    // Each component is first narrowed into its own plane of the area's size; only then are the
    // three planes packed into the destination's pixels.
    Plane<T> planes[3];
    vx::px::ImageRef<const T> views[3];
    for (int i = 0; i < 3; ++i)
    {
        if (!planes[i].allocate(area.width, area.height))
            return false;
        convertPlane(image.comps[i], planes[i].image);
        views[i] = planes[i].view();
    }
    if constexpr (sizeof(T) == 1)
        vx::px::planarToPacked8(views, dst);
    else
        vx::px::planarToPacked16(views, dst);
    return true;
}

// The chroma planes keep their full width, so the upsampling of the last visible samples of
// a cropped tile uses their real right neighbours.
bool ycbcr422(const opj_image_t& image, vx::px::Image8 dst, ImageSize area)
{
    // Both chroma planes are converted at the narrower of the two widths, so neither is read past
    // its own rows.
    const int chromaWidth = static_cast<int>(std::min(image.comps[1].w, image.comps[2].w));
    Plane<uint8_t> y, cb, cr;
    if (!y.allocate(area.width, area.height) || !cb.allocate(chromaWidth, area.height) ||
        !cr.allocate(chromaWidth, area.height))
        return false;
    convertPlane(image.comps[0], y.image);
    convertPlane(image.comps[1], cb.image);
    convertPlane(image.comps[2], cr.image);
    vx::px::ycbcr422ToRgb(y.view(), cb.view(), cr.view(), dst);
    return true;
}

bool writePixels(const opj_image_t& image, const Layout& layout, imageContainer& container)
{
    // The area is the container's visible size, smaller than the decoded image when the tile was
    // cropped.
    const ImageSize area {container.getWidth(), container.getHeight()};
    if (area.width <= 0 || area.height <= 0 || !planesCover(image, layout, area))
        return false;
    ContainerLock lock(&container);
    if (!lock.data())
        return false;
    // Both views come from the one lock; the format decides which one is written.
    const vx::px::Image8 rgb8 = lock.image8();
    const vx::px::Image16 rgb16 = lock.image16();
    switch (layout.format)
    {
    case PF_GRAY:
        convertPlane(image.comps[0], rgb8);
        return true;
    case PF_GRAY16:
        convertPlane(image.comps[0], rgb16);
        return true;
    case PF_RGB48:
        return interleaveRgb(image, rgb16, area);
    // 8-bit red-green-blue, whether the codestream held it as three full planes or as 4:2:2.
    default:
        return layout.ycbcr422 ? ycbcr422(image, rgb8, area) : interleaveRgb(image, rgb8, area);
    }
}
} // namespace

bool vx_TIFFJ2KTileDecoder::decode(TilePosition position, int32_t level, const uint8_t* bytes,
                                   int32_t length, imageContainer* container)
{
    if (!bytes)
    {
        std::fputs("Bad tile data to J2K decoder\n", stderr);
        return false;
    }
    if (length <= 0)
    {
        std::fputs("Data length 0 to J2K decoder\n", stderr);
        return false;
    }
    if (!container)
        return false;

    ImageSize visible;
    // known is true only when the geometry has a tile size and the level is in its lists.
    const bool known = geometry.visibleSize(position, level, visible);
    const ImageSize tile {geometry.tileWidth, geometry.tileHeight};
    if (known)
    {
        // The container starts as a red-green-blue tile, so the crop and target exist before the
        // codestream is read. A different format found later replaces it.
        if (!container->create(PF_RGB, tile.width, tile.height, false))
            return false;
        cropOrReport(*container, visible);
    }
    // Any decoder kind but the platform codec fails here, after the container was already sized.
    if (kind != VX_J2K_PLATFORM)
        return false;

    // The area written is the container's visible size after the crop (a failed crop leaves
    // it larger); the codestream must cover it.
    const ImageSize target {container->getWidth(), container->getHeight()};
    Layout layout;
    J2KLimits limits;
    limits.maxPixels = maxPixels;
    limits.maxComponents = 4; // four are refused after the header, as the other counts
    if (known)
    {
        limits.maxWidth = static_cast<uint32_t>(tile.width);
        limits.maxHeight = static_cast<uint32_t>(tile.height);
    }
    // The callback runs on the main header, and its false ends the decode. It also fills layout,
    // which everything below reads.
    const J2KImage image = decodeJ2KCodestream(
        std::span<const uint8_t>(bytes, static_cast<size_t>(length)), limits,
        [&](const opj_image_t& header)
        { return describe(header, known ? &target : nullptr, known ? &tile : nullptr, layout); });
    if (!image)
        return false;

    // With geometry, the red-green-blue container from above is kept as it is. Without it, the
    // container is created at the image's whole size and left uncropped.
    if (known)
    {
        // Only other formats need the container rebuilt and cropped again. The new crop must give
        // exactly the area describe checked the image against.
        if (layout.format != PF_RGB)
        {
            if (!container->create(layout.format, tile.width, tile.height, false))
                return false;
            cropOrReport(*container, visible);
            if (container->getWidth() != target.width || container->getHeight() != target.height)
                return false;
        }
    }
    else if (!container->create(layout.format, layout.image.width, layout.image.height, false))
    {
        return false;
    }
    return writePixels(*image, layout, *container);
}

vx_ptr<vx_TIFFJ2KTileDecoder> vx_createTIFFJ2KTileDecoder(TileGeometry geometry)
{
    vx_ptr<vx_global> settings;
    vx_getGlobal(settings);
    // Without global settings, the platform codec is used.
    const int32_t kind = settings ? settings->getJ2KDecoder() : VX_J2K_PLATFORM;
    // With nothrow, a failed allocation gives a null decoder pointer instead of an exception.
    auto* decoder = new (std::nothrow) vx_TIFFJ2KTileDecoder(kind, std::move(geometry));
    return vx_ptr<vx_TIFFJ2KTileDecoder>(decoder);
}
