/*
 * Implements the tile that holds its pixels in one image container, plus an optional border
 * container; the grayscale subclasses differ only in which factory createEmpty calls. Size queries
 * read the container, and crop and pad pass the work to the base's cropPlane and padPlane, but do
 * nothing once the tile is marked saved. clone and split first build an empty tile of the same
 * class through createEmpty, then copy placement and pixels into it. fillBorderFrom copies strips
 * of a direct neighbour's pixels into the border container's margins and records each edge in
 * borderMask, so each edge is filled at most once until setBorderContainer resets the mask.
 */
#include "core/vx_zoom_tile.h"

#include "core/vx_quad_reduce.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace
{
// A copy of an allocated container (visible area, full buffer); null for none.
bool cloneContainer(const vx_ptr<imageContainer>& source, vx_ptr<imageContainer>& out)
{
    // A missing or unallocated source counts as success and leaves out as it was, so a clone
    // simply has no container there instead of failing.
    if (!source || !source->isAllocated())
        return true;
    vx_ptr<imageContainer> copy = vx_createImageContainer();
    if (!copy || !copy->clone(source.get(), false))
        return false;
    out = std::move(copy);
    return true;
}
} // namespace

vx_zoom_tile::vx_zoom_tile(int32_t format) : pixelFormat(format) {}

ImageSize vx_zoom_tile::getSize(int32_t) const
{
    if (!container)
        return {};
    return {container->getWidth(), container->getHeight()};
}

ImageSize vx_zoom_tile::getFullSize(int32_t) const
{
    if (!container)
        return {};
    return container->getFullSize();
}

bool vx_zoom_tile::getContainer(vx_ptr<imageContainer>& out, int32_t)
{
    // The container is created on first request so a caller can fill it; the plane argument is
    // ignored because a plain tile has only one container.
    if (!container)
        container = vx_createImageContainer();
    if (!container)
        return false;
    out = container;
    return true;
}

void vx_zoom_tile::setContainer(const vx_ptr<imageContainer>& newContainer)
{
    container = newContainer;
}

void vx_zoom_tile::crop(bool cropWidth, bool cropHeight, ImageSize size)
{
    if (!container || (!cropWidth && !cropHeight))
        return;
    // Once the tile is marked saved, its container is left as it is; crop only logs this, while
    // pad skips the same way but reports success.
    if (isSaved())
    {
        std::fputs("Trying to crop tile that is already saved!\n", stderr);
        return;
    }
    cropPlane(container.get(), cropWidth, cropHeight, size);
}

bool vx_zoom_tile::pad(ImageSize size, bool keepVisibleSize)
{
    if (!container)
    {
        std::fputs("Trying to pad empty tile!\n", stderr);
        return false;
    }
    if (isSaved())
        return true;
    vx_ptr<imageContainer> padded;
    // 255 fills every sample of the added area; padPlane hands back the same container when the
    // size already matches.
    if (!padPlane(container, size, keepVisibleSize, 255, padded))
        return false;
    container = std::move(padded);
    return true;
}

bool vx_zoom_tile::createEmpty(vx_ptr<vx_zoom_tile_base>& out) const
{
    // Only a 48-bit tile gets a 48-bit sibling, and every other format of this class gets a PF_RGB
    // tile, which is why the grayscale subclasses override this.
    vx_ptr<vx_zoom_tile> tile =
        pixelFormat == PF_RGB48 ? vx_createZoomTile48() : vx_createZoomTile();
    if (!tile)
        return false;
    out = std::move(tile);
    return true;
}

bool vx_zoom_tile::clone(vx_ptr<vx_zoom_tile_base>& out) const
{
    vx_ptr<vx_zoom_tile_base> fresh;
    if (!createEmpty(fresh))
        return false;
    // The cast relies on createEmpty returning a vx_zoom_tile or a subclass of it, which every
    // override in this file does.
    auto& copy = static_cast<vx_zoom_tile&>(*fresh);
    // Placement is copied before the pixels; if either container clone then fails, the partly
    // filled copy is dropped and out stays unchanged.
    copyPlacementTo(copy);
    if (!cloneContainer(container, copy.container) ||
        !cloneContainer(borderContainer, copy.borderContainer))
        return false;
    out = std::move(fresh);
    return true;
}

bool vx_zoom_tile::split(vx_ptr<vx_zoom_tile_base>& out, int32_t parts, int32_t offset) const
{
    if (!container)
        return false;
    SplitPiece piece;
    // Example: parts 4 and offset 100 on a 256 × 256 tile give x = y = 100, a size of 156 × 156
    // and a step of one column and one row, so the piece takes the diagonal neighbour's grid
    // position.
    if (!splitPiece(parts, offset, getSize(-1), piece))
        return false;
    vx_ptr<imageContainer> pixels;
    if (!container->createCroppedContainer(piece.x, piece.y, piece.width, piece.height, pixels))
        return false;
    // createEmpty keeps the tile's class, so a grayscale tile splits into grayscale tiles.
    vx_ptr<vx_zoom_tile_base> tile;
    if (!createEmpty(tile))
        return false;
    // The piece keeps this tile's level; setTilePosition recomputes its quadrant from the shifted
    // column and row.
    setTilePosition(tile.get(),
                    {getColumn() + piece.columnStep, getRow() + piece.rowStep, getLevel()});
    tile->setContainer(pixels);
    out = std::move(tile);
    return true;
}

bool vx_zoom_tile::downsampleTo(uint8_t* destination, int32_t destinationStride, int32_t,
                                int32_t method)
{
    if (!container)
    {
        std::fputs("container is NULL\n", stderr);
        return false;
    }
    if (!container->isAllocated())
    {
        std::fputs("container is not allocated\n", stderr);
        return false;
    }
    // The container's own format decides the sample layout: a tile may carry a container of
    // another format than its class names, and reading it as that class would overrun rows.
    const ContainerLock pin(container.get());
    // Halving reads the full buffer size, not the visible size, and the plane argument is unused.
    if (!vx::quad::halvePicture(pin.data(), pin.stride(), container->getFullSize(),
                                container->getChannels(), container->getBitsPerChannel(),
                                destination, destinationStride, method))
    {
        std::fputs("downsampleTo: cannot halve this tile\n", stderr);
        return false;
    }
    return true;
}

bool vx_zoom_tile::copyTo(uint8_t* destination, int32_t destinationStride, int32_t) const
{
    if (!container)
        return false;
    // Only the visible area is copied, rows 0 to the visible height, so the destination must hold
    // that many rows at destinationStride.
    return container->copyDataTo(destination, 0, container->getHeight(), container->getWidth(),
                                 destinationStride);
}

bool vx_zoom_tile::getContainerCopy(vx_ptr<imageContainer>& out) const
{
    if (!container)
        return false;
    vx_ptr<imageContainer> copy = vx_createImageContainer();
    if (!copy || !copy->clone(container.get(), false))
        return false;
    out = std::move(copy);
    return true;
}

int32_t vx_zoom_tile::getBytesPerPixel() const
{
    // The byte count follows the tile's declared format, not its container's; PF_GRAY and any
    // unknown format count as 1.
    switch (pixelFormat)
    {
    case PF_RGB:
        return 3;
    case PF_GRAY16:
        return 2;
    case PF_RGB48:
        return 6;
    default:
        return 1;
    }
}

bool vx_zoom_tile::fillBorderFrom(vx_zoom_tile_base* neighbour)
{
    // Refused when there is no border container or when all four edges are already filled.
    if (!neighbour || !borderContainer || borderMask == borderAll)
        return false;
    // The neighbour must be on the same level and must not sit at this tile's own position.
    if (neighbour->getLevel() != getLevel() ||
        (neighbour->getColumn() == getColumn() && neighbour->getRow() == getRow()))
        return false;
    vx_ptr<imageContainer> other;
    if (!neighbour->getContainer(other, pixelFormat) || !other->isAllocated())
        return false;

    const int64_t columnStep = int64_t {neighbour->getColumn()} - getColumn();
    const int64_t rowStep = int64_t {neighbour->getRow()} - getRow();
    // Only direct neighbours qualify: a step of exactly one column in the same row picks left or
    // right, and one row in the same column picks top or bottom. Diagonal or distant tiles leave
    // edge at 0 and are refused, as is an edge already set in borderMask.
    int32_t edge = 0;
    if (rowStep == 0 && (columnStep == -1 || columnStep == 1))
        edge = columnStep < 0 ? borderLeft : borderRight;
    else if (columnStep == 0 && (rowStep == -1 || rowStep == 1))
        edge = rowStep < 0 ? borderTop : borderBottom;
    if (edge == 0 || (borderMask & edge) != 0)
        return false;

    // Strips are clipped to both pictures: a neighbour narrower than the margin or larger than
    // this tile must not write outside the border container.
    const int32_t m = borderWidth;
    const int32_t nw = other->getWidth();
    const int32_t nh = other->getHeight();
    const int32_t bw = borderContainer->getWidth();
    const int32_t bh = borderContainer->getHeight();
    // The border container must be at least two margins wide and high, or the bw - m and bh - m
    // offsets below would fall inside the left or top margin.
    if (bw < 2 * m || bh < 2 * m)
        return false;
    bool copied = false;
    if (edge == borderLeft || edge == borderRight)
    {
        // Example: left edge, m = 4, a neighbour only 2 pixels wide. Then k = 2, so its last two
        // columns (from nw - 2) land in border columns 2 and 3 next to the tile, starting at row
        // m, and columns 0 and 1 keep their old pixels.
        const int32_t k = std::min(m, nw);
        const int32_t rows = std::min(nh, bh - m);
        copied = edge == borderLeft
                     ? borderContainer->copyRegionFrom(other.get(), nw - k, 0, m - k, m, k, rows)
                     : borderContainer->copyRegionFrom(other.get(), 0, 0, bw - m, m, k, rows);
    }
    else
    {
        const int32_t k = std::min(m, nh);
        const int32_t columns = std::min(nw, bw - m);
        copied = edge == borderTop
                     ? borderContainer->copyRegionFrom(other.get(), 0, nh - k, m, m - k, columns, k)
                     : borderContainer->copyRegionFrom(other.get(), 0, 0, m, bh - m, columns, k);
    }
    if (!copied)
        return false;
    // The edge is recorded only after a successful copy, so a failed edge can be tried again with
    // another call.
    borderMask |= edge;
    return true;
}

void vx_zoom_tile::setBorderContainer(const vx_ptr<imageContainer>& newContainer)
{
    borderContainer = newContainer;
    // A new border container starts with no edges filled.
    borderMask = 0;
}

bool vx_zoom_tile::getBorderContainer(vx_ptr<imageContainer>& out) const
{
    if (!borderContainer)
        return false;
    out = borderContainer;
    return true;
}

bool vx_zoom_tile_grayscale::createEmpty(vx_ptr<vx_zoom_tile_base>& out) const
{
    // Grayscale tiles create grayscale siblings, so clone and split keep PF_GRAY.
    vx_ptr<vx_zoom_tile_grayscale> tile = vx_createZoomTileGray();
    if (!tile)
        return false;
    out = std::move(tile);
    return true;
}

bool vx_zoom_tile_grayscale16::createEmpty(vx_ptr<vx_zoom_tile_base>& out) const
{
    // The same rule applies for 16-bit grayscale, so pieces and copies keep PF_GRAY16.
    vx_ptr<vx_zoom_tile_grayscale16> tile = vx_createZoomTileGray16();
    if (!tile)
        return false;
    out = std::move(tile);
    return true;
}

vx_ptr<vx_zoom_tile> vx_createZoomTile()
{
    return vx_ptr<vx_zoom_tile>(new (std::nothrow) vx_zoom_tile(PF_RGB));
}

vx_ptr<vx_zoom_tile> vx_createZoomTile48()
{
    return vx_ptr<vx_zoom_tile>(new (std::nothrow) vx_zoom_tile(PF_RGB48));
}

vx_ptr<vx_zoom_tile_grayscale> vx_createZoomTileGray()
{
    return vx_ptr<vx_zoom_tile_grayscale>(new (std::nothrow) vx_zoom_tile_grayscale());
}

vx_ptr<vx_zoom_tile_grayscale16> vx_createZoomTileGray16()
{
    return vx_ptr<vx_zoom_tile_grayscale16>(new (std::nothrow) vx_zoom_tile_grayscale16());
}
