// Construction, parameter setters, filters and geometry queries of the image view.

#include "ImageViewBase.h"

#include "ViewTrace.h"

#include <algorithm>

ImageViewBase::ImageViewBase()
{
    // Opaque: paint must cover every pixel of the component, because JUCE then skips painting
    // whatever lies behind it.
    setOpaque(true);
}

ImageViewBase::~ImageViewBase()
{
    stopTimer();
}

// ---- listeners and filters ----

void ImageViewBase::notifyDisplayMode(int mode, bool asGray)
{
    // The filters take the new mode before any listener hears of it.
    for (const auto& filter : filters)
        filter->setDisplayMode(mode);
    ParamListenerHandler::notifyDisplayMode(mode, asGray);
}

void ImageViewBase::addFilter(ImageFilter* filter)
{
    // A null filter is ignored.
    if (!filter)
        return;
    const auto found = std::find_if(filters.begin(), filters.end(),
                                    [filter](const auto& f) { return f.get() == filter; });
    // A filter already held is not inserted a second time; adding it again counts as an update.
    if (found != filters.end())
    {
        updateFilter(filter);
        return;
    }
    // The list stays sorted by falling priority, and a new filter goes after any of equal
    // priority. For example, priorities 5, 3, 1 plus a new 3 gives 5, 3, 3 (new), 1.
    const auto before =
        std::find_if(filters.begin(), filters.end(),
                     [filter](const auto& f) { return f->getPriority() < filter->getPriority(); });
    filters.insert(before, vx_ptr<ImageFilter>(filter));
    // The pictures are rebuilt with the new filter, and listeners hear of the update before they
    // hear of the addition.
    updateFilter(filter);
    ParamListenerHandler::addFilter(filter);
}

void ImageViewBase::updateFilter(ImageFilter* filter)
{
    // Pictures are rebuilt only for a filter this view holds, but listeners are told in either
    // case.
    const bool ours = std::any_of(filters.begin(), filters.end(),
                                  [filter](const auto& f) { return f.get() == filter; });
    if (ours)
        refreshPictures();
    ParamListenerHandler::updateFilter(filter);
}

void ImageViewBase::removeFilter(ImageFilter* filter)
{
    // Keep it alive until every listener has heard of its removal.
    const vx_ptr<ImageFilter> keep(filter);
    filters.erase(std::remove_if(filters.begin(), filters.end(),
                                 [filter](const auto& f) { return f.get() == filter; }),
                  filters.end());
    // The pictures were built with it: rebuild them without.
    refreshPictures();
    // Listeners hear of the update first and then of the removal, while `keep` still holds the
    // filter.
    ParamListenerHandler::updateFilter(filter);
    ParamListenerHandler::removeFilter(filter);
}

bool ImageViewBase::hasViewAdjustments() const
{
    // A turn counts as a view adjustment even when there are no filters.
    return !filters.empty() || rotation != 0;
}

// ---- geometry ----

ImageSize ImageViewBase::imageSize() const
{
    return layer ? ViewGeometry::imageSize(geometry, zoomPercent, rotation) : ImageSize {};
}

juce::Point<double> ImageViewBase::shownSize() const
{
    // Rotation 0 is passed here, so the size is the unturned one.
    const ImageSize size = layer ? ViewGeometry::imageSize(geometry, zoomPercent, 0) : ImageSize {};
    return {double(size.width), double(size.height)};
}

ImageSize ImageViewBase::tileSize() const
{
    return ViewGeometry::tileSize(geometry, rotation);
}

ImageSize ImageViewBase::tileCounts() const
{
    return ViewGeometry::tileCounts(geometry, rotation);
}

juce::Point<int> ImageViewBase::imageOrigin() const
{
    const ImageSize image = imageSize();
    // The area inside the margins, never negative.
    const int areaW = std::max(0, getWidth() - 2 * marginX);
    const int areaH = std::max(0, getHeight() - 2 * marginY);
    // The image is centred horizontally only when it is narrower than the area. For example, a
    // width of 1000 with marginX 10 and an image 600 wide gives areaW 980 and x = 10 + 190 = 200.
    const int x = image.width < areaW ? marginX + (areaW - image.width) / 2 : marginX;
    int y = marginY;
    // With a caption, the image and the caption together are centred, without the
    // narrower-than-area check. For example, areaH 800, an image 500 high and a caption of 24 give
    // y = marginY + 138.
    if (caption.isNotEmpty())
        y = marginY + (areaH - image.height - captionHeight) / 2;
    else if (image.height < areaH)
        y = marginY + (areaH - image.height) / 2;
    return {x, y};
}

TileRange ImageViewBase::visibleTileRange(juce::Rectangle<int> rect, bool subtractMargins) const
{
    if (!layer)
        return {};
    // This turns component coordinates into coordinates relative to the image origin.
    if (subtractMargins)
        rect = rect - imageOrigin();
    return ViewGeometry::visibleTileRange(geometry, zoomPercent, rotation, rect);
}

juce::Rectangle<int> ImageViewBase::tileBounds(int col, int row) const
{
    const auto origin =
        imageOrigin() + ViewGeometry::tileOrigin(geometry, zoomPercent, rotation, col, row);
    const ImageSize size = ViewGeometry::displayTileSize(geometry, zoomPercent, rotation, col, row);
    return {origin.x, origin.y, size.width, size.height};
}

int ImageViewBase::finerLevelCount() const
{
    if (!layer || !baseLayer)
        return 0;
    // The difference of the two level numbers, clamped so it is never negative.
    return std::max(0, baseLayer->getLevel() - layer->getLevel());
}

bool ImageViewBase::isFinestLevel() const
{
    // True only when the current layer is the very same object as the full-resolution layer.
    return layer && layer == baseLayer;
}

std::vector<juce::Point<int>> ImageViewBase::chainLevelSizes() const
{
    std::vector<juce::Point<int>> sizes;
    // The walk runs from the finest layer through coarser ones and stops at the first scale layer
    // or at the end of the chain.
    for (vx_ptr<vx_tile_layer> l = baseLayer; l && !l->isScaleLayer(); l = l->getCoarser())
        sizes.emplace_back(l->getLevelSize().width, l->getLevelSize().height);
    return sizes;
}

double ImageViewBase::nominalZoom() const
{
    return ZoomSteps::nominalZoom(zoomState());
}

double ImageViewBase::exactZoom() const
{
    // Above 100 %, the percent itself is exact.
    if (zoomPercent > 100)
        return zoomPercent;
    if (zoomPercent == 100 || !baseLayer)
        return nominalZoom();
    // Below 100 %, the shown width is measured against the finest width. For example, 5000 shown
    // of 40000 gives 12.5.
    const ImageSize shown = ViewGeometry::imageSize(geometry, zoomPercent, 0);
    const int finest = baseLayer->getLevelSize().width;
    return finest > 0 ? shown.width * 100.0 / finest : nominalZoom();
}

double ImageViewBase::micronsPerPixel() const
{
    if (!loader)
        return 0.466667;
    const juce::String description(juce::CharPointer_UTF8(loader->getDescription().c_str()));
    // Returns the number after `key`, cut at the first '|' when `toBar` is set, or 0 when the key
    // is absent.
    const auto numberAfter = [&description](const juce::String& key, bool toBar) -> double
    {
        const int at = description.indexOf(key);
        if (at < 0)
            return 0.0;
        juce::String rest = description.substring(at + key.length());
        if (toBar && rest.containsChar('|'))
            rest = rest.upToFirstOccurrenceOf("|", false, false);
        // The toolkit's parser ignores the user's locale.
        return rest.trim().getDoubleValue();
    };
    // The sources are tried in order: the MPP entry, then the resolution in micrometres, then the
    // magnification, then the loader's resolution. Each one is used only when it is positive.
    if (const double mpp = numberAfter("MPP = ", true); mpp > 0.0)
        return mpp;
    if (const double um = numberAfter("Resolution (um) = ", false); um > 0.0)
        return um;
    // For example, a magnification of 20 gives 0.5.
    if (const double m = loader->getMagnification(0); m > 0.0)
        return 10.0 / m;
    // An inch is 25400 µm, so x is taken as pixels per inch: 50800 gives 0.5.
    if (const double r = loader->getResolution().x; r > 0.0)
        return 25400.0 / r;
    return 0.466667;
}

// ---- setters ----

void ImageViewBase::resizeToImage()
{
    if (!layer)
        return;
    const ImageSize image = imageSize();
    // The component is the image plus a margin on each side.
    setSize(image.width + 2 * marginX, image.height + 2 * marginY);
}

void ImageViewBase::updateFirstTileSize()
{
    const ImageSize first = ViewGeometry::firstTileSize(geometry, rotation);
    firstTileWidth = first.width;
    firstTileHeight = first.height;
}

bool ImageViewBase::setMargins(juce::Point<int> margins)
{
    // Unchanged margins return false without a resize.
    if (margins.x == marginX && margins.y == marginY)
        return false;
    marginX = margins.x;
    marginY = margins.y;
    resizeToImage();
    return true;
}

void ImageViewBase::setLayer(const vx_ptr<vx_tile_layer>& newLayer)
{
    if (newLayer == layer)
        return;
    // This must run while `layer`, `geometry` and `rotation` still describe the old level, because
    // the backdrop is captured with them.
    clearTiles();
    if (layer)
    {
        // Keeping the old level's cache within its budget (rather than flushing it) lets a
        // step back show real tiles at once.
        layer->trimCache(false);
        for (vx_ptr<vx_tile_layer> l = layer->getCoarser(); l && !l->isScaleLayer();
             l = l->getCoarser())
            l->trimResults(false);
        layer->trimResults(true);
    }
    layer = newLayer;
    // `geometry` has to follow the new layer before the map reset, the resize and the first-tile
    // size, all of which read it.
    geometry = LevelGeometry::of(layer.get());
    tileMap.reset(layer, isFinestLevel());
    for (const auto& filter : filters)
        filter->setLevel(layer);
    resizeToImage();
    updateFirstTileSize();
    repaint();
    scheduleUpdate();
}

void ImageViewBase::setRotation(int quarterTurns)
{
    // Any integer is reduced to 0..3: 5 becomes 1 and -1 becomes 3.
    quarterTurns &= 3;
    if (quarterTurns == rotation)
        return;
    // The backdrop is captured under the old rotation, before `rotation` changes.
    clearTiles();
    rotation = quarterTurns;
    resizeToImage();
    updateFirstTileSize();
    repaint();
    scheduleUpdate();
    beginZoomTrace();
    notifyRotation(rotation);
}

void ImageViewBase::setDisplayMode(int mode)
{
    // An unchanged mode rebuilds nothing and notifies no one.
    if (mode == displayMode)
        return;
    displayMode = mode;
    applyDisplayMode();
}

void ImageViewBase::setChannelAsGray(bool asGray)
{
    if (asGray == channelAsGray)
        return;
    channelAsGray = asGray;
    applyDisplayMode();
}

void ImageViewBase::applyDisplayMode()
{
    refreshPictures();
    notifyDisplayMode(displayMode, channelAsGray);
}

void ImageViewBase::setSmoothZoom(bool smooth)
{
    if (smooth == smoothZoom)
        return;
    smoothZoom = smooth;
    // Pictures are rebuilt only while zoomed above 100 %.
    if (zoomPercent > 100)
        refreshPictures();
}

void ImageViewBase::setZoomPercent(int percent)
{
    // Zero and negative percents are ignored.
    if (percent == zoomPercent || percent <= 0)
        return;
    // Captured at the old zoom, before `zoomPercent` changes.
    dropPicturesForZoom();
    zoomPercent = percent;
    resizeToImage();
    updateFirstTileSize();
    repaint();
    scheduleUpdate();
}

void ImageViewBase::setLabelTiles(bool label)
{
    if (label == labelTiles)
        return;
    labelTiles = label;
    refreshPictures();
}

void ImageViewBase::setCaption(const juce::String& text)
{
    caption = text;
    repaint();
}

void ImageViewBase::setPreviewImage(const vx_ptr<imageContainer>& preview)
{
    previewImage = preview;
    updateOverviewPicture();
    repaint();
}

void ImageViewBase::refreshPictures()
{
    tileMap.markStale();
    repaint();
    scheduleUpdate();
}

void ImageViewBase::dropPicturesForZoom()
{
    // Without a layer there is no geometry to capture with, so the cells are only emptied.
    if (layer)
        backdrop.capture(tileMap, geometry, zoomPercent, rotation);
    // The cells stay and only their pictures go, whereas clearTiles empties the map.
    tileMap.dropPictures();
}

void ImageViewBase::clearTiles()
{
    if (layer)
        backdrop.capture(tileMap, geometry, zoomPercent, rotation);
    tileMap.clear();
}

// ---- mouse ----

void ImageViewBase::mouseDown(const juce::MouseEvent& e)
{
    // Only with forwarding on is the event passed to the parent, with its coordinates converted to
    // the parent's; otherwise it is dropped.
    if (forwardMouse)
        if (auto* parent = getParentComponent())
            parent->mouseDown(e.getEventRelativeTo(parent));
}

void ImageViewBase::mouseDrag(const juce::MouseEvent& e)
{
    if (forwardMouse)
        if (auto* parent = getParentComponent())
            parent->mouseDrag(e.getEventRelativeTo(parent));
}

void ImageViewBase::mouseUp(const juce::MouseEvent& e)
{
    if (forwardMouse)
        if (auto* parent = getParentComponent())
            parent->mouseUp(e.getEventRelativeTo(parent));
}
