// Merging a quad: assembling the four tiles into one picture of the group and halving it.

#include "core/vx_quad.h"
#include "core/vx_quad_reduce.h"
#include "core/vx_zoom_tile_ycbcr.h"

#include <algorithm>
#include <cstdio>

namespace
{
// The reduction every merge uses: cubic B-spline, smooth enough for repeated halving.
constexpr int32_t mergeMethod = 4;

constexpr const char* noPixelsMessage = "Cannot merge tile without pixels\n";
constexpr const char* noPlaneMessage = "generateYCbCrOutput:failed to get container\n";
constexpr const char* mixedFormatsMessage = "Tiles of differing formats\n";

void report(const char* message)
{
    std::fputs(message, stderr);
}

struct Group
{
    vx_zoom_tile_base* topLeft;
    vx_zoom_tile_base* topRight;
    vx_zoom_tile_base* bottomLeft;
    vx_zoom_tile_base* bottomRight;
};

Group groupOf(const vx_tileQuadBase& quad)
{
    return {quad.tileAt(vx_tileQuadBase::topLeft), quad.tileAt(vx_tileQuadBase::topRight),
            quad.tileAt(vx_tileQuadBase::bottomLeft), quad.tileAt(vx_tileQuadBase::bottomRight)};
}

// Where one plane of the group's tiles go: the top-right and bottom-right tiles start right
// of the top-left tile's visible width, the lower ones below its visible height.
struct Layout
{
    ImageSize visible;
    ImageSize buffer;
    int32_t splitX = 0;
    int32_t splitY = 0;
    // The tiles fill the visible area without gaps (the usual case: tiles of one row share a
    // height, tiles of one column a width).
    bool covered = false;
};

Layout layoutOf(const Group& g, int32_t plane)
{
    const auto visible = [plane](vx_zoom_tile_base* t)
    { return t ? t->getSize(plane) : ImageSize {}; };
    const auto full = [plane](vx_zoom_tile_base* t)
    { return t ? t->getFullSize(plane) : ImageSize {}; };
    const ImageSize tl = visible(g.topLeft);
    const ImageSize tr = visible(g.topRight);
    const ImageSize bl = visible(g.bottomLeft);
    const ImageSize br = visible(g.bottomRight);
    const ImageSize tlFull = full(g.topLeft);

    Layout layout;
    layout.splitX = tl.width;
    layout.splitY = tl.height;
    layout.visible = {tl.width + tr.width, tl.height + bl.height};
    // Twice a tile in each direction, so the result has a whole tile's buffer.
    layout.buffer.width = tlFull.width + (g.topRight ? full(g.topRight).width : tlFull.width);
    layout.buffer.height = tlFull.height + (g.bottomLeft ? full(g.bottomLeft).height
                                            : g.topRight ? full(g.topRight).height
                                                         : tlFull.height);
    // Room for every tile where it goes, whatever sizes the tiles came with.
    layout.buffer.width =
        std::max({layout.buffer.width, tl.width + std::max(tr.width, br.width), bl.width});
    layout.buffer.height =
        std::max({layout.buffer.height, tl.height + std::max(bl.height, br.height), tr.height});
    layout.covered =
        (!g.topRight || tr.height == tl.height) && (!g.bottomLeft || bl.width == tl.width) &&
        (!g.topRight || !g.bottomLeft || (g.bottomRight && br == ImageSize {tr.width, bl.height}));
    return layout;
}

ImageSize halved(ImageSize size)
{
    return {size.width / 2, size.height / 2};
}

// The tile's pixels of one plane in `format`; a container of another format is converted.
bool pixelsOf(vx_zoom_tile_base& tile, int32_t plane, int32_t format, const char* missing,
              vx_ptr<imageContainer>& out)
{
    const ImageSize visible = tile.getSize(plane);
    vx_ptr<imageContainer> pixels;
    if (visible.width <= 0 || visible.height <= 0 || !tile.getContainer(pixels, plane) ||
        !pixels->isAllocated())
    {
        report(missing);
        return false;
    }
    if (pixels->getType() == format)
    {
        out = std::move(pixels);
        return true;
    }
    vx_ptr<imageContainer> converted = vx_createImageContainer();
    if (!converted || !converted->createConverted(format, pixels.get()))
    {
        report(mixedFormatsMessage);
        return false;
    }
    out = std::move(converted);
    return true;
}

// One plane of the group as a container of `format`: the tiles copied to their places, the
// rest of the buffer filled with the group's edge pixels (so the reduction does not pull the
// cleared buffer into the last row and column), cropped to the group's visible size.
bool assemblePlane(const Group& g, int32_t plane, int32_t format, const char* missing,
                   vx_ptr<imageContainer>& out)
{
    const Layout layout = layoutOf(g, plane);
    vx_ptr<imageContainer> assembly = vx_createImageContainer();
    // Beyond the visible area the edges are replicated below, so only gaps inside it need the
    // clear.
    if (!assembly ||
        !(layout.covered
              ? assembly->createUncleared(format, layout.buffer.width, layout.buffer.height, false)
              : assembly->create(format, layout.buffer.width, layout.buffer.height, false)))
    {
        report("Unable to create image container\n");
        return false;
    }
    struct Placement
    {
        vx_zoom_tile_base* tile;
        int32_t x, y;
    };
    const Placement placements[] = {{g.topLeft, 0, 0},
                                    {g.topRight, layout.splitX, 0},
                                    {g.bottomLeft, 0, layout.splitY},
                                    {g.bottomRight, layout.splitX, layout.splitY}};
    for (const Placement& p : placements)
    {
        if (!p.tile)
            continue;
        vx_ptr<imageContainer> source;
        if (!pixelsOf(*p.tile, plane, format, missing, source))
            return false;
        if (!assembly->copyRegionFrom(source.get(), 0, 0, p.x, p.y, source->getWidth(),
                                      source->getHeight()))
        {
            report(mixedFormatsMessage);
            return false;
        }
    }
    {
        const ContainerLock pin(assembly.get());
        vx::quad::replicateEdges(
            {pin.data(), pin.stride(), layout.buffer.width, layout.buffer.height},
            assembly->bytesPerPixel(), layout.visible.width, layout.visible.height);
    }
    if (!(layout.visible == layout.buffer) &&
        !assembly->crop(layout.visible.width, layout.visible.height))
        return false;
    out = std::move(assembly);
    return true;
}

// Halves one plane of an assembled tile into a new container of `format` whose visible size is
// `visible`. The buffer is half the assembly's (at least `visible`, which the chroma rule can
// exceed by one for odd tile sizes; that margin repeats the last reduced pixels).
bool reduceAssembled(vx_zoom_tile_base& assembled, int32_t plane, int32_t format, ImageSize visible,
                     vx_ptr<imageContainer>& out)
{
    const ImageSize half = vx::quad::halfSize(assembled.getFullSize(plane));
    const ImageSize buffer {std::max(half.width, visible.width),
                            std::max(half.height, visible.height)};
    // The halving writes all of `half` and the edge replication the rest.
    vx_ptr<imageContainer> pixels = vx_createImageContainer();
    if (!pixels || !pixels->createUncleared(format, buffer.width, buffer.height, false))
    {
        report("Unable to create image container\n");
        return false;
    }
    {
        const ContainerLock pin(pixels.get());
        if (!pin.data() || !assembled.downsampleTo(pin.data(), pin.stride(), plane, mergeMethod))
            return false;
        if (!(buffer == half))
            vx::quad::replicateEdges({pin.data(), pin.stride(), buffer.width, buffer.height},
                                     pixels->bytesPerPixel(), half.width, half.height);
    }
    if (!(visible == buffer) && !pixels->crop(visible.width, visible.height))
        return false;
    out = std::move(pixels);
    return true;
}

TilePosition resultPosition(const vx_zoom_tile_base& topLeft)
{
    return {topLeft.getColumn() / 2, topLeft.getRow() / 2, std::max(0, topLeft.getLevel() - 1)};
}

// A merge needs the top-left tile and every quadrant the group is expected to have; a hole
// would be cached as pixels in the coarser layer.
bool mergeable(const vx_tileQuadBase& quad)
{
    if (!quad.hasTopLeft())
    {
        report("Can't create result without top-left tile\n");
        return false;
    }
    if ((quad.getPresent() & quad.getExpected()) != quad.getExpected())
    {
        report("Can't create result from incomplete quad\n");
        return false;
    }
    return true;
}
} // namespace

bool vx_tileQuadBase::generateMergedOutput(vx_ptr<vx_zoom_tile_base>& out, bool clearAfter)
{
    if (!topLeftTile)
    {
        report("Can't create result without top-left tile\n");
        return false;
    }
    if (topLeftTile->getType() == PF_YCBCR)
        return generateMergedOutputYCbCr(out, clearAfter);
    vx_ptr<vx_zoom_tile_base> tile;
    if (!topLeftTile->createEmpty(tile))
    {
        report("generateMergedOutput:failed to create zoom tile\n");
        return false;
    }
    const Group g = groupOf(*this);
    for (vx_zoom_tile_base* t : {g.topLeft, g.topRight, g.bottomLeft, g.bottomRight})
        if (t && t->getType() == PF_YCBCR)
        {
            report(mixedFormatsMessage);
            return false;
        }
    // The new tile's class decides the format, so pixels and class always agree.
    vx_ptr<imageContainer> pixels;
    if (!assemblePlane(g, -1, tile->getType(), noPixelsMessage, pixels))
        return false;
    setTilePosition(tile.get(), topLeftTile->getPosition());
    tile->setContainer(pixels);
    if (clearAfter)
        clear();
    out = std::move(tile);
    return true;
}

bool vx_tileQuadBase::generateMergedOutputYCbCr(vx_ptr<vx_zoom_tile_base>& out, bool clearAfter)
{
    if (!topLeftTile)
    {
        report("Can't create result without top-left tile\n");
        return false;
    }
    const Group g = groupOf(*this);
    const int32_t subsampling = topLeftTile->getSubsampling();
    for (vx_zoom_tile_base* t : {g.topLeft, g.topRight, g.bottomLeft, g.bottomRight})
        if (t && (t->getType() != PF_YCBCR || t->getSubsampling() != subsampling))
        {
            report(mixedFormatsMessage);
            return false;
        }
    vx_ptr<vx_zoom_tile_YCbCr> tile = vx_createZoomTileYCbCr();
    if (!tile)
    {
        report("generateMergedOutputYCbCr:failed to create zoom tile\n");
        return false;
    }
    tile->setSubsampling(subsampling);
    for (const int32_t plane : {PF_Y, PF_CB, PF_CR})
    {
        vx_ptr<imageContainer> pixels;
        if (!assemblePlane(g, plane, plane, noPlaneMessage, pixels))
            return false;
        tile->setContainer(pixels);
    }
    setTilePosition(tile.get(), topLeftTile->getPosition());
    if (clearAfter)
        clear();
    out = std::move(tile);
    return true;
}

bool generateResult(vx_tileQuadBase& quad, vx_ptr<vx_zoom_tile_base>& out, bool clearAfter)
{
    if (!mergeable(quad))
        return false;
    vx_zoom_tile_base& topLeft = *quad.tileAt(vx_tileQuadBase::topLeft);
    if (topLeft.getType() == PF_YCBCR)
        return generateYCbCrOutput(quad, out, clearAfter);

    vx_ptr<vx_zoom_tile_base> result;
    if (!topLeft.createEmpty(result))
    {
        report("generateMergedOutput:failed to create zoom tile\n");
        return false;
    }
    setTilePosition(result.get(), resultPosition(topLeft));
    const ImageSize visible = halved(layoutOf(groupOf(quad), -1).visible);
    if (visible.width == 0 || visible.height == 0)
    {
        result->setEmpty(true);
        out = std::move(result);
        return true;
    }
    vx_ptr<vx_zoom_tile_base> assembled;
    vx_ptr<imageContainer> pixels;
    if (!quad.generateMergedOutput(assembled, false) ||
        !reduceAssembled(*assembled, -1, result->getType(), visible, pixels))
        return false;
    result->setContainer(pixels);
    if (clearAfter)
        quad.clear();
    out = std::move(result);
    return true;
}

bool generateYCbCrOutput(vx_tileQuadBase& quad, vx_ptr<vx_zoom_tile_base>& out, bool clearAfter)
{
    if (!mergeable(quad))
        return false;
    const vx_zoom_tile_base& topLeft = *quad.tileAt(vx_tileQuadBase::topLeft);
    vx_ptr<vx_zoom_tile_YCbCr> result = vx_createZoomTileYCbCr();
    if (!result)
    {
        report("generateYCbCrOutput:failed to create zoom tile\n");
        return false;
    }
    const int32_t subsampling = topLeft.getSubsampling();
    result->setSubsampling(subsampling);
    setTilePosition(result.get(), resultPosition(topLeft));

    const ImageSize luma = halved(layoutOf(groupOf(quad), PF_Y).visible);
    if (luma.width > 0 && luma.height > 0)
    {
        vx_ptr<vx_zoom_tile_base> assembled;
        if (!quad.generateMergedOutputYCbCr(assembled, false))
            return false;
        // Chroma follows the result's luma, so the planes always fit together; halving the
        // group's chroma instead loses a sample whenever the luma width is 2 mod 4.
        const ImageSize chroma = chromaPlaneSize(luma, subsampling);
        vx_ptr<imageContainer> y, cb, cr;
        if (!reduceAssembled(*assembled, PF_Y, PF_Y, luma, y) ||
            !reduceAssembled(*assembled, PF_CB, PF_CB, chroma, cb) ||
            !reduceAssembled(*assembled, PF_CR, PF_CR, chroma, cr))
            return false;
        result->setContainer(y);
        result->setContainer(cb);
        result->setContainer(cr);
    }
    else
    {
        result->setEmpty(true);
    }
    if (clearAfter)
        quad.clear();
    out = std::move(result);
    return true;
}
