#pragma once

#include "AnnotationLabel.h"
#include "AnnotationPathListener.h"
#include "ParamListener.h"
#include "core/vx_ptr.h"
#include "core/vx_refcount.h"
#include "xml/xml_packed.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One annotation region: its `Region` element (all persistent state), the geometry derived
// from it, and the component that paints it over the image view.
//
// A region read from a file keeps its element packed as read (a fraction of the toolkit's
// element tree) until something asks for the element or changes it; its label editor is made
// only when it is first needed. Most regions of a large set are never a component at all: the
// set draws them from its index and makes a region a child of the view only while it is
// selected (AnnotationSet).
//
// Counted: layers, the view and tools hold vx_ptr references and the last release destroys
// the region, which then leaves its parent's listener set and its parent. Message thread
// only, except createFromFile, which a loading thread may call (the region is no component of
// anything yet). Coordinates: points and `imagePath` are full-resolution image pixels;
// `viewPath` is in view pixels (image origin at 0,0); the component sits at the view offset
// (the view's margins) plus the outline's position, 8 pixels out.
//
// Call order for a region shown in a view: setImageSize, setViewOffset, then the view's
// rotation and zoom notifications (or rotationChanged/zoomChanged directly); each recomputes
// the bounds when its value changed.
// (vx_refcount comes first so that its `delete this` needs no pointer adjustment.)
class AnnotationPath;

// Told of a change the user made to one region (a handle drag, a label text) with the element
// as it was before, so the change can be taken back. The annotation set is one.
class AnnotationEditRecorder
{
public:
    virtual ~AnnotationEditRecorder() = default;
    virtual void regionEdited(AnnotationPath& region, std::unique_ptr<juce::XmlElement> before) = 0;
};

class AnnotationPath : public vx_refcount,
                       public juce::Component,
                       public ParamListener,
                       public juce::TextEditor::Listener,
                       public AnnotationPathListenerHandler
{
public:
    enum Type
    {
        freehand = 0,
        rectangle = 1,
        ellipse = 2,
        arrow = 3,
        ruler = 4,
        crop = 5,
        graphLine = 6,
    };

    // Commands the region invokes through the application (see setCommandInvoker).
    static constexpr int markAnnotationsChangedCommand = 20487;
    static constexpr int graphSelectionCommand = 20488;

    // Coordinates farther out than this are not a slide's; such vertices are skipped when
    // a file is read, which also keeps view bounds inside int range at any zoom.
    static constexpr double maxCoordinate = 1.0e7;

    // A region for a layer or the view: the full `Region` element and the next serial.
    static vx_ptr<AnnotationPath> createFull(bool withLabel);
    // A throw-away region for a tool's preview: minimal element, serial -1.
    static vx_ptr<AnnotationPath> createPreview(bool withLabel);
    // A region read from a file: its element as read and the usable vertices of its first
    // `Vertices` child (the caller has checked that the element has `Id`, `Type` and `Zoom`
    // and that there is at least one vertex). No bounds are computed until it joins a view.
    static vx_ptr<AnnotationPath> createFromFile(PackedXml element,
                                                 const std::vector<juce::Point<double>>& points,
                                                 bool withLabel);
    // The usable coordinate of a vertex attribute (a number no farther out than maxCoordinate).
    static std::optional<double> vertexCoordinate(std::string_view text);

    ~AnnotationPath() override;

    // Where label edits report a changed text (command 20487); the application sets it once.
    static void setCommandInvoker(std::function<void(int)> invoker);

    // --- Model -------------------------------------------------------------------------------
    int type() const;          // -1 without element or a numeric `Type`
    int layerRegionId() const; // -1 likewise
    void setLayerRegionId(int id);
    bool isSelected() const;
    void setSelected(bool selected);
    juce::String text() const;
    bool hasText() const;
    // Writes `Text` and the label when they differ; returns whether anything changed.
    bool setText(const juce::String& newText);
    void setZoom(float factor);
    double lengthMicrons() const;

    // Geometry and measurements from points (the tools' commit). Fails when the element has
    // no `Vertices` child or there are too few points for the type.
    bool setGeometry(const std::vector<juce::Point<double>>& points, const juce::Path& outline,
                     int type, double micronsPerPixel);

    // Geometry from a `Region` element read from a file. Accepts it only with `Id`, `Type`,
    // `Zoom` and at least one vertex with usable `X` and `Y`; the element is kept exactly as
    // read.
    bool buildFromXml(const juce::XmlElement& element);
    bool buildFromXml(std::unique_ptr<juce::XmlElement> element);

    using juce::Component::setColour;
    void setColour(juce::Colour colour);
    juce::Colour getRegionColour() const { return colour; }

    // The element as the toolkit's tree; a packed element is unpacked for good on the first
    // call. Null for a region without an element.
    const juce::XmlElement* getRegionXml() const;
    juce::XmlElement* getRegionXml();
    bool hasRegionXml() const { return regionXml != nullptr || !packedXml.isEmpty(); }
    // Writes the element (packed or not) without unpacking it.
    void writeRegionXml(XmlTextWriter& writer) const;
    int getSerial() const { return serial; }
    juce::Point<double> getPoint1() const { return point1; }
    juce::Point<double> getPoint2() const { return point2; }
    juce::Point<double> getExtentMax() const { return extentMax; }
    const juce::Path& getImagePath() const { return imagePath; }
    const juce::Path& getViewPath() const { return viewPath; }
    double getMicronsPerPixel() const { return micronsPerPixel; }
    void setMicronsPerPixel(double mpp) { micronsPerPixel = mpp; }
    bool isNoMeasure() const { return noMeasure; }

    // The crop rectangle of the vertices, fractions truncated (for crop listeners).
    juce::Rectangle<int> vertexBounds() const;

    // Grows by one whenever the outline changes (the set's index compares it).
    uint32_t getGeometryStamp() const { return geometryStamp; }
    // The stamp the set's index last saw and the slot of its entry there; kept for the set.
    uint32_t indexedStamp = 0;
    int64_t indexSlot = -1;

    // --- Placement in the view ---------------------------------------------------------------
    void setImageSize(int width, int height);
    // The unturned image as the view draws it (view pixels); until told, the scaled full size.
    void setShownSize(juce::Point<double> size);
    void setViewOffset(int x, int y);
    int getRotation() const { return rotation; }
    double getZoomPercent() const { return zoomPercent; }
    juce::Point<int> getViewOffset() const { return {viewOffsetX, viewOffsetY}; }
    juce::Point<int> getViewSize() const { return {viewWidth, viewHeight}; }
    // Image pixels to view pixels (no offset).
    juce::AffineTransform imageToView() const;
    // Image pixels to this component's own coordinates.
    juce::AffineTransform imageToLocal() const;
    void recomputeBounds();
    // Leaves the parent's listener set and the parent.
    void detachFromView();

    // --- Label ---------------------------------------------------------------------------------
    // The label editor, made on first use; null for a region made without a label.
    AnnotationLabel* getLabel();
    bool hasLabel() const { return withLabel; }
    bool hasLabelEditor() const { return textEditor != nullptr; }
    // Selected regions show their label; a hidden label stays visible while it has text.
    void showLabel(bool show);
    // Makes the label read-only again and writes its text into `Text` when it differs;
    // returns whether it did.
    bool commitLabelText();
    void beginLabelEdit();

    // --- Drawing and hit testing ---------------------------------------------------------------
    // Draws the region with `transform` (image pixels to the graphics' coordinates) at
    // `scale` = zoom percent / 100; handles only for a selected region that has a parent.
    void drawRegion(juce::Graphics& g, const juce::AffineTransform& transform, juce::Colour stroke,
                    float scale) const;
    // Handle code under a point in this component's coordinates, -1 for none.
    int handleAt(juce::Point<float> local) const;
    // Whether a click at a point in view pixels selects this region.
    bool isHitInView(juce::Point<float> viewPoint) const;
    // The same for a region that is no component: its outline mapped by `imageToView`.
    bool isHitAt(juce::Point<float> viewPoint, const juce::AffineTransform& imageToView) const;

    // While an edit tool is active the region paints nothing and takes no mouse.
    void setEditTool(std::unique_ptr<juce::Component> tool);
    juce::Component* getEditTool() const { return editTool.get(); }
    // Who hears of the user's edits (the set, while the region is in a view); not owned.
    void setEditRecorder(AnnotationEditRecorder* recorder) { editRecorder = recorder; }
    bool hasEditRecorder() const { return editRecorder != nullptr; }
    int getActiveHandle() const { return activeHandle; }
    void setActiveHandle(int handle) { activeHandle = handle; }
    // Edit drags of crop and graph regions stay inside the image.
    void setClampToImage(bool clamp) { clampToImage = clamp; }
    bool isClampedToImage() const { return clampToImage; }
    void setDragOffset(juce::Point<float> offset) { dragOffset = offset; }
    juce::Point<float> getDragOffset() const { return dragOffset; }

    void paint(juce::Graphics& g) override;
    bool hitTest(int x, int y) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    // Editing by a handle (AnnotationPathEdit.cpp): a press on a handle of a selected region
    // starts a tool of its type over the view, drags go to that tool, and the release writes
    // the tool's shape back into this region.
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    void rotationChanged(int quarterTurns) override;
    void zoomChanged(double nominalPercent, double exactPercent) override;
    void displayModeChanged(int, bool) override {}
    void filterAdded(ImageFilter*) override {}
    void filterRemoved(ImageFilter*) override {}
    void filterChanged(ImageFilter*) override {}

    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;
    void textEditorFocusLost(juce::TextEditor&) override;
    void textEditorTextChanged(juce::TextEditor&) override;

private:
    juce::Point<double> shown() const;
    AnnotationPath(std::unique_ptr<juce::XmlElement> element, int serialNumber, bool withLabel);

    static void invokeCommand(int commandId);
    void applyLabelState();
    void setMeasurement(const char* name, const juce::String& value);
    // The outline and its reference points from the vertices, by type.
    void buildGeometry(const std::vector<juce::Point<double>>& points);
    std::optional<std::string> attributeText(const char* name) const;
    std::optional<int> intAttribute(const char* name) const;

    std::unique_ptr<AnnotationLabel> textEditor;
    std::unique_ptr<TextEditMouseListener> textMouseListener;
    bool withLabel = false;
    // The element: packed as read from a file until it is asked for or changed, then a tree.
    mutable PackedXml packedXml;
    int packedType = -1;         // of packedXml, read once: it never changes
    bool packedSelected = false; // likewise
    bool packedHasText = false;  // likewise
    mutable std::unique_ptr<juce::XmlElement> regionXml;
    uint32_t geometryStamp = 0;
    juce::Point<double> extentMax;
    juce::Point<double> point1;
    juce::Point<double> point2;
    int serial = -1;
    juce::Path imagePath;
    juce::Path viewPath;
    int rotation = 0;
    double zoomPercent = 100.0;
    int imageWidth = 0;
    int imageHeight = 0;
    juce::Point<double> shownSize;
    int viewOffsetX = 0;
    int viewOffsetY = 0;
    int viewWidth = 0;
    int viewHeight = 0;
    juce::Colour colour {0, 255, 0};
    int activeHandle = -1;
    std::unique_ptr<juce::Component> editTool;
    AnnotationEditRecorder* editRecorder = nullptr;
    juce::Point<float> dragOffset; // of the region component inside the edit tool
    bool clampToImage = false;
    double micronsPerPixel = 0.0;
    bool noMeasure = false;

    bool labelShown = false;
    // Top-left of the outline's bounds in view pixels, whole pixels.
    juce::Point<int> outlineOrigin;
};
