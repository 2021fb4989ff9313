/*
 * Opens a slide into the tiled view and keeps its annotation overlay, crop path and graph path
 * aligned with the view's margins, zoom and rotation. Every open goes through prepareDocument,
 * which checks the loader and index, releases the current image, and records the path, index and
 * loader; openImage then builds the levels. openFile and openPrepared also keep the slide stream
 * and its overview picture, and showAttached starts the annotation load. releaseImage detaches the
 * overlays and cancels server reads before the base release. Mouse events are passed to the
 * enclosing MyViewport, which interprets them.
 */
#include "ImageView.h"

#include "MyViewport.h"
#include "RemoteAnnotationFile.h"
#include "loaders/slide_open.h"

ImageView::ImageView() = default;

ImageView::~ImageView()
{
    // Drops the overlays, stream and base image state while the view's members are still alive.
    ImageView::releaseImage();
}

bool ImageView::prepareDocument(const juce::String& name,
                                const vx_ptr<vx_tileloader_base>& newLoader, int index)
{
    // An empty name or a null loader fails without changing lastError or the image that is shown.
    if (name.isEmpty() || !newLoader)
        return false;
    // The index is checked before releaseImage, so a bad index leaves the current document on
    // screen.
    if (index < 0 || index >= newLoader->getImageCount())
    {
        lastError = "image " + juce::String(index) + " does not exist";
        return false;
    }
    releaseImage();
    filePath = name;
    imageIndex = index;
    // True when the loader stores just one level size for this image.
    synthesizedLevels = newLoader->getLevelSizes(index).size() == 1;
    loader = newLoader;
    return true;
}

bool ImageView::openFile(const juce::String& path, int index, juce::Point<int> viewportSize)
{
    lastError = {};
    // Reopening the shown path and index returns false with lastError empty, which callers can
    // tell apart from a failure.
    if (path.isEmpty() || (path == filePath && index == imageIndex && layer))
        return false;
    const SlideOpenResult opened = openSlideFile(path.toStdString());
    if (!opened.loader)
    {
        lastError = juce::String(opened.reason);
        return false;
    }
    // A slide whose tiles can never be decoded (an unknown compression) shows nothing at all.
    if (const std::string why = opened.loader->whyUndecodable(index); !why.empty())
    {
        lastError = juce::String(why);
        return false;
    }
    if (!prepareDocument(path, opened.loader, index))
        return false;
    slideStream = opened.stream;
    // The overview is decoded on this thread before the slide is shown.
    previewImage = decodeOverviewPicture(*loader, imageIndex);
    updateOverviewPicture();
    return showAttached(viewportSize, nullptr);
}

bool ImageView::openPrepared(const PreparedSlide& slide, int index, juce::Point<int> viewportSize)
{
    lastError = {};
    if (slide.path.isEmpty() || (slide.path == filePath && index == imageIndex && layer))
        return false;
    if (!slide.opened.loader)
    {
        lastError = juce::String(slide.opened.reason);
        return false;
    }
    if (!prepareDocument(slide.path, slide.opened.loader, index))
        return false;
    slideStream = slide.opened.stream;
    // The prepared overview belongs to image 0; any other index starts with no overview picture.
    previewImage = index == 0 ? slide.overview : nullptr;
    updateOverviewPicture();
    return showAttached(viewportSize, &slide);
}

bool ImageView::showAttached(juce::Point<int> viewportSize, const PreparedSlide* prepared)
{
    // The slide shows at once; the annotation file is read on a thread of its own and its
    // regions join when it is done (a cell detector's file can hold hundreds of thousands).
    const ImageSize full = loader->getLevelSize(0, imageIndex);
    // Any previous load is reset before a new onLoaded is installed, because the handler captures
    // this view.
    annotations.reset();
    annotations.useSlideMicronsPerPixel(micronsPerPixel());
    annotations.onLoaded = [this](bool)
    {
        // When the loaded file placed any regions, the zoom is announced again so that they lay
        // out at the current zoom.
        if (annotations.positionRegions(*this) > 0)
            notifyZoom(nominalZoom(), exactZoom());
        repaint();
    };
    const juce::String annotationFile = AnnotationSet::annotationFileFor(filePath);
    // A slide on a server: its local annotations win; without them, the server's file (its
    // text is already here).
    if (prepared && prepared->serverAnnotations && !juce::File(annotationFile).exists())
        annotations.loadAnnotationText(full.width, full.height, prepared->serverAnnotationText,
                                       RemoteAnnotationFile::serverUrlFor(filePath));
    else
        annotations.startLoading(full.width, full.height, annotationFile);
    // Places the regions once now, in addition to the placement in onLoaded after the load.
    annotations.positionRegions(*this);

    if (!openImage(loader, imageIndex, viewportSize))
    {
        lastError = "cannot build the levels of the image";
        return false;
    }
    // openImage may set new margins, so the overlay offset is set only afterwards.
    annotations.setViewOffset(marginX, marginY);
    return true;
}

bool ImageView::openWithLoader(const juce::String& name, const vx_ptr<vx_tileloader_base>& source,
                               int index, juce::Point<int> viewportSize)
{
    lastError = {};
    if (!prepareDocument(name, source, index))
        return false;
    if (!openImage(loader, imageIndex, viewportSize))
    {
        lastError = "cannot build the levels of the image";
        return false;
    }
    return true;
}

juce::String ImageView::takeStoppedReason()
{
    // A stop is reported once per opened stream; releaseImage clears the flag.
    if (stopReported || !slideStream)
        return {};
    const std::string reason = slideStream->stoppedReason();
    if (reason.empty())
        return {};
    stopReported = true;
    return juce::String(reason);
}

std::unique_ptr<ImageView> ImageView::cloneForChannel(int mode, bool asGray) const
{
    // Nothing can be cloned before an image is shown.
    if (!layer || !baseLayer)
        return nullptr;
    auto clone = std::make_unique<ImageView>();
    clone->baseLayer = baseLayer;
    // The clone shares the parent's levels and threads without owning them, so releasing the clone
    // leaves the parent's chain running.
    clone->ownsChain = false;
    clone->loader = loader;
    clone->scratchContainer = vx_createImageContainer();
    if (scratchContainer && clone->scratchContainer)
        clone->scratchContainer->clone(scratchContainer.get(), false);
    clone->previewImage = previewImage;
    clone->updateOverviewPicture();
    clone->smoothZoom = smoothZoom;
    clone->imageIndex = imageIndex;
    clone->filePath = filePath;
    clone->synthesizedLevels = synthesizedLevels;
    clone->filterStates = filterStates;
    clone->rotation = rotation;
    clone->marginX = marginX;
    clone->marginY = marginY;
    clone->firstTileWidth = firstTileWidth;
    clone->firstTileHeight = firstTileHeight;
    clone->zoomPercent = zoomPercent;
    clone->levelList = levelList;
    clone->helpers = helpers;
    // Only the display mode and the gray flag differ from the parent's settings.
    clone->displayMode = mode;
    clone->channelAsGray = asGray;
    clone->previewId = 0;
    clone->layer = layer;
    clone->geometry = geometry;
    // The tile map is rebuilt over the shared layer, and resizeToImage then sizes the component
    // for it.
    clone->tileMap.reset(clone->layer, clone->isFinestLevel());
    clone->resizeToImage();
    return clone;
}

bool ImageView::setMargins(juce::Point<int> margins)
{
    const bool changed = ImageViewBase::setMargins(margins);
    // The overlays get the new origin even when the base reports no change.
    const auto origin = imageOrigin();
    annotations.setViewOffset(origin.x, origin.y);
    // Loops over pointers to both path members and skips any that is null.
    for (const auto* path : {&cropPath, &graphPath})
        if (*path)
            (*path)->setViewOffset(origin.x, origin.y);
    return changed;
}

void ImageView::notifyZoom(double nominalPercent, double exactPercent)
{
    // Before the regions hear of the zoom, so they lay themselves out on the level as drawn.
    const auto shown = shownSize();
    annotations.setShownSize(shown);
    for (const auto* path : {&cropPath, &graphPath})
        if (*path)
            (*path)->setShownSize(shown);
    ImageViewBase::notifyZoom(nominalPercent, exactPercent);
}

void ImageView::releaseImage()
{
    // The base release stops the chain's threads when this view built them (channel views
    // share their parent's and leave them running).
    setCropPath(nullptr);
    removeGraphLine();
    annotations.detachRegions();
    cancelReads();
    ImageViewBase::releaseImage();
    loader = nullptr;
    slideStream = nullptr;
    stopReported = false;
}

void ImageView::cancelReads()
{
    // A tile thread waiting on a server must not hold up the close: its read ends now.
    if (slideStream)
        slideStream->cancel();
}

bool ImageView::hasViewAdjustments() const
{
    // Adjustments count only while a file is open: filters, a rotation or a graph path.
    return filePath.isNotEmpty() && (!filters.empty() || rotation != 0 || graphPath);
}

void ImageView::setCropPath(const vx_ptr<AnnotationPath>& path)
{
    // A different path replaces the old one as both listener and child; setting the same path
    // again keeps it attached.
    if (cropPath && cropPath != path)
    {
        removeListener(cropPath.get());
        removeChildComponent(cropPath.get());
    }
    cropPath = path;
    if (!cropPath)
        return;
    // On first attachment the path learns the full-resolution size (0 x 0 without a loader), shown
    // size, rotation and zoom before it starts listening.
    if (cropPath->getParentComponent() != this)
    {
        const ImageSize full = loader ? loader->getLevelSize(0, imageIndex) : ImageSize {};
        cropPath->setImageSize(full.width, full.height);
        cropPath->setShownSize(shownSize());
        cropPath->rotationChanged(rotation);
        cropPath->zoomChanged(nominalZoom(), exactZoom());
        addListener(cropPath.get());
        addAndMakeVisible(cropPath.get());
    }
    const auto origin = imageOrigin();
    // The offset and bounds are refreshed on every call, including a repeat with the same path.
    cropPath->setViewOffset(origin.x, origin.y);
    cropPath->recomputeBounds();
}

void ImageView::setGraphPath(const vx_ptr<AnnotationPath>& path)
{
    // The graph path is not added as a child here; it only gets the shown size and the offset.
    graphPath = path;
    if (graphPath)
    {
        graphPath->setShownSize(shownSize());
        const auto origin = imageOrigin();
        graphPath->setViewOffset(origin.x, origin.y);
    }
}

void ImageView::paint(juce::Graphics& g)
{
    ImageViewBase::paint(g);
    // Without a layer there is nothing for the overlay to be placed on.
    if (!layer)
        return;
    // The regions get the exact zoom too, so the labels sit on their rulers at every zoom.
    const auto origin = imageOrigin();
    annotations.paintOverlay(g, {exactZoom(), rotation, origin.x, origin.y});
}

// ---- mouse: the viewport interprets it ----

MyViewport* ImageView::enclosingViewport() const
{
    // The nearest MyViewport ancestor; when there is none, the handlers below drop the event.
    return findParentComponentOfClass<MyViewport>();
}

void ImageView::mouseMove(const juce::MouseEvent& e)
{
    if (auto* viewport = enclosingViewport())
        viewport->mouseMove(e.getEventRelativeTo(viewport));
}

void ImageView::mouseEnter(const juce::MouseEvent& e)
{
    if (auto* viewport = enclosingViewport())
        viewport->mouseEnter(e.getEventRelativeTo(viewport));
}

void ImageView::mouseExit(const juce::MouseEvent& e)
{
    if (auto* viewport = enclosingViewport())
        viewport->mouseExit(e.getEventRelativeTo(viewport));
}

void ImageView::mouseDown(const juce::MouseEvent& e)
{
    if (auto* viewport = enclosingViewport())
        viewport->mouseDown(e.getEventRelativeTo(viewport));
}

void ImageView::mouseDrag(const juce::MouseEvent& e)
{
    if (auto* viewport = enclosingViewport())
        viewport->mouseDrag(e.getEventRelativeTo(viewport));
}

void ImageView::mouseUp(const juce::MouseEvent& e)
{
    // A click without movement first tries to select a region, and the event still goes on to the
    // viewport.
    if (e.getDistanceFromDragStart() == 0 && annotations.selectRegionAt(e.position))
        repaint();
    if (auto* viewport = enclosingViewport())
        viewport->mouseUp(e.getEventRelativeTo(viewport));
}

void ImageView::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (auto* viewport = enclosingViewport())
        viewport->mouseWheelMove(e.getEventRelativeTo(viewport), wheel);
}
