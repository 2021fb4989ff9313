#pragma once

#include "AnnotationLayer.h"
#include "AnnotationPath.h"
#include "AnnotationXmlReader.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

// The annotations of one document view: layers of regions, the microns per pixel their
// measurements use, and the XML file beside the slide they are read from and written to.
//
// Owned by the view; message thread only. Call order: construction (runs reset), then
// loadAnnotations and useSlideMicronsPerPixel in either order, positionRegions and
// setViewOffset once the view exists, then the editing operations; saveAnnotations at any
// time. Failures of load and save leave the set and the file on disk as they were and
// describe themselves in getLastError().
class AnnotationSet
{
public:
    static constexpr const char* defaultMppText = "0.466667";

    AnnotationSet();
    ~AnnotationSet();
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

    // The slide's own microns per pixel. The text written to the file is the value read from
    // the annotation file when it had one, else the slide's; measuring uses the file's value
    // when it is positive, else the slide's. Returns the value in effect, which every region
    // receives.
    double useSlideMicronsPerPixel(double slideMicronsPerPixel);

    // The file text; empty when there is no template.
    juce::String createAnnotationText() const;

    // Replaces the file through a temporary file beside it, creating the folder when missing.
    // A file that could not be read, or was read only in part, is first kept beside it as
    // ".bak" so nothing of it is lost. Clears `modified` on success.
    bool saveAnnotations(const juce::String& path);

    AnnotationLayer* addLayer();
    bool removeLayer(int layerId);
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

    // Gives every region the image size, the view offset and its layer colour, and makes
    // regions without a parent children and listeners of the view. Returns how many were
    // added: the view then sends its zoom and rotation again so they start with its values.
    int positionRegions(juce::Component& view);
    void setViewOffset(int x, int y);
    // Takes every region out of the view (the view is releasing its image).
    void detachRegions();

    // Ruler measurement labels, drawn by the view's paint after the tiles. `imageToView`
    // maps full-resolution pixels to the graphics' coordinates.
    void drawRulerLabels(juce::Graphics& g, const juce::AffineTransform& imageToView) const;

    // What the view knows when it paints: zoom (best the exact zoom the regions get, so the
    // labels sit on their rulers), rotation and margins. Builds the transform from the image
    // size and draws the ruler labels.
    struct ViewGeometry
    {
        double zoomPercent = 100.0;
        int rotation = 0;
        int marginX = 0;
        int marginY = 0;
    };
    void paintOverlay(juce::Graphics& g, const ViewGeometry& geometry) const;

    double getMicronsPerPixel() const { return micronsPerPixel; }
    const std::vector<std::unique_ptr<AnnotationLayer>>& getLayers() const { return layers; }
    int getCurrentLayerId() const { return currentLayerId; }
    // Only an existing layer can become current.
    bool setCurrentLayerId(int layerId);
    const juce::String& getMppText() const { return mppText; }
    bool isModified() const { return modified; }
    void setModified(bool isModified) { modified = isModified; }
    int getImageWidth() const { return imageWidth; }
    int getImageHeight() const { return imageHeight; }
    const juce::XmlElement* getTemplateDocument() const { return templateDocument.get(); }

    const juce::String& getLastError() const { return lastError; }
    // Layers and regions the last load skipped.
    int getSkippedCount() const { return skippedCount; }

    // Asked before a region is deleted; by default the "Delete Annotation" question box.
    std::function<bool()> confirmDelete;

private:
    void rebuildTemplate();
    void applyMicronsPerPixel();
    std::unique_ptr<AnnotationLayer> readLayer(juce::XmlElement& element);
    bool loadRead(AnnotationXmlReader::Result read, const juce::String& path);
    vx_ptr<AnnotationPath> findSelected(AnnotationLayer** layerOut, size_t* indexOut) const;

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
    int viewOffsetX = 0;
    int viewOffsetY = 0;
    // The file whose content must be kept before the next save replaces it.
    juce::String keepBeforeSaving;
    int skippedCount = 0;
    juce::String lastError;
};
