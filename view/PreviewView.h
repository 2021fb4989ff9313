#pragma once

#include "ImageViewBase.h"
#include "core/vx_tile_scalelayer.h"

#include <memory>

// A small picture of a whole image (the navigator's thumbnail, a filmstrip row): a view whose
// only level is a scale layer collecting a coarse level of a chain that shares the document's
// decode threads, so it decodes nothing of its own and shows the image the document shows
// (its image index comes from those threads). Missing parts paint white. The pictures of one
// document at one size share their reduced level: it is built and decoded once.
//
// Use: createPreviewView, then paint and pollTiles / tick; destroying the last picture of a
// level withdraws its requests from the shared threads and stops its preview thread. Message
// thread only.
class PreviewView : public ImageViewBase
{
public:
    ~PreviewView() override;

    // The level the overview was reduced from (its scale and size map document regions into the
    // picture) and the overview's own size, unturned.
    const vx_ptr<vx_tile_layer>& getSourceLevel() const;
    ImageSize getTargetSize() const;
    // The document chain this picture was made from (its finest layer), to tell whether a view
    // still shows the same image.
    vx_tile_layer* getDocumentLevel() const;

    // The reduced level with its chain, shared by the pictures made of it.
    struct Level;

private:
    friend std::unique_ptr<PreviewView> createPreviewView(const ImageViewBase& document,
                                                          int maxSize);
    PreviewView() = default;

    std::shared_ptr<Level> level;
};

// The preview of the document's image fitting a maxSize square (the one level of an existing
// preview of it at that size, or a new one); null when the document has no decode threads or the
// levels cannot be built.
std::unique_ptr<PreviewView> createPreviewView(const ImageViewBase& document, int maxSize);
