#pragma once

#include "ImageView.h"
#include "ScrollLockClient.h"
#include "ScrollLockHandler.h"
#include "StatusReadout.h"
#include "ViewportAccessory.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class ZoomControl;

// The scrolling viewport of one document. Its viewed component is the document's ImageView,
// which it owns; it turns mouse, wheel and key input into panning, anchored zoom steps, edge
// scrolling, joystick panning and annotation-tool strokes, keeps the per-image settings file,
// and takes part in scroll-lock groups.
//
// Use: construct, setImageView (after the view opened its image), fitToWindow; the main window
// calls scrollStep every 20 ms and tick every 100 ms. setImageView(nullptr) saves the view
// state and releases the view. The view's margins equal the viewport's size, so every image
// point can be scrolled to the middle. Message thread only.
class MyViewport : public juce::Viewport, public ScrollLockClient
{
public:
    enum Mode
    {
        idle = 0,
        dragPanning = 1,
        edgeLeft = 2,
        edgeRight = 3,
        edgeUp = 4,
        edgeDown = 5,
        joystick = 6,
        annotationTool = 7
    };
    static constexpr int edgeZone = 20;
    static constexpr int edgeStep = 20;
    static constexpr int cropToolIndex = 5;

    struct ZoomHistoryEntry
    {
        int viewX = 0;
        int viewY = 0;
        double nominalZoom = 0.0;
        int mouseX = 0;
        int mouseY = 0;
    };

    // `appSettings` (may be null; it must outlive the viewport) gives the "ShowMagnifier" and
    // "SmoothZoom" defaults. A channel window made by splitChannels gets the negative of
    // `documentId`, so that it is never taken for the document it shows.
    MyViewport(const juce::String& name, int documentId,
               const juce::PropertySet* appSettings = nullptr);
    ~MyViewport() override;

    // Attaches a view (restoring its per-image state) or, with null, detaches and releases the
    // current one after saving its state.
    void setImageView(std::unique_ptr<ImageView> view);
    ImageView* getImageView() const { return view; }

    // Fits the image to the viewport and centres it. Until the user zooms or pans, the image is
    // fitted again whenever the viewport changes size (a window maximised after the slide was
    // opened).
    void fitToWindow();
    bool isFitted() const { return fitted; }
    // Navigation keys: the arrows pan by a tenth of the viewport, "+" and "-" (with or without
    // Ctrl) zoom about its centre, Home fits. False for any other key.
    bool handleNavigationKey(const juce::KeyPress& key);
    // Scrolls to fractions of the scrollable range.
    void moveToFraction(double fractionX, double fractionY);
    juce::Point<double> proportionalPosition() const;

    bool zoomIn(bool notify);
    bool zoomOut(bool notify);
    void zoomTo(double nominalPercent, bool notify);
    void rotateTo(int quarterTurns, bool broadcast);
    void toggleJoystick();
    void viewRawLayer(int width, int height);
    void selectTool(int index);
    void scrollStep();
    void tick();
    void updateVisibleTiles();
    void joinLockGroup(MyViewport& other);
    void leaveLockGroup();
    ScrollLockHandler* getLockGroup() const { return scrollLock.get(); }
    void attachStatusBar(StatusReadout* statusBar);
    // Applies the view's margins for the current size; when they change and an image point is
    // given, scrolls it to the middle.
    void applyMargins(std::optional<juce::Point<int>> keptInMiddle = {});

    // Channel windows: the split views are handed to `adder` (the document area shows and
    // owns them); closeChannels hands each back to `remover`, which destroys it.
    using ChannelWindowAdder = std::function<void(std::unique_ptr<MyViewport>)>;
    using ChannelWindowRemover = std::function<void(MyViewport*)>;
    void setChannelWindowHandlers(ChannelWindowAdder adder, ChannelWindowRemover remover)
    {
        addChannelWindow = std::move(adder);
        removeChannelWindow = std::move(remover);
    }
    void splitChannels(bool asGray);
    void closeChannels();
    bool canSplitChannels() const;
    bool hasColourChannelWindows() const;
    bool hasGrayChannelWindows() const;
    // The channel windows still open, in display-mode order.
    std::vector<MyViewport*> getChannelWindows() const;

    // The thumbnail navigator and the magnifier (optional), owned by the viewport.
    void setThumbnail(std::unique_ptr<ViewportAccessory> accessory);
    void setMagnifier(std::unique_ptr<ViewportAccessory> accessory);
    ViewportAccessory* getThumbnail() const { return thumbnail.get(); }
    ViewportAccessory* getMagnifier() const { return magnifier.get(); }
    bool isMagnifierShown() const { return showMagnifier; }
    void setMagnifierShown(bool shown);
    int getMagnifierFactor() const { return magnifierFactor; }
    void setMagnifierFactor(int factor);
    bool getSmoothZoom() const { return smoothZoom; }
    void setSmoothZoom(bool smooth);

    // Annotation tools: the factory makes the live tool component for a tool index.
    using ToolFactory = std::function<std::unique_ptr<juce::Component>(int toolIndex)>;
    void setToolFactory(ToolFactory factory) { toolFactory = std::move(factory); }
    int getToolIndex() const { return toolIndex; }

    int getMode() const { return mode; }
    int getDocumentId() const { return documentId; }
    juce::Point<int> getJoystickVelocity() const { return {velocityX, velocityY}; }
    const std::vector<ZoomHistoryEntry>& getZoomHistory() const { return zoomHistory; }
    juce::PropertiesFile* getViewProperties() const { return viewProperties.get(); }
    ZoomControl* getZoomControl() const { return zoomControl.get(); }

    // ScrollLockClient
    void lockedRotationChanged(int quarterTurns) override;
    void lockedZoomChanged(double nominalPercent) override;
    void lockedPositionChanged(double fractionX, double fractionY) override;

    // Input (the view hands its mouse events here in viewport coordinates).
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void visibleAreaChanged(const juce::Rectangle<int>& newVisibleArea) override;

    // The zoom step with the mouse at `mouse` (viewport coordinates) instead of the pointer's
    // real position; for tests and scripted input.
    bool zoomStepAt(bool in, bool notify, juce::Point<int> mouse);

private:
    bool zoomStep(bool in, bool notify, juce::Point<int> mouseInViewport);
    void broadcastPosition();
    void scrollClamped(int x, int y);
    // The edge zone at p, looked at in the given order of zone modes; idle outside them all.
    int edgeZoneAt(juce::Point<int> p, std::initializer_list<int> order) const;
    // Joystick mode on with its anchor at `anchor`, or off.
    void toggleJoystickAt(juce::Point<int> anchor);
    void openViewProperties();
    void saveViewProperties();
    void readoutAt(juce::Point<int> viewportPoint);
    void layoutAccessories();

    int dragDX = 0;
    int dragDY = 0;
    std::vector<ZoomHistoryEntry> zoomHistory;
    int toolIndex = -1;
    std::unique_ptr<juce::Component> toolComponent;
    int anchorX = 0;
    int anchorY = 0;
    int velocityX = 0;
    int velocityY = 0;
    vx_ptr<ScrollLockHandler> scrollLock;
    int mode = idle;
    bool showMagnifier = true;
    bool smoothZoom = true;
    int magnifierFactor = 2;
    std::unique_ptr<ViewportAccessory> thumbnail;
    std::unique_ptr<ViewportAccessory> magnifier;
    ImageView* view = nullptr; // owned through ownedView
    std::unique_ptr<ImageView> ownedView;
    int documentId = 0;
    std::unique_ptr<ZoomControl> zoomControl;
    StatusReadout* statusBar = nullptr;
    std::unique_ptr<juce::PropertiesFile> viewProperties;
    std::map<int, juce::Component::SafePointer<MyViewport>> channelWindows;
    ChannelWindowAdder addChannelWindow;
    ChannelWindowRemover removeChannelWindow;
    ToolFactory toolFactory;
    bool defaultShowMagnifier = true;
    bool defaultSmoothZoom = true;
    // Handed on to channel windows, which take the same defaults.
    const juce::PropertySet* appSettings = nullptr;
    // The image is as fitToWindow left it: no zoom or pan since.
    bool fitted = false;
    // Scrolls made by the viewport itself (fitting, margins, turns), which are not the user's.
    int ownScrolls = 0;
    struct OwnScroll
    {
        explicit OwnScroll(MyViewport& v) : viewport(v) { ++viewport.ownScrolls; }
        ~OwnScroll() { --viewport.ownScrolls; }
        MyViewport& viewport;
    };
    juce::Point<int> lastViewPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MyViewport)
};
