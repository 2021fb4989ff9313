/*
 * Implements the part shared by every zoom tile: a process-wide count of live tiles, kept by the
 * constructor and destructor; an ordering by level, row and column; and placement with its derived
 * quadrant. It also provides static helpers that subclasses call for split rectangles and for
 * cropping or padding one plane. Apart from default initialisation, setTilePosition is the only
 * writer of position and quadrant, and copyPlacementTo goes through it too, so the two always
 * agree.
 */
#include "core/vx_zoom_tile_base.h"

#include <cstdio>

std::atomic<int32_t> vx_zoom_tile_base::live {0};

ImageSize chromaPlaneSize(ImageSize luma, int32_t subsampling)
{
    // Rounds up in 64-bit arithmetic, so 7 becomes 4 and INT32_MAX does not overflow.
    const auto half = [](int32_t n) { return static_cast<int32_t>((int64_t {n} + 1) / 2); };
    switch (subsampling)
    {
    // The codes follow ChromaSubsampling: 2 halves the width, 3 the height and 4 both; 1, 5 and
    // any other value keep the luma size.
    case 2:
        return {half(luma.width), luma.height};
    case 3:
        return {luma.width, half(luma.height)};
    case 4:
        return {half(luma.width), half(luma.height)};
    default:
        return luma;
    }
}

vx_zoom_tile_base::vx_zoom_tile_base()
{
    live.fetch_add(1, std::memory_order_relaxed);
}

vx_zoom_tile_base::~vx_zoom_tile_base()
{
    live.fetch_sub(1, std::memory_order_relaxed);
}

bool vx_zoom_tile_base::lessThan(const vx_zoom_tile_base* other) const
{
    // Against null this returns false, so null sorts neither before nor after a tile.
    if (!other)
        return false;
    if (position.level != other->position.level)
        return position.level < other->position.level;
    if (position.row != other->position.row)
        return position.row < other->position.row;
    return position.column < other->position.column;
}

void setTilePosition(vx_zoom_tile_base* tile, TilePosition position)
{
    if (!tile)
        return;
    tile->position = position;
    tile->quadrant = quadrantOf(position.column, position.row);
}

void vx_zoom_tile_base::copyPlacementTo(vx_zoom_tile_base& other) const
{
    other.empty = empty;
    setTilePosition(&other, position);
    other.borderMask = borderMask;
}

bool vx_zoom_tile_base::splitPiece(int32_t parts, int32_t offset, ImageSize size, SplitPiece& piece)
{
    if (offset < 0)
        return false;
    const int32_t a = offset;
    const int32_t w = size.width;
    const int32_t h = size.height;
    // Pieces 1, 2, 4 and 8 are the quadrants cut at offset, 3, 6, 9 and 12 are unions of two
    // neighbouring quadrants, and 15 is the whole tile. Example: 256 × 256, offset 100 and parts 6
    // give x = 100, width 156, full height 256, one column to the right.
    switch (parts)
    {
    case 1:
        piece = {0, 0, a, a, 0, 0};
        return true;
    case 2:
        piece = {a, 0, w - a, a, 1, 0};
        return true;
    case 4:
        piece = {a, a, w - a, h - a, 1, 1};
        return true;
    case 8:
        piece = {0, a, a, h - a, 0, 1};
        return true;
    case 3:
        piece = {0, 0, w, a, 0, 0};
        return true;
    case 6:
        piece = {a, 0, w - a, h, 1, 0};
        return true;
    case 9:
        piece = {0, 0, a, h, 0, 0};
        return true;
    case 12:
        piece = {0, a, w, h - a, 0, 1};
        return true;
    case 15:
        piece = {0, 0, w, h, 0, 0};
        return true;
    default:
        return false;
    }
}

void vx_zoom_tile_base::cropPlane(imageContainer* plane, bool cropWidth, bool cropHeight,
                                  ImageSize size)
{
    if (!plane)
        return;
    const ImageSize current {plane->getWidth(), plane->getHeight()};
    // A flag left false, or a size value of 0, keeps that dimension; for example crop(true, false,
    // {200, 0}) on a 256 × 256 plane targets 200 × 256.
    const ImageSize target {cropWidth && size.width != 0 ? size.width : current.width,
                            cropHeight && size.height != 0 ? size.height : current.height};
    // If the target exceeds the current size in either dimension, nothing is cropped at all, even
    // where the other dimension would narrow.
    if (target == current || target.width > current.width || target.height > current.height)
        return;
    plane->crop(target.width, target.height);
}

bool vx_zoom_tile_base::padPlane(const vx_ptr<imageContainer>& plane, ImageSize size,
                                 bool keepVisibleSize, uint8_t background,
                                 vx_ptr<imageContainer>& out)
{
    // plane must be non-null because it is used without a check; vx_zoom_tile::pad makes sure of
    // this first.
    const ImageSize visible {plane->getWidth(), plane->getHeight()};
    if (visible == size)
    {
        out = plane;
        return true;
    }
    // Padding to a smaller size would copy the old rows past the new buffer.
    if (size.width < visible.width || size.height < visible.height)
    {
        std::fputs("Trying to pad tile to a smaller size\n", stderr);
        return false;
    }
    vx_ptr<imageContainer> padded = vx_createImageContainer();
    if (!padded || !padded->create(plane->getType(), size.width, size.height, false))
        return false;
    // The background is filled before the copy, so it stays only outside the old visible rectangle
    // at the top left.
    padded->fill(background);
    {
        const ContainerLock pin(padded.get());
        if (!plane->copyDataTo(pin.data(), 0, visible.height, visible.width, pin.stride()))
            return false;
    }
    if (keepVisibleSize)
        padded->crop(visible.width, visible.height);
    out = std::move(padded);
    return true;
}
