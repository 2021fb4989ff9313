#pragma once

#include "core/vx_zoom_tile_base.h"

// A zoom tile holding one container of pixels in the tile's format (PF_RGB, or PF_RGB48 for
// 48-bit colour), plus an optional border container: a copy of the tile with a 4-pixel margin on
// every side (made by the view with cloneWithBorder) whose margins fillBorderFrom replaces by the
// real neighbours' pixels, so interpolated zooms do not show seams.
//
// Same threading and ownership rules as vx_zoom_tile_base.
class vx_zoom_tile : public vx_zoom_tile_base
{
public:
    static constexpr int32_t borderWidth = 4;

    explicit vx_zoom_tile(int32_t pixelFormat = PF_RGB);

    ImageSize getSize(int32_t plane) const override;
    ImageSize getLumaSize() const override { return getSize(-1); }
    ImageSize getFullSize(int32_t plane) const override;
    ImageSize getLumaFullSize() const override { return getFullSize(-1); }
    bool getContainer(vx_ptr<imageContainer>& out, int32_t plane) override;
    void setContainer(const vx_ptr<imageContainer>& container) override;
    void crop(bool cropWidth, bool cropHeight, ImageSize size) override;
    bool pad(ImageSize size, bool keepVisibleSize) override;
    int32_t getType() const override { return pixelFormat; }
    void setSubsampling(int32_t) override {}
    int32_t getSubsampling() const override { return 1; }
    bool createEmpty(vx_ptr<vx_zoom_tile_base>& out) const override;
    bool clone(vx_ptr<vx_zoom_tile_base>& out) const override;
    bool split(vx_ptr<vx_zoom_tile_base>& out, int32_t parts, int32_t offset) const override;
    bool downsampleTo(uint8_t* destination, int32_t destinationStride, int32_t plane,
                      int32_t method) override;
    bool copyTo(uint8_t* destination, int32_t destinationStride, int32_t plane) const override;
    bool getContainerCopy(vx_ptr<imageContainer>& out) const override;
    int32_t getBytesPerPixel() const override;
    bool fillBorderFrom(vx_zoom_tile_base* neighbour) override;
    void setBorderContainer(const vx_ptr<imageContainer>& container) override;
    bool getBorderContainer(vx_ptr<imageContainer>& out) const override;

protected:
    int32_t pixelFormat;
    vx_ptr<imageContainer> container;
    vx_ptr<imageContainer> borderContainer;
};

// 8-bit grayscale tiles (PF_GRAY).
class vx_zoom_tile_grayscale : public vx_zoom_tile
{
public:
    vx_zoom_tile_grayscale() : vx_zoom_tile(PF_GRAY) {}
    bool createEmpty(vx_ptr<vx_zoom_tile_base>& out) const override;
};

// 16-bit grayscale tiles (PF_GRAY16).
class vx_zoom_tile_grayscale16 : public vx_zoom_tile
{
public:
    vx_zoom_tile_grayscale16() : vx_zoom_tile(PF_GRAY16) {}
    bool createEmpty(vx_ptr<vx_zoom_tile_base>& out) const override;
};

// Each factory returns a new tile with one reference, or null when memory is exhausted.
vx_ptr<vx_zoom_tile> vx_createZoomTile();
vx_ptr<vx_zoom_tile> vx_createZoomTile48();
vx_ptr<vx_zoom_tile_grayscale> vx_createZoomTileGray();
vx_ptr<vx_zoom_tile_grayscale16> vx_createZoomTileGray16();
