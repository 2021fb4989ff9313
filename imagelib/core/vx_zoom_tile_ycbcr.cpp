/*
 * Keeps a tile's luma and two chroma planes in three separate container slots, picked by plane
 * code through slot, which the size, container, downsample and copy methods all use. Crop and pad
 * derive the chroma size from the luma size with chromaPlaneSize and the subsampling value, so the
 * three planes keep their ratio. Split cuts a luma rectangle, maps it to chroma samples and builds
 * a new tile through createEmpty, which carries the subsampling over. getContainerCopy merges the
 * three planes into one picture.
 */
#include "core/vx_zoom_tile_ycbcr.h"

#include "core/vx_quad_reduce.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace
{
// Padding is white: full luma, neutral chroma.
constexpr uint8_t whiteLuma = 255;
constexpr uint8_t neutralChroma = 128;

int32_t ceilDiv(int32_t n, int32_t d)
{
    // Widens to 64 bits so n + d - 1 cannot overflow, and rounds up for positive values, e.g.
    // ceilDiv(7, 2) = 8 / 2 = 4.
    return static_cast<int32_t>((int64_t {n} + d - 1) / d);
}
} // namespace

vx_ptr<imageContainer>* vx_zoom_tile_YCbCr::slot(int32_t plane)
{
    switch (plane)
    {
    case PF_Y:
        return &planeY;
    case PF_CB:
        return &planeCb;
    case PF_CR:
        return &planeCr;
    default:
        return nullptr;
    }
}

const vx_ptr<imageContainer>* vx_zoom_tile_YCbCr::slot(int32_t plane) const
{
    // The cast only selects the non-const lookup; the result goes back as a pointer to const.
    return const_cast<vx_zoom_tile_YCbCr*>(this)->slot(plane);
}

ImageSize vx_zoom_tile_YCbCr::getSize(int32_t plane) const
{
    const vx_ptr<imageContainer>* p = slot(plane);
    if (!p || !*p)
        return {};
    return {(*p)->getWidth(), (*p)->getHeight()};
}

ImageSize vx_zoom_tile_YCbCr::getFullSize(int32_t plane) const
{
    const vx_ptr<imageContainer>* p = slot(plane);
    if (!p || !*p)
        return {};
    return (*p)->getFullSize();
}

bool vx_zoom_tile_YCbCr::getContainer(vx_ptr<imageContainer>& out, int32_t plane)
{
    vx_ptr<imageContainer>* p = slot(plane);
    if (!p)
        return false;
    // A missing plane is created on demand, so a caller can fill a fresh tile through this method;
    // if creation fails the slot stays null and false is returned.
    if (!*p)
        *p = vx_createImageContainer();
    if (!*p)
        return false;
    out = *p;
    return true;
}

void vx_zoom_tile_YCbCr::setContainer(const vx_ptr<imageContainer>& container)
{
    if (!container)
        return;
    // The container's own type picks the slot; a type other than the three plane codes is ignored.
    if (vx_ptr<imageContainer>* p = slot(container->getType()))
        *p = container;
}

void vx_zoom_tile_YCbCr::crop(bool cropWidth, bool cropHeight, ImageSize size)
{
    if (!planeY || (!cropWidth && !cropHeight))
        return;
    if (isSaved())
    {
        std::fputs("Trying to crop tile that is already saved!\n", stderr);
        return;
    }
    const ImageSize current = getSize(PF_Y);
    // A side changes only when its flag is set and the given value is non-zero, e.g. crop(true,
    // false, {100, 0}) on a 240 x 240 tile gives 100 x 240.
    const ImageSize luma {cropWidth && size.width != 0 ? size.width : current.width,
                          cropHeight && size.height != 0 ? size.height : current.height};
    cropPlane(planeY.get(), true, true, luma);
    // Chroma is sized from the new luma size rather than cropped on its own, so both planes keep
    // the subsampling ratio.
    const ImageSize chroma = chromaPlaneSize(luma, subsampling);
    cropPlane(planeCb.get(), true, true, chroma);
    cropPlane(planeCr.get(), true, true, chroma);
}

bool vx_zoom_tile_YCbCr::pad(ImageSize size, bool keepVisibleSize)
{
    if (!planeY || !planeCb || !planeCr)
    {
        std::fputs("Trying to pad empty tile!\n", stderr);
        return false;
    }
    if (isSaved())
        return true;
    // All three are made before any is replaced, so a failure leaves the tile as it was.
    const ImageSize chroma = chromaPlaneSize(size, subsampling);
    vx_ptr<imageContainer> y, cb, cr;
    if (!padPlane(planeY, size, keepVisibleSize, whiteLuma, y) ||
        !padPlane(planeCb, chroma, keepVisibleSize, neutralChroma, cb) ||
        !padPlane(planeCr, chroma, keepVisibleSize, neutralChroma, cr))
        return false;
    planeY = std::move(y);
    planeCb = std::move(cb);
    planeCr = std::move(cr);
    return true;
}

bool vx_zoom_tile_YCbCr::createEmpty(vx_ptr<vx_zoom_tile_base>& out) const
{
    vx_ptr<vx_zoom_tile_YCbCr> tile = vx_createZoomTileYCbCr();
    if (!tile)
        return false;
    tile->subsampling = subsampling;
    out = std::move(tile);
    return true;
}

bool vx_zoom_tile_YCbCr::split(vx_ptr<vx_zoom_tile_base>& out, int32_t parts, int32_t offset) const
{
    if (!planeY || !planeCb || !planeCr)
        return false;
    const ImageSize luma = getSize(PF_Y);
    SplitPiece piece;
    if (!splitPiece(parts, offset, luma, piece))
        return false;
    vx_ptr<imageContainer> y, cb, cr;
    if (!planeY->createCroppedContainer(piece.x, piece.y, piece.width, piece.height, y))
        return false;

    // The luma rectangle in chroma samples: edges rounded outwards, clipped to the plane.
    const int32_t sx = subsampling == 2 || subsampling == 4 ? 2 : 1;
    const int32_t sy = subsampling == 3 || subsampling == 4 ? 2 : 1;
    const ImageSize chroma = getSize(PF_CB);
    // Start edges round down and end edges round up: with subsampling 4, a luma piece at x 3 with
    // width 4 ends at 7, so cx is 1 and cw is ceilDiv(7, 2) - 1 = 3 when the plane is wide enough.
    const int32_t cx = piece.x / sx;
    const int32_t cy = piece.y / sy;
    const int32_t cw = std::min(chroma.width, ceilDiv(piece.x + piece.width, sx)) - cx;
    const int32_t ch = std::min(chroma.height, ceilDiv(piece.y + piece.height, sy)) - cy;
    if (!planeCb->createCroppedContainer(cx, cy, cw, ch, cb) ||
        !planeCr->createCroppedContainer(cx, cy, cw, ch, cr))
        return false;

    vx_ptr<vx_zoom_tile_base> tile;
    if (!createEmpty(tile))
        return false;
    // The piece becomes its own tile at the same level, its column and row shifted by the steps
    // splitPiece worked out.
    setTilePosition(tile.get(),
                    {getColumn() + piece.columnStep, getRow() + piece.rowStep, getLevel()});
    tile->setContainer(y);
    tile->setContainer(cb);
    tile->setContainer(cr);
    out = std::move(tile);
    return true;
}

bool vx_zoom_tile_YCbCr::downsampleTo(uint8_t* destination, int32_t destinationStride,
                                      int32_t plane, int32_t method)
{
    const vx_ptr<imageContainer>* p = slot(plane);
    if (!p || !*p)
    {
        std::fputs("container is NULL\n", stderr);
        return false;
    }
    imageContainer& source = **p;
    if (!source.isAllocated())
    {
        std::fputs("container is not allocated\n", stderr);
        return false;
    }
    // The lock pins the source data while it is halved; halvePlane is given the full size rather
    // than the visible size.
    const ContainerLock pin(&source);
    // Only single-channel 8-bit planes can be halved; any other layout fails with the same message
    // as a failed halving.
    if (source.getChannels() != 1 || source.getBitsPerChannel() != 8 ||
        !vx::quad::halvePlane(pin.data(), pin.stride(), source.getFullSize(), destination,
                              destinationStride, method))
    {
        std::fputs("downsampleTo: cannot halve this plane\n", stderr);
        return false;
    }
    return true;
}

bool vx_zoom_tile_YCbCr::copyTo(uint8_t* destination, int32_t destinationStride,
                                int32_t plane) const
{
    const vx_ptr<imageContainer>* p = slot(plane);
    if (!p || !*p)
    {
        std::fputs("container is NULL\n", stderr);
        return false;
    }
    const imageContainer& source = **p;
    if (!source.isAllocated())
    {
        std::fputs("data is NULL\n", stderr);
        return false;
    }
    // Unlike downsampleTo, this copies just the visible width and height, all rows from 0, at the
    // caller's stride.
    return source.copyDataTo(destination, 0, source.getHeight(), source.getWidth(),
                             destinationStride);
}

bool vx_zoom_tile_YCbCr::getContainerCopy(vx_ptr<imageContainer>& out) const
{
    if (!planeY || !planeCb || !planeCr)
        return false;
    vx_ptr<imageContainer> picture = vx_createImageContainer();
    // The subsampling is passed so the merged picture knows how the chroma planes relate to luma.
    if (!picture ||
        !picture->createFromPlanes(planeY.get(), planeCb.get(), planeCr.get(), subsampling))
        return false;
    out = std::move(picture);
    return true;
}

vx_ptr<vx_zoom_tile_YCbCr> vx_createZoomTileYCbCr()
{
    // nothrow new yields null instead of throwing, which createEmpty checks before using the tile.
    return vx_ptr<vx_zoom_tile_YCbCr>(new (std::nothrow) vx_zoom_tile_YCbCr());
}
