#pragma once

#include "ImageViewBase.h"
#include "core/vx_tile_scalelayer.h"

#include <memory>

// A small picture of a whole image (the navigator's thumbnail, a filmstrip row): a view whose
// only level is a scale layer collecting a coarse level of a chain that shares the document's
// decode threads, so it decodes nothing of its own and shows the image the document shows
// (its image index comes from those threads). Missing parts paint white.
//
// Use: createPreviewView, then paint and pollTiles / tick; destroying it withdraws its requests
// from the shared threads and stops its preview thread. Message thread only.
class PreviewView : public ImageViewBase
{
public:
    ~PreviewView() override;

    // The level the overview was reduced from (its scale and size map document regions into the
    // picture) and the overview's own size, unturned.
    const vx_ptr<vx_tile_layer>& getSourceLevel() const { return source; }
    ImageSize getTargetSize() const;
    // The document chain this picture was made from (its finest layer), to tell whether a view
    // still shows the same image.
    vx_tile_layer* getDocumentLevel() const { return document; }

private:
    friend std::unique_ptr<PreviewView> createPreviewView(const ImageViewBase& document,
                                                          int maxSize);
    PreviewView() = default;

    vx_ptr<vx_tile_layer> chain;
    vx_ptr<vx_tile_layer> source;
    vx_ptr<vx_tile_scalelayer> scale;
    vx_tile_layer* document = nullptr; // not owned: only compared
};

// The preview of the document's image fitting a maxSize square; null when the document has no
// decode threads or the levels cannot be built.
std::unique_ptr<PreviewView> createPreviewView(const ImageViewBase& document, int maxSize);
