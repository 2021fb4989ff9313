/*
 * Shares one reduced Level among the previews of the same document base layer and size. A static
 * map of weak pointers finds a live Level, and dead entries are pruned on each lookup. When the
 * last PreviewView drops its shared pointer, the Level's destructor shuts its chain down.
 * createPreviewView attaches the level's chain to a new view and copies the document's display
 * parameters onto it.
 */
#include "PreviewView.h"

#include <map>
#include <utility>

struct PreviewView::Level
{
    vx_ptr<vx_tile_layer> document; // held, so its address names it while this lives
    int maxSize = 0;
    vx_ptr<vx_tile_layer> chain;
    vx_ptr<vx_tile_layer> source;
    vx_ptr<vx_tile_scalelayer> scale;

    ~Level()
    {
        // A level whose building failed may hold no chain.
        if (chain)
            chain->shutdown();
    }
};

namespace
{
// The levels alive, by document chain and size. Message thread only.
using LevelKey = std::pair<const vx_tile_layer*, int>;
std::map<LevelKey, std::weak_ptr<PreviewView::Level>>& liveLevels()
{
    static std::map<LevelKey, std::weak_ptr<PreviewView::Level>> levels;
    return levels;
}

std::shared_ptr<PreviewView::Level> levelFor(const vx_ptr<vx_tile_layer>& document, int maxSize)
{
    auto& levels = liveLevels();
    for (auto it = levels.begin(); it != levels.end();)
        it = it->second.expired() ? levels.erase(it) : std::next(it);
    const LevelKey key {document.get(), maxSize};
    if (auto it = levels.find(key); it != levels.end())
        if (auto shared = it->second.lock())
            return shared;
    auto level = std::make_shared<PreviewView::Level>();
    // On failure the new level is discarded and nothing enters the map; it is stored only once its
    // source layer is found.
    if (!vx_buildNavigatorOverview(document.get(), maxSize, level->chain, level->scale))
        return nullptr;
    level->document = document;
    level->maxSize = maxSize;
    level->source = level->scale->getFiner();
    if (!level->source)
        return nullptr;
    levels[key] = level;
    return level;
}
} // namespace

PreviewView::~PreviewView()
{
    // Runs before the level member is destroyed, so the image is released while the shared chain
    // still exists.
    releaseImage();
}

const vx_ptr<vx_tile_layer>& PreviewView::getSourceLevel() const
{
    return level->source;
}

ImageSize PreviewView::getTargetSize() const
{
    return level->scale->getLevelSize();
}

vx_tile_layer* PreviewView::getDocumentLevel() const
{
    return level->document.get();
}

std::unique_ptr<PreviewView> createPreviewView(const ImageViewBase& document, int maxSize)
{
    const vx_ptr<vx_tile_layer>& base = document.getBaseLayer();
    if (!base || !document.getLoader())
        return nullptr;
    std::shared_ptr<PreviewView::Level> level = levelFor(base, maxSize);
    if (!level)
        return nullptr;
    std::unique_ptr<PreviewView> view(new PreviewView());
    view->level = level;
    view->setFillMissingWhite(true);
    // On failure the view is dropped, and with it the level if no other preview holds it.
    if (!view->attachChain(document.getLoader(), document.getImageIndex(), level->chain,
                           vx_ptr<vx_tile_layer>(level->scale)))
        return nullptr;
    view->setPreviewImage(document.getPreviewImage());
    view->setDisplayMode(document.getDisplayMode());
    view->setChannelAsGray(document.getChannelAsGray());
    view->setRotation(document.getRotation());
    return view;
}
