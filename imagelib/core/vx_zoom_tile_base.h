#pragma once

#include "core/vx_image_container.h"
#include "core/vx_ptr.h"
#include "core/vx_refcount.h"

#include <atomic>
#include <cstdint>

// Place of a tile in the pyramid: grid column and row, and the index of its tile layer counted
// from the coarsest layer (0, a single tile) towards full resolution.
struct TilePosition
{
    int32_t column = 0;
    int32_t row = 0;
    int32_t level = 0;
};

// Place inside the parent's 2 × 2 group: 1 top-left, 2 top-right, 4 bottom-right, 8 bottom-left.
constexpr int32_t quadrantOf(int32_t column, int32_t row)
{
    const bool oddColumn = column % 2 != 0;
    const bool oddRow = row % 2 != 0;
    if (oddColumn)
        return oddRow ? 4 : 2;
    return oddRow ? 8 : 1;
}

// Size of a chroma plane for a luma size: 1 full, 2 half width, 3 half height, 4 both halved
// (rounded up).
ImageSize chromaPlaneSize(ImageSize luma, int32_t subsampling);

// One decoded tile placed in the pyramid. The common part of the zoom tile family: position,
// quadrant, the saved and empty marks and the border mask; the pixels live in the subclasses.
//
// A tile is filled by one worker thread and then shared through counted pointers only; its own
// fields are not locked. Tiles start with no pixels, position 0 and quadrant -1; positions are
// set with setTilePosition. Plane arguments: 7, 8, 9 select a YCbCr tile's Y, Cb, Cr plane; plain
// tiles ignore them.
class vx_zoom_tile_base : public vx_refcount
{
public:
    // Edges of the border container filled from real neighbours.
    enum BorderEdge : int32_t
    {
        borderLeft = 1,
        borderRight = 2,
        borderTop = 4,
        borderBottom = 8,
        borderAll = 15
    };

    vx_zoom_tile_base();
    ~vx_zoom_tile_base() override;

    virtual ImageSize getSize(int32_t plane) const = 0;
    virtual ImageSize getLumaSize() const = 0;
    virtual ImageSize getFullSize(int32_t plane) const = 0;
    virtual ImageSize getLumaFullSize() const = 0;
    // Orders by level, then row, then column.
    virtual bool lessThan(const vx_zoom_tile_base* other) const;
    virtual bool getContainer(vx_ptr<imageContainer>& out, int32_t plane) = 0;
    virtual void setContainer(const vx_ptr<imageContainer>& container) = 0;
    // Narrows the visible area to size (where the flag is set and the value not 0); never grows.
    virtual void crop(bool cropWidth, bool cropHeight, ImageSize size) = 0;
    // Grows the buffer to size, white outside the old pixels; keepVisibleSize crops back.
    virtual bool pad(ImageSize size, bool keepVisibleSize) = 0;
    virtual int32_t getType() const = 0;
    virtual void setSubsampling(int32_t subsampling) = 0;
    virtual int32_t getSubsampling() const = 0;
    virtual bool createEmpty(vx_ptr<vx_zoom_tile_base>& out) const = 0;
    virtual bool clone(vx_ptr<vx_zoom_tile_base>& out) const = 0;
    // A tile cut from this one along x = offset and y = offset; parts names the pieces taken
    // (1 top-left, 2 top-right, 4 bottom-right, 8 bottom-left, or 3, 6, 9, 12, 15).
    virtual bool split(vx_ptr<vx_zoom_tile_base>& out, int32_t parts, int32_t offset) const = 0;
    virtual bool downsampleTo(uint8_t* destination, int32_t destinationStride, int32_t plane,
                              int32_t method) = 0;
    virtual bool copyTo(uint8_t* destination, int32_t destinationStride, int32_t plane) const = 0;
    virtual bool getContainerCopy(vx_ptr<imageContainer>& out) const = 0;
    virtual int32_t getBytesPerPixel() const = 0;
    virtual bool fillBorderFrom(vx_zoom_tile_base* neighbour) = 0;
    virtual void setBorderContainer(const vx_ptr<imageContainer>& container) = 0;
    virtual bool getBorderContainer(vx_ptr<imageContainer>& out) const = 0;

    TilePosition getPosition() const { return position; }
    int32_t getColumn() const { return position.column; }
    int32_t getRow() const { return position.row; }
    int32_t getLevel() const { return position.level; }
    int32_t getQuadrant() const { return quadrant; }
    bool isSaved() const { return saved; }
    void setSaved(bool value) { saved = value; }
    bool isEmpty() const { return empty; }
    void setEmpty(bool value) { empty = value; }
    int32_t getBorderMask() const { return borderMask; }

    // Zoom tiles alive in the process (diagnostics).
    static int32_t liveCount() { return live.load(std::memory_order_relaxed); }

protected:
    // Copies the empty mark, the position (quadrant recomputed) and the border mask.
    void copyPlacementTo(vx_zoom_tile_base& other) const;

    // The rectangle and grid step of one split piece of a size x size; false for unknown parts.
    struct SplitPiece
    {
        int32_t x = 0, y = 0, width = 0, height = 0;
        int32_t columnStep = 0, rowStep = 0;
    };
    static bool splitPiece(int32_t parts, int32_t offset, ImageSize size, SplitPiece& piece);

    // The crop rule for one plane: target from the flags, applied only when it narrows.
    static void cropPlane(imageContainer* plane, bool cropWidth, bool cropHeight, ImageSize size);
    // A container of size holding plane's visible pixels at the top left, the rest filled with
    // background; the same container when the size is unchanged. False when it cannot be made.
    static bool padPlane(const vx_ptr<imageContainer>& plane, ImageSize size, bool keepVisibleSize,
                         uint8_t background, vx_ptr<imageContainer>& out);

    int32_t borderMask = 0;

private:
    friend void setTilePosition(vx_zoom_tile_base* tile, TilePosition position);

    static std::atomic<int32_t> live;

    bool saved = false;
    TilePosition position;
    int32_t quadrant = -1;
    bool empty = false;
};

// Places the tile and sets its quadrant from the parities of column and row.
void setTilePosition(vx_zoom_tile_base* tile, TilePosition position);
