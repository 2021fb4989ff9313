#pragma once

#include "ImageFilter.h"
#include "ParamListener.h"
#include "TileBackdrop.h"
#include "TileMap.h"
#include "ViewGeometry.h"
#include "ZoomSteps.h"
#include "core/vx_image_container.h"
#include "core/vx_ptr.h"
#include "core/vx_tile_layer.h"
#include "core/vx_tileloader_base.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <map>
#include <vector>

// The component that shows one image of a slide at the current level, zoom percent, rotation
// and display mode. Its tile map keeps the cells that have been on screen with ready-to-draw
// pictures and asks the current level for missing tiles (never decoding itself); until a cell
// has a picture, paint shows the earlier pictures or the overview beneath it. The cache stays
// under a pixel budget.
//
// Call order: construct, openImage (or attachChain for a view over another view's threads),
// then paint / tick / the setters in any order; releaseImage before the chain is dropped.
// Message thread only: decoding runs on the layers' threads; the view collects finished tiles
// on tick and on its own short wake-up while tiles are awaited, in passes that stop after a few
// milliseconds of picture building. Paint only draws. Holds its loader and layers (counted),
// its filters (counted) and its tiles' pictures; listeners are not owned.
class ImageViewBase : public juce::Component,
                      public ParamListenerHandler,
                      private TileMap::Host,
                      private juce::Timer
{
public:
    static constexpr int64_t cacheBudgetPixels = 16777215;
    static constexpr int captionHeight = 24;
    static constexpr int prefetchRing = 2;
    static constexpr int resultsKeptPerThread = 15;
    // How often waiting tiles are collected while any is awaited.
    static constexpr int wakeUpIntervalMs = 15;
    // Picture building per pass on the message thread, so that no pass delays a frame.
    static constexpr double passBudgetMs = 6.0;
    // The largest stand-in composed for the cells still waiting (a 4K screen).
    static constexpr int64_t maxBackdropPixels = 3840 * 2160;

    ImageViewBase();
    ~ImageViewBase() override;

    // Parameter broadcasts, with the view's own reaction first.
    void notifyDisplayMode(int mode, bool channelAsGray) override;
    void addFilter(ImageFilter* filter) override;
    void updateFilter(ImageFilter* filter) override;
    void removeFilter(ImageFilter* filter) override;

    // Stores the margins and resizes when they changed; true when they changed.
    virtual bool setMargins(juce::Point<int> margins);
    virtual void releaseImage();
    // Steps every cell of the map (thumbnail views); true when a picture was built.
    virtual bool pollTiles();
    virtual void fillFromPreviewImage();
    virtual bool hasViewAdjustments() const;

    // Attaches the loader, builds the levels, fits the image to the viewport size, starts
    // decoding. False (no level) when the levels cannot be built.
    bool openImage(const vx_ptr<vx_tileloader_base>& loader, int imageIndex,
                   juce::Point<int> viewportSize);
    // For a view over an existing chain (thumbnail, magnifier): takes the chain's finest layer
    // as its full-resolution level and `current` (or the finest) as its level; no fitting.
    bool attachChain(const vx_ptr<vx_tileloader_base>& loader, int imageIndex,
                     const vx_ptr<vx_tile_layer>& finest, const vx_ptr<vx_tile_layer>& current);

    // Geometry in view orientation.
    ImageSize imageSize() const;
    // The image as drawn before any turn: the level cut to whole pixels, then zoomed.
    juce::Point<double> shownSize() const;
    ImageSize tileSize() const;
    ImageSize tileCounts() const;
    ImageSize firstTileSize() const { return {firstTileWidth, firstTileHeight}; }
    // Tiles touched by rect (component coordinates; with subtractMargins the image origin is
    // subtracted first, otherwise rect is relative to the image origin).
    TileRange visibleTileRange(juce::Rectangle<int> rect, bool subtractMargins) const;
    // Top-left corner of the image inside the component.
    juce::Point<int> imageOrigin() const;
    // Where a view tile lies, in component coordinates.
    juce::Rectangle<int> tileBounds(int col, int row) const;
    double nominalZoom() const;
    double exactZoom() const;
    double micronsPerPixel() const;

    // Parameter setters; each repaints.
    void setLayer(const vx_ptr<vx_tile_layer>& newLayer);
    void setRotation(int quarterTurns);
    void setDisplayMode(int mode);
    void setChannelAsGray(bool asGray);
    void setSmoothZoom(bool smooth);
    void setZoomPercent(int percent);
    void setLabelTiles(bool label);
    void setCaption(const juce::String& text);
    void setPreviewImage(const vx_ptr<imageContainer>& preview);
    void setForwardMouse(bool forward) { forwardMouse = forward; }
    void setFillMissingWhite(bool white) { fillMissingWhite = white; }
    void setPreviewId(int id) { previewId = id; }

    int getRotation() const { return rotation; }
    int getDisplayMode() const { return displayMode; }
    bool getChannelAsGray() const { return channelAsGray; }
    bool getSmoothZoom() const { return smoothZoom; }
    int getZoomPercent() const { return zoomPercent; }
    bool getLabelTiles() const { return labelTiles; }
    int getImageIndex() const { return imageIndex; }
    int getPreviewId() const { return previewId; }
    int getMarginX() const { return marginX; }
    int getMarginY() const { return marginY; }
    bool hasSynthesizedLevels() const { return synthesizedLevels; }
    const vx_ptr<vx_tile_layer>& getLayer() const { return layer; }
    const vx_ptr<vx_tile_layer>& getBaseLayer() const { return baseLayer; }
    const vx_ptr<vx_tileloader_base>& getLoader() const { return loader; }
    const vx_ptr<imageContainer>& getPreviewImage() const { return previewImage; }
    const std::vector<vx_ptr<ImageFilter>>& getFilters() const { return filters; }
    // The loader's stored levels of the image: (ordinal, width, height).
    struct StoredLevel
    {
        int ordinal = 0;
        int width = 0;
        int height = 0;
    };
    const std::vector<StoredLevel>& getLevelList() const { return levelList; }
    // Level sizes of the chain, finest first.
    std::vector<juce::Point<int>> chainLevelSizes() const;
    // How many levels lie between the current level and the full-resolution one.
    int finerLevelCount() const;

    // Zoom steps on (level, zoom percent); each step ends with notifyZoom.
    bool canZoomIn() const;
    bool canZoomOut() const;
    void stepZoomIn();
    void stepZoomOut();
    std::vector<double> zoomSteps() const;
    // Selects the level whose width equals `width`, keeping the zoom percent.
    void showLevelBySize(int width, int height);
    // Zoom to fit: the fit of opening for this viewport size, applied to single-level images
    // too (opening leaves those at 100 %; here their synthesised levels serve).
    void fitToSize(juce::Point<int> viewportSize);

    // Decoding of the current level: start it (with one or two helper threads), pause the
    // helpers (another document became active), or stop every thread of the chain.
    void startDecoding(bool twoHelpers);
    void pauseDecoding();

    // Periodic tile work, driven by the viewport with its visible area in component pixels.
    void tick(juce::Rectangle<int> visibleRect);
    // The area on screen (component pixels): its cells are collected on the wake-up; the
    // completeness trace looks at it.
    void setVisibleArea(juce::Rectangle<int> visibleRect);
    juce::Rectangle<int> getVisibleArea() const;
    // Every visible cell shows its real tile (or is known to be missing for good).
    bool isViewComplete() const;
    // Collects and pictures the visible cells within one pass's budget; true while any waits.
    bool updateVisible(bool rerequest);
    // True once when the first view to settle after opening showed no tile at all, every one
    // having failed for good: the slide cannot be seen and the user is told.
    bool takeFailedViewReport();

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    // Renders a rectangle (view pixels relative to the image origin) into a picture without
    // waiting; `incomplete` tells whether some tile was not ready.
    bool renderRegion(juce::Rectangle<int> rect, juce::Image& image, bool& incomplete);
    // The same into a container of pixel format 1, decoding missing tiles synchronously.
    bool renderRegionToContainer(juce::Rectangle<int> rect, imageContainer* container);

    // Readouts at a component point: the shown colour (display modes other than 5..9) or the
    // raw 16-bit samples (modes 5..9); `converted` receives the point relative to the image.
    bool readDisplayColour(juce::Point<int> point, juce::Colour& colour,
                           juce::Point<int>& converted);
    bool readRawSamples(juce::Point<int> point, uint16_t samples[3], juce::Point<int>& converted);

    // Per-image view state: "Rot" and the filters' saved states ("Filter:" + id, Base64).
    void saveViewState(juce::PropertySet& properties) const;
    void restoreViewState(const juce::PropertySet& properties);
    bool prepareFilter(ImageFilter* filter);
    void storeFilterState(const juce::String& id, const juce::var& value);
    const std::map<juce::String, juce::var>& getFilterStates() const { return filterStates; }
    // Makes the filter a restored state names; the application registers the levels filter.
    using FilterFactory = std::function<vx_ptr<ImageFilter>(const juce::String& id)>;
    static void setFilterFactory(FilterFactory factory);

    // Introspection for tests and the magnifier.
    const TileMap::Cells& getTiles() const { return tileMap.cells(); }
    int64_t cachePixels() const { return tileMap.cachePixels(); }

protected:
    // TileMap::Host
    TilePosition levelPositionOf(int col, int row) const override;
    bool buildPicture(TileEntry& entry) override { return buildDisplay(entry, true, true); }
    void tileStored(TileEntry& entry) override;
    void repaintCell(const TileEntry& entry) override;

    bool buildDisplay(TileEntry& entry, bool withFilters, bool withLabel);
    void ensureBorder(TileEntry& entry);
    void drawTileLabel(TileEntry& entry) const;
    // The parameters of the pictures changed: they are rebuilt, shown meanwhile as they are.
    void refreshPictures();
    // Rebuilds every tile's picture for the current display mode and tells the listeners.
    void applyDisplayMode();
    // The cells go (a new level or rotation): what they showed stays as the backdrop.
    void clearTiles();
    // No level any more, nothing of the old image kept (another image comes, or none).
    void forgetTiles();
    // The pictures no longer fit (a new zoom): the backdrop keeps them meanwhile.
    void dropPicturesForZoom();
    void resizeToImage();
    void updateFirstTileSize();
    int serpentineOrder(int col, int row) const;
    bool isFinestLevel() const;
    // The layer itself or the nearest finer layer that decodes.
    vx_ptr<vx_tile_layer> decodingLayerFor(const vx_ptr<vx_tile_layer>& from) const;
    void stopRequestsOf(const vx_ptr<vx_tile_layer>& level);
    void beginZoomTrace();
    void traceCompleteness();
    void trimToBudget(const TileRange& range);
    // Collection starts at once and continues on the wake-up while tiles are awaited.
    void scheduleUpdate();
    void timerCallback() override;
    void paintFailedCell(juce::Graphics& g, juce::Rectangle<int> cell) const;
    // The overview picture as the toolkit draws it, for the backdrop.
    void updateOverviewPicture();
    ZoomSteps::State zoomState() const;
    void applyZoomState(const ZoomSteps::State& next);

    bool labelTiles = false;
    bool smoothZoom = true;
    int imageIndex = 0;
    vx_ptr<imageContainer> scratchContainer;
    bool synthesizedLevels = false;
    juce::String caption;
    std::map<juce::String, juce::var> filterStates;
    std::vector<vx_ptr<ImageFilter>> filters;
    int rotation = 0;
    int displayMode = 3;
    bool channelAsGray = false;
    int marginX = 0;
    int marginY = 0;
    vx_ptr<imageContainer> previewImage;
    int previewId = -1;
    bool forwardMouse = false;
    TileMap tileMap {*this};
    TileBackdrop backdrop;
    vx_ptr<vx_tile_layer> layer;
    vx_ptr<vx_tile_layer> baseLayer;
    vx_ptr<vx_tileloader_base> loader;
    std::vector<StoredLevel> levelList;
    int firstTileWidth = 0;
    int firstTileHeight = 0;
    int zoomPercent = 100;
    bool fillMissingWhite = false;

    LevelGeometry geometry; // of `layer`
    int tickCount = 0;
    // Helper decode threads wanted for the level shown (0 while another document is active).
    int helpers = 0;
    // The chain was built by openImage (and is shut down with the image), not lent by another
    // view.
    bool ownsChain = false;
    juce::Rectangle<int> visibleArea; // component pixels; empty = the whole component
    // Completeness trace: waiting for the first complete view, or for one after a zoom.
    bool awaitingFirstComplete = false;
    bool awaitingZoomComplete = false;
    // The first settled view after opening: looked at (whether every tile failed), reported.
    bool firstSettleChecked = false;
    bool failedViewPending = false;

private:
    static FilterFactory& filterFactory();
    // Takes the image's loader, display mode, level list and a tile-sized filter container.
    void adoptLoader(const vx_ptr<vx_tileloader_base>& newLoader, int index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ImageViewBase)
};
