#pragma once

#include "core/vx_zoom_tile_base.h"

// A zoom tile that keeps luma and chroma as three planes (PF_Y, PF_CB, PF_CR) so that the
// writer can reduce and re-encode them without a colour conversion. Subsampling: 1 chroma at
// full size, 2 half width, 3 half height, 4 half width and height (chromaPlaneSize).
//
// Same threading and ownership rules as vx_zoom_tile_base. It has no border container and
// cannot be cloned (clone delivers nothing).
class vx_zoom_tile_YCbCr final : public vx_zoom_tile_base
{
public:
    vx_zoom_tile_YCbCr() = default;

    ImageSize getSize(int32_t plane) const override;
    ImageSize getLumaSize() const override { return getSize(PF_Y); }
    ImageSize getFullSize(int32_t plane) const override;
    ImageSize getLumaFullSize() const override { return getFullSize(PF_Y); }
    bool getContainer(vx_ptr<imageContainer>& out, int32_t plane) override;
    void setContainer(const vx_ptr<imageContainer>& container) override;
    void crop(bool cropWidth, bool cropHeight, ImageSize size) override;
    bool pad(ImageSize size, bool keepVisibleSize) override;
    int32_t getType() const override { return PF_YCBCR; }
    void setSubsampling(int32_t value) override { subsampling = value; }
    int32_t getSubsampling() const override { return subsampling; }
    bool createEmpty(vx_ptr<vx_zoom_tile_base>& out) const override;
    bool clone(vx_ptr<vx_zoom_tile_base>&) const override { return false; }
    bool split(vx_ptr<vx_zoom_tile_base>& out, int32_t parts, int32_t offset) const override;
    bool downsampleTo(uint8_t* destination, int32_t destinationStride, int32_t plane,
                      int32_t method) override;
    bool copyTo(uint8_t* destination, int32_t destinationStride, int32_t plane) const override;
    bool getContainerCopy(vx_ptr<imageContainer>& out) const override;
    int32_t getBytesPerPixel() const override { return 1; }
    bool fillBorderFrom(vx_zoom_tile_base*) override { return false; }
    void setBorderContainer(const vx_ptr<imageContainer>&) override {}
    bool getBorderContainer(vx_ptr<imageContainer>&) const override { return false; }

private:
    // The slot of plane 7, 8 or 9; null for any other value.
    vx_ptr<imageContainer>* slot(int32_t plane);
    const vx_ptr<imageContainer>* slot(int32_t plane) const;

    int32_t subsampling = 1;
    vx_ptr<imageContainer> planeY;
    vx_ptr<imageContainer> planeCb;
    vx_ptr<imageContainer> planeCr;
};

// A new YCbCr tile (subsampling 1, no planes) with one reference, or null.
vx_ptr<vx_zoom_tile_YCbCr> vx_createZoomTileYCbCr();
