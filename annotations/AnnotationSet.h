#pragma once

#include "AnnotationHistory.h"
#include "AnnotationLayer.h"
#include "AnnotationPath.h"
#include "RegionIndex.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <unordered_map>
#include <vector>

struct AnnotationFileContent;
class AnnotationLoader;

// The annotations of one document view: layers of regions, the microns per pixel their
// measurements use, and the XML file beside the slide they are read from and written to.
//
// Drawing scales with what is in view, not with the number of regions: the set keeps an index
// of the regions' outlines and draws those in view itself (paintOverlay), as dots once they are
// smaller than a few pixels. Only a selected region becomes a component of the view (for its
// handles and its label editor); regions are never made components all at once.
//
// A file can be read on a thread of its own (startLoading): the slide shows at once and the
// regions join when they are read. Saving first waits for a load in progress, so a save never
// writes a set that is still arriving.
//
// Owned by the view; message thread only. Call order: construction (runs reset), then
// loadAnnotations (or startLoading) and useSlideMicronsPerPixel in either order, positionRegions
// and setViewOffset once the view exists, then the editing operations; saveAnnotations at any
// time. Failures of load and save leave the set and the file on disk as they were and
// describe themselves in getLastError().
class AnnotationSet : public AnnotationEditRecorder
{
public:
    static constexpr const char* defaultMppText = "0.466667";

    AnnotationSet();
    ~AnnotationSet() override;
    AnnotationSet(const AnnotationSet&) = delete;
    AnnotationSet& operator=(const AnnotationSet&) = delete;

    // The annotation file of a slide: its path less the last four characters of the file
    // name, plus ".xml" (slide.svs -> slide.xml, slide.tif -> slide.xml, slide.tiff ->
    // slide..xml), always in the slide's own folder. Empty when there is no file name. For a
    // slide on a web server, the local file that keeps its annotations (RemoteAnnotationFile).
    static juce::String annotationFileFor(const juce::String& slidePath);

    // Drops every layer (their regions leave the view), rebuilds the template root from the
    // microns-per-pixel text and clears the current layer.
    void reset();

    // Reads the file and replaces the layers with its layers. False when the file is missing,
    // empty, unreadable, not XML or not rooted in <Annotations>; the layers then stay as they
    // were. Layers without `Id` and regions without `Id`, `Type`, `Zoom` or a usable vertex
    // are skipped (counted in getSkippedCount()).
    bool loadAnnotations(int imageWidth, int imageHeight, const juce::String& path);
    // The same from a file's text already read (the file beside a slide on a server); `origin`
    // names it in messages.
    bool loadAnnotationText(int imageWidth, int imageHeight, const juce::String& text,
                            const juce::String& origin);

    // The same on a thread of its own; the layers are taken in on the message thread when it
    // is done (or at finishLoading), and then onLoaded runs with the result. Regions drawn in
    // the meantime are kept: they join the current layer of what was read.
    void startLoading(int imageWidth, int imageHeight, const juce::String& path);
    bool isLoading() const { return loader != nullptr; }
    // Waits for the load in progress and takes it in; false when it failed or none ran.
    bool finishLoading();
    std::function<void(bool loaded)> onLoaded;

    // The slide's own microns per pixel. The text written to the file is the value read from
    // the annotation file when it had one, else the slide's; measuring uses the file's value
    // when it is positive, else the slide's. Returns the value in effect, which every region
    // receives.
    double useSlideMicronsPerPixel(double slideMicronsPerPixel);

    // The file text; empty when there is no template. While a load runs it holds only what
    // was taken in so far.
    juce::String createAnnotationText() const;

    // Replaces the file through a temporary file beside it, creating the folder when missing
    // (temporary files that earlier, interrupted saves of the file left behind are removed).
    // A load in progress is finished first. A file that could not be read, or was read only in
    // part, is first kept beside it as ".bak" so nothing of it is lost. Clears `modified` on
    // success.
    bool saveAnnotations(const juce::String& path);

    // Undo and redo of the changes made through the set's own operations (regions added and
    // deleted, layers added, deleted, renamed and recoloured). `modified` follows: back at the
    // state last saved or loaded, nothing is unsaved.
    bool undo();
    bool redo();
    bool canUndo() const { return history.canUndo(); }
    bool canRedo() const { return history.canRedo(); }
    // A region in the view was edited by the user: the change becomes a step of the history.
    void regionEdited(AnnotationPath& region, std::unique_ptr<juce::XmlElement> before) override;

    AnnotationLayer* addLayer();
    // Both false for a missing layer or no change.
    bool renameLayer(int layerId, const juce::String& name);
    bool recolourLayer(int layerId, juce::Colour colour);
    bool removeLayer(int layerId);
    // What the user's Delete does to a layer: a layer that holds regions goes only after
    // confirmDeleteLayer agrees, since all its regions go with it; an empty one goes at once.
    bool deleteLayer(int layerId);
    AnnotationLayer* findLayer(int layerId) const;
    // Appends a drawn region to the current layer (a first layer is created when there is
    // none) and selects it; false when the current layer does not exist.
    bool addRegion(const vx_ptr<AnnotationPath>& region);
    void selectOnly(int serial);
    // Asks (confirmDelete) and removes the first selected region; the next one in its layer
    // becomes selected.
    bool deleteSelectedRegion();
    bool removeRegionBySerial(int serial);
    void commitSelectedTexts();
    // Selects the first region hit by a click at a point of the view component (margins
    // included); a click on no region changes nothing.
    bool selectRegionAt(juce::Point<float> viewComponentPoint);

    // Connects the set to its view (a component that is also the view's ParamListenerHandler)
    // and makes the regions that need a component (the selected ones, at most
    // maxRegionComponents) children and listeners of it, with the image size, the view offset
    // and their layer colour. Returns how many were added: the view then sends its zoom and
    // rotation again so they start with its values. Later selections attach and detach
    // regions by themselves.
    int positionRegions(juce::Component& view);
    void setViewOffset(int x, int y);
    // The unturned image as the view draws it; the view tells it before each zoom change.
    void setShownSize(juce::Point<double> size);
    // Takes every region out of the view and forgets the view (it is releasing its image).
    void detachRegions();
    static constexpr size_t maxRegionComponents = 64;

    // Ruler measurement labels of every ruler. `imageToView` maps full-resolution pixels to the
    // graphics' coordinates.
    void drawRulerLabels(juce::Graphics& g, const juce::AffineTransform& imageToView) const;
    // One ruler's label ("12.3 um" on a box of `colour` at the ruler's middle); nothing for a
    // ruler that measured nothing. The drawing tools use it for their preview.
    static void drawRulerLabel(juce::Graphics& g, const AnnotationPath& region, juce::Colour colour,
                               const juce::AffineTransform& imageToView);

    // What the view knows when it paints: zoom (best the exact zoom the regions get, so the
    // labels sit on their rulers), rotation and margins.
    struct ViewGeometry
    {
        double zoomPercent = 100.0;
        int rotation = 0;
        int marginX = 0;
        int marginY = 0;
    };
    // Draws, within the graphics' clip, the regions that are no component (outlines, labels
    // with text; dots for outlines of under three pixels) and every ruler's label. The view
    // calls it after its tiles; clicks are then judged against the same geometry.
    void paintOverlay(juce::Graphics& g, const ViewGeometry& geometry) const;
    // Regions in a rectangle of full-resolution pixels, in layer order (for tests and tools).
    std::vector<AnnotationPath*> regionsWithin(juce::Rectangle<float> imageArea) const;

    double getMicronsPerPixel() const { return micronsPerPixel; }
    const std::vector<std::unique_ptr<AnnotationLayer>>& getLayers() const { return layers; }
    int getCurrentLayerId() const { return currentLayerId; }
    // Only an existing layer can become current.
    bool setCurrentLayerId(int layerId);
    const juce::String& getMppText() const { return mppText; }
    bool isModified() const { return modified; }
    // A change the history cannot take back: the saved state can no longer be reached by undo.
    void setModified(bool isModified)
    {
        modified = isModified;
        if (isModified)
            history.forgetSaved();
    }
    int getImageWidth() const { return imageWidth; }
    int getImageHeight() const { return imageHeight; }
    const juce::XmlElement* getTemplateDocument() const { return templateDocument.get(); }

    const juce::String& getLastError() const { return lastError; }
    // Layers and regions the last load skipped.
    int getSkippedCount() const { return skippedCount; }

    // Asked before a region is deleted; by default the "Delete Annotation" question box.
    std::function<bool()> confirmDelete;
    // Asked before a layer with regions is deleted; by default the "Delete Layer" question box.
    std::function<bool(const AnnotationLayer&)> confirmDeleteLayer;

private:
    juce::Point<double> shownFor(double zoomPercent) const;
    void rebuildTemplate();
    // History steps: take out and put back layers and regions exactly where they were.
    std::unique_ptr<AnnotationLayer> takeLayer(int layerId, size_t* indexOut);
    void insertLayer(size_t index, std::unique_ptr<AnnotationLayer> layer);
    void insertRegion(int layerId, size_t index, const vx_ptr<AnnotationPath>& region);
    void afterReplay();
    void recordRemoval(int selectedBefore, int layerId, size_t index,
                       const vx_ptr<AnnotationPath>& region);
    // Records a step that also puts back the selection it found (`selectedBefore`) or left.
    void recordStep(int selectedBefore, std::function<void()> undoStep,
                    std::function<void()> redoStep);
    int selectedSerial() const;
    void applyMicronsPerPixel();
    bool adopt(AnnotationFileContent content, const juce::String& path);
    vx_ptr<AnnotationPath> findSelected(AnnotationLayer** layerOut, size_t* indexOut) const;
    // A new id one past the largest, or the smallest free one once the largest is INT_MAX.
    template <class Ids> static int nextId(const Ids& ids);

    // The view side (AnnotationSetView.cpp).
    void attach(const vx_ptr<AnnotationPath>& region);
    void detach(AnnotationPath& region);
    void detachAll();
    // Attaches the selected regions and detaches the others, after selection changes.
    void syncAttachments();
    void ensureIndex() const;
    void rebuildIndex() const;
    void noteIndexed() const;
    void indexRegion(AnnotationPath& region, uint64_t order) const;
    uint64_t orderOfNew(const AnnotationLayer& layer) const;
    void changed() const { ++drawStamp; }
    void markAttached(AnnotationPath& region, bool isAttached) const;
    template <class Visit> void visitWithin(juce::Rectangle<float> imageArea, Visit&& visit) const;

    AnnotationHistory history;
    double micronsPerPixel = 0.466667;
    std::vector<std::unique_ptr<AnnotationLayer>> layers;
    int currentLayerId = -1;
    juce::String mppText {defaultMppText};
    bool modified = false;
    int imageWidth = 0;
    int imageHeight = 0;
    std::unique_ptr<juce::XmlElement> templateDocument;

    // A root read from a file keeps its other attributes and its children that are not
    // layers, so other tools' data survives a save.
    std::unique_ptr<juce::XmlElement> fileRootAttributes;
    std::unique_ptr<juce::XmlElement> fileRootChildren;
    bool mppFromFile = false;
    double slideMicronsPerPixel = 0.0;
    juce::Point<double> shownSize;
    int viewOffsetX = 0;
    int viewOffsetY = 0;
    // The file whose content must be kept before the next save replaces it.
    juce::String keepBeforeSaving;
    int skippedCount = 0;
    juce::String lastError;
    std::unique_ptr<AnnotationLoader> loader;
    // Lets the message posted by the loading thread find this set while the load is current.
    std::shared_ptr<AnnotationSet*> loaderToken;

    // The view side.
    juce::Component::SafePointer<juce::Component> view;
    ParamListenerHandler* viewListeners = nullptr;
    std::vector<vx_ptr<AnnotationPath>> attached;
    mutable ViewGeometry lastGeometry;
    mutable bool painted = false;
    // The index and the layer versions it was built or last brought up to date for.
    mutable RegionIndex index;
    mutable bool indexValid = false;
    mutable std::vector<std::pair<const AnnotationLayer*, uint64_t>> indexedVersions;
    mutable std::vector<const RegionIndex::Entry*> candidates;
    mutable std::unordered_map<juce::String, juce::Point<int>> labelSizes;
    // Grows with every change that can alter what paintOverlay draws.
    mutable uint64_t drawStamp = 0;
    // The dots of a whole view that fits in a picture of moderate size (the fitted slide, where
    // every region is a dot), kept while nothing changes: repaints then cost one picture.
    struct DotsKey
    {
        double zoomPercent = 0.0;
        int rotation = -1;
        uint64_t stamp = ~uint64_t {0};
        std::vector<juce::uint32> colours;
        bool operator==(const DotsKey&) const = default;
    };
    mutable DotsKey dotsKey;
    mutable juce::Image dots;
    mutable juce::Point<int> dotsOrigin; // of the picture, in view pixels
    // With the kept dots: the view's other regions, sorted out once (outlines, rulers, texts).
    mutable std::vector<const RegionIndex::Entry*> keptOutlines, keptRulers, keptTexts;
    mutable juce::Image clipDots;
};
