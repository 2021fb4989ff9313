#pragma once

#include "AnnotationPath.h"
#include "AnnotationSet.h"
#include "ImageViewBase.h"
#include "PreparedSlide.h"

#include <memory>

class MyViewport;

// The view of an open document: an ImageViewBase with the slide's file path, its annotation
// set drawn over the tiles, the output-crop and graph regions, and mouse input handed to the
// enclosing viewport.
//
// Use: construct, openFile (or openWithLoader), put it in a MyViewport with setImageView; the
// viewport drives tick and zoom. releaseImage stops its decoding; destroying the view releases
// the image. Message thread only.
class ImageView : public ImageViewBase
{
public:
    ImageView();
    ~ImageView() override;

    // Opens image `imageIndex` of a slide file, reads the annotation file beside it and the
    // stored overview picture, and fits the image to the viewport size. False, with the reason
    // in getLastError(), when the file cannot be opened or shown.
    bool openFile(const juce::String& path, int imageIndex, juce::Point<int> viewportSize);
    // The same with a slide opened on a worker thread (a slide on a web server): nothing is
    // read here; annotations come from the local file of the slide when there is one, else from
    // what was read beside it on the server.
    bool openPrepared(const PreparedSlide& slide, int imageIndex, juce::Point<int> viewportSize);
    // The same with a loader made elsewhere (the three-file merge): no annotation file and no
    // overview picture.
    bool openWithLoader(const juce::String& name, const vx_ptr<vx_tileloader_base>& loader,
                        int imageIndex, juce::Point<int> viewportSize);
    // A view of one channel sharing this view's levels, loader and decoding.
    std::unique_ptr<ImageView> cloneForChannel(int mode, bool asGray) const;

    bool setMargins(juce::Point<int> margins) override;
    void notifyZoom(double nominalPercent, double exactPercent) override;
    void releaseImage() override;
    // Ends every read of the slide's stream now (a slide on a server that stopped answering):
    // whatever waits on the tile threads next is not held up by it. Before a release.
    void cancelReads();
    bool pollTiles() override { return false; }
    bool hasViewAdjustments() const override;

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    const juce::String& getFilePath() const { return filePath; }
    void setFilePath(const juce::String& path) { filePath = path; }
    const juce::String& getLastError() const { return lastError; }
    // Once, why the slide's stream stopped reading for good (its file changed on the server);
    // empty otherwise and on later calls.
    juce::String takeStoppedReason();
    AnnotationSet& getAnnotations() { return annotations; }
    const AnnotationSet& getAnnotations() const { return annotations; }
    bool isExportBusy() const { return exportBusy; }
    void setExportBusy(bool busy) { exportBusy = busy; }
    const vx_ptr<AnnotationPath>& getCropPath() const { return cropPath; }
    void setCropPath(const vx_ptr<AnnotationPath>& path);
    const vx_ptr<AnnotationPath>& getGraphPath() const { return graphPath; }
    void setGraphPath(const vx_ptr<AnnotationPath>& path);
    // The graph line: a region of type 6 from (startX, row) to (endX, row + 1) in
    // full-resolution pixels, made on first use and held by the view alone (never by a layer,
    // never saved with the annotations).
    void setGraphLine(int row, int startX, int endX, juce::Colour colour);
    // The bounding box of the line's vertices (all zero without a line).
    juce::Rectangle<int> getGraphLineBounds() const;
    void removeGraphLine();

private:
    MyViewport* enclosingViewport() const;
    bool prepareDocument(const juce::String& name, const vx_ptr<vx_tileloader_base>& newLoader,
                         int index);
    // Reads the annotations (from `prepared` when the local file is missing) and builds the
    // levels; the loader is attached.
    bool showAttached(juce::Point<int> viewportSize, const PreparedSlide* prepared);

    bool exportBusy = false;
    AnnotationSet annotations;
    juce::String filePath;
    vx_ptr<AnnotationPath> cropPath;
    vx_ptr<AnnotationPath> graphPath;
    juce::String lastError;
    vx_ptr<vx_stream> slideStream; // what the loader reads; cancelled when the image goes
    bool stopReported = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ImageView)
};
