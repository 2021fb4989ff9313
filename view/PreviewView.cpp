#include "PreviewView.h"

PreviewView::~PreviewView()
{
    releaseImage();
    if (chain)
        chain->shutdown();
}

ImageSize PreviewView::getTargetSize() const
{
    return scale ? scale->getLevelSize() : ImageSize {};
}

std::unique_ptr<PreviewView> createPreviewView(const ImageViewBase& document, int maxSize)
{
    const vx_ptr<vx_tile_layer>& base = document.getBaseLayer();
    if (!base || !document.getLoader())
        return nullptr;
    vx_ptr<vx_tile_layer> chain;
    vx_ptr<vx_tile_scalelayer> scale;
    if (!vx_buildNavigatorOverview(base.get(), maxSize, chain, scale))
        return nullptr;
    std::unique_ptr<PreviewView> view(new PreviewView());
    view->chain = chain;
    view->scale = scale;
    view->source = scale->getFiner();
    view->document = base.get();
    view->setFillMissingWhite(true);
    if (!view->source || !view->attachChain(document.getLoader(), document.getImageIndex(), chain,
                                            vx_ptr<vx_tile_layer>(scale)))
        return nullptr;
    view->setPreviewImage(document.getPreviewImage());
    view->setDisplayMode(document.getDisplayMode());
    view->setChannelAsGray(document.getChannelAsGray());
    view->setRotation(document.getRotation());
    return view;
}
