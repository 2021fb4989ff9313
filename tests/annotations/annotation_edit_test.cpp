// Editing a region by its handles, as the mouse does it on the region component: the shape
// follows the drag in full-resolution pixels at the view's zoom and turn, crops stay inside the
// image and tell their listeners, and a press without a drag changes nothing.
#include "AnnotationTransform.h"
#include "annotation_test_util.h"

#include <gtest/gtest.h>

using namespace annotation_test;

namespace
{
// Used both for the region's image size and for imageToView in inView, so computed mouse positions
// match where the region draws its handles.
constexpr int imageW = 1000, imageH = 800;
// Added as the region's view offset and as the translation in inView, keeping the two in step.
constexpr int margin = 40;

// One drawn region in a 2000×2000 test view at a given zoom percent and number of quarter turns.
// It records the commands the region issues and turns image points into mouse events on the
// region.
struct EditScene
{
    TestView view;
    vx_ptr<AnnotationPath> region;
    double zoom;
    int rotation;
    // Command ids passed to the invoker, in the order they were issued.
    std::vector<int> commands;

    EditScene(int type, const Points& points, double zoomPercent, int turns)
        : zoom(zoomPercent), rotation(turns)
    {
        // The invoker is set on the class and the lambda captures this, so it must be cleared
        // before the scene dies; the destructor does that.
        AnnotationPath::setCommandInvoker([this](int id) { commands.push_back(id); });
        region = drawnRegion(type, points, 0.5);
        region->setImageSize(imageW, imageH);
        region->setViewOffset(margin, margin);
        view.setSize(2000, 2000);
        view.addAndMakeVisible(region.get());
        view.addListener(region.get());
        // The view's listener, added just above, gets the zoom and the turn before any event is
        // built.
        view.notifyZoom(zoom, zoom);
        view.notifyRotation(rotation);
        region->setSelected(true);
    }
    ~EditScene()
    {
        // The region leaves the view before the invoker is reset, while commands could still be
        // recorded.
        region->detachFromView();
        AnnotationPath::setCommandInvoker(nullptr);
    }

    // Where an image point is in the view component.
    juce::Point<float> inView(juce::Point<double> image) const
    {
        // The same image-to-view transform the region is drawn with, for this zoom and turn,
        // shifted by the margin into view-component coordinates.
        return image.toFloat().transformedBy(
            AnnotationTransform::imageToView(zoom, rotation, imageW, imageH)
                .translated(static_cast<float>(margin), static_cast<float>(margin)));
    }

    // Builds a left-button event whose position and press point are relative to the region
    // component, by subtracting its position in the view. The final flag marks the event as
    // dragged whenever it lies away from the press point.
    juce::MouseEvent event(juce::Point<float> inViewAt, juce::Point<float> downInView)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        const auto offset = region->getPosition().toFloat();
        return juce::MouseEvent(source, inViewAt - offset, juce::ModifierKeys::leftButtonModifier,
                                0.0f, 0.0f, 0.0f, 0.0f, 0.0f, region.get(), region.get(), now,
                                downInView - offset, now, 1, inViewAt != downInView);
    }

    // Presses on the handle at image point `from` and drags to image point `to`.
    void drag(juce::Point<double> from, juce::Point<double> to)
    {
        // A half-way drag comes before the final one, so the result must not rest on a single move
        // event.
        const auto down = inView(from), up = inView(to);
        region->mouseDown(event(down, down));
        // A fatal assertion here leaves only drag; the calling test goes on to its own checks.
        ASSERT_GE(region->getActiveHandle(), 0) << "no handle at " << from.toString();
        region->mouseDrag(event((down + up) / 2.0f, down));
        region->mouseDrag(event(up, down));
        region->mouseUp(event(up, down));
    }

    // Reads the vertices back from the region's XML, X and Y of each Vertex in stored order, so
    // the tests check what would be saved, not screen geometry.
    Points vertices() const
    {
        Points out;
        for (const auto* v : region->getRegionXml()->getChildByName("Vertices")->getChildIterator())
            out.emplace_back(v->getDoubleAttribute("X"), v->getDoubleAttribute("Y"));
        return out;
    }
};

// 0.05 pixel tolerance absorbs the float round trip through view coordinates at zooms down to 25%.
void expectNear(const Points& got, const Points& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
    {
        EXPECT_NEAR(got[i].x, want[i].x, 0.05) << "vertex " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 0.05) << "vertex " << i;
    }
}

struct Turn
{
    double zoom;
    int rotation;
};
// Each quarter turn 0–3 once, at zooms from 25% to 200%.
const Turn turns[] = {{100, 0}, {50, 1}, {200, 2}, {25, 3}};
} // namespace

TEST(AnnotationEdit, CornerHandlesReshapeInImagePixelsAtEveryTurn)
{
    for (const auto& t : turns)
    {
        SCOPED_TRACE(testing::Message() << t.zoom << " % turned " << t.rotation);
        {
            EditScene scene(AnnotationPath::rectangle, {{100, 100}, {300, 200}}, t.zoom,
                            t.rotation);
            scene.drag({300, 200}, {420, 260}); // the bottom-right handle
            // The rectangle is stored as four corners; moving the bottom-right one to (420, 260)
            // moves the right corners' x and the bottom corners' y, and the top-left corner stays.
            expectNear(scene.vertices(), {{100, 100}, {420, 100}, {420, 260}, {100, 260}});
            // One completed drag issues exactly one changed command.
            EXPECT_EQ(scene.commands,
                      std::vector<int>({AnnotationPath::markAnnotationsChangedCommand}));
            EXPECT_EQ(scene.region->getActiveHandle(), -1);
            EXPECT_EQ(scene.region->getEditTool(), nullptr);
            // After the release no handle is active and the edit tool component has left the view,
            // leaving only the region as its child.
            EXPECT_EQ(scene.view.getNumChildComponents(), 1); // the tool is gone
        }
        {
            // The ruler's first handle, and its length in microns follows.
            EditScene scene(AnnotationPath::ruler, {{100, 100}, {400, 100}}, t.zoom, t.rotation);
            // The first end moves from (100, 100) to (400, 500), making a vertical segment 400
            // pixels long, reported as 200 microns.
            scene.drag({100, 100}, {400, 500});
            expectNear(scene.vertices(), {{400, 500}, {400, 100}});
            EXPECT_DOUBLE_EQ(scene.region->lengthMicrons(), 200.0);
        }
        {
            // The ellipse's centre handle moves it whole.
            EditScene scene(AnnotationPath::ellipse, {{100, 100}, {300, 200}}, t.zoom, t.rotation);
            // The centre handle sits at the middle of the box, (200, 150); dragging it by (60, 40)
            // shifts both stored corners by the same amount.
            scene.drag({200, 150}, {260, 190});
            expectNear(scene.vertices(), {{160, 140}, {360, 240}});
        }
        {
            // The freehand's centre handle moves the whole outline.
            EditScene scene(AnnotationPath::freehand, {{100, 100}, {200, 100}, {200, 300}}, t.zoom,
                            t.rotation);
            // The centre of the outline's box 100..200 × 100..300 is (150, 200); a drag of (20,
            // −40) shifts every vertex.
            scene.drag({150, 200}, {170, 160});
            expectNear(scene.vertices(), {{120, 60}, {220, 60}, {220, 260}});
        }
    }
}

TEST(AnnotationEdit, CropHandlesStopAtTheImageEdgeAndTellListeners)
{
    struct Listener : AnnotationPathListener
    {
        std::vector<juce::Rectangle<int>> rectangles;
        void cropRectangleChanged(juce::Rectangle<int> r) override { rectangles.push_back(r); }
    } listener;
    for (const auto& t : turns)
    {
        SCOPED_TRACE(testing::Message() << t.zoom << " % turned " << t.rotation);
        EditScene scene(AnnotationPath::crop, {{100, 100}, {300, 200}}, t.zoom, t.rotation);
        scene.region->addPathListener(&listener);
        listener.rectangles.clear();
        // The corner stops at the image's far corner (1000, 800); the listener hears it as x 100,
        // y 100, width 900, height 700.
        scene.drag({300, 200}, {1500, 900}); // far past the bottom-right corner
        expectNear(scene.vertices(), {{100, 100}, {1000, 100}, {1000, 800}, {100, 800}});
        EXPECT_EQ(listener.rectangles, std::vector<juce::Rectangle<int>>({{100, 100, 900, 700}}));
        // Crop drags reach listeners but issue no command.
        EXPECT_TRUE(scene.commands.empty());
        // The top edge handle moves only the top.
        scene.drag({500, 100}, {520, 150});
        expectNear(scene.vertices(), {{100, 150}, {1000, 150}, {1000, 800}, {100, 800}});
    }
}

TEST(AnnotationEdit, APressWithoutDragOrOffTheHandlesChangesNothing)
{
    EditScene scene(AnnotationPath::rectangle, {{100, 100}, {300, 200}}, 100, 0);
    const auto at = scene.inView({300, 200});
    // A press on a corner handle creates the edit tool; a release without drag must remove it and
    // leave shape and commands untouched.
    scene.region->mouseDown(scene.event(at, at));
    EXPECT_NE(scene.region->getEditTool(), nullptr);
    scene.region->mouseUp(scene.event(at, at));
    EXPECT_EQ(scene.region->getEditTool(), nullptr);
    expectNear(scene.vertices(), {{100, 100}, {300, 100}, {300, 200}, {100, 200}});
    EXPECT_TRUE(scene.commands.empty());

    const auto inside = scene.inView({200, 150});
    // A press inside the region but away from every handle makes no tool and activates no handle.
    scene.region->mouseDown(scene.event(inside, inside));
    EXPECT_EQ(scene.region->getEditTool(), nullptr);
    EXPECT_EQ(scene.region->getActiveHandle(), -1);
}

// A handle drag and a label text on a region in a view become steps of its set's history.
TEST(AnnotationEdit, HandleDragsAndLabelTextsAreUndone)
{
    AnnotationSet set;
    TestView view;
    view.setSize(2000, 2000);
    set.loadAnnotations(imageW, imageH, "/nonexistent/none.xml"); // the image size only
    auto region = drawnRegion(AnnotationPath::rectangle, {{100, 100}, {300, 200}}, 0.5);
    ASSERT_TRUE(set.addRegion(region));
    set.setViewOffset(margin, margin);
    set.positionRegions(view);
    view.notifyZoom(50, 50);
    view.notifyRotation(1);
    const auto path = corvane::test::scratchDir("edit-undo") / "slide.xml";
    // Saving marks the clean point; savedText is compared after undoing back to it, where
    // isModified must be false again.
    ASSERT_TRUE(set.saveAnnotations(str(path)));
    const auto savedText = set.createAnnotationText();
    ASSERT_EQ(region->getParentComponent(), &view);

    // The same transform as inView, fixed at 50% zoom and one quarter turn.
    const auto toView = AnnotationTransform::imageToView(50, 1, imageW, imageH)
                            .translated(static_cast<float>(margin), static_cast<float>(margin));
    const auto down = juce::Point<float>(300, 200).transformedBy(toView);
    const auto up = juce::Point<float>(420, 260).transformedBy(toView);
    const auto offset = region->getPosition().toFloat();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // Every event shares the press point down and is flagged dragged once it lies elsewhere.
    const auto event = [&](juce::Point<float> at)
    {
        return juce::MouseEvent(source, at - offset, juce::ModifierKeys::leftButtonModifier, 0.0f,
                                0.0f, 0.0f, 0.0f, 0.0f, region.get(), region.get(), now,
                                down - offset, now, 1, at != down);
    };
    region->mouseDown(event(down));
    region->mouseDrag(event(up));
    region->mouseUp(event(up));
    EXPECT_TRUE(set.isModified());
    EXPECT_EQ(region->getPoint2(), juce::Point<double>(420, 260));
    const auto editedText = set.createAnnotationText();

    region->beginLabelEdit();
    // The text is set without sending a change notification; commitLabelText then records it as
    // one history step.
    region->getLabel()->setText("necrosis", false);
    EXPECT_TRUE(region->commitLabelText());

    // Undo runs newest first: the label text goes, leaving exactly the text captured after the
    // drag; the second undo restores the saved text.
    ASSERT_TRUE(set.undo());
    EXPECT_EQ(region->text(), "");
    EXPECT_EQ(set.createAnnotationText(), editedText);
    ASSERT_TRUE(set.undo());
    EXPECT_EQ(region->getPoint2(), juce::Point<double>(300, 200));
    EXPECT_EQ(set.createAnnotationText(), savedText);
    EXPECT_FALSE(set.isModified());
    // Redo reapplies both steps in their original order: drag, then label.
    ASSERT_TRUE(set.redo());
    ASSERT_TRUE(set.redo());
    EXPECT_EQ(region->text(), "necrosis");
    EXPECT_EQ(region->getPoint2(), juce::Point<double>(420, 260));
    // The regions leave the view while both set and view still exist.
    set.detachRegions();
}

// A region written by another tool keeps what we never set when one of its handles is dragged.
TEST(AnnotationEdit, ARegionFromAnotherToolKeepsItsOwnAttributesAndChildren)
{
    // The scene's own ruler is replaced by the element below, whose unknown attributes, Comments
    // child and Z values must all survive the edit.
    EditScene scene(AnnotationPath::ruler, {{0, 0}, {1, 1}}, 50, 3);
    const auto element =
        juce::parseXML(R"(<Region Id="7" Type="4" Zoom="0.5" Vendor="x" Score="0.93">
  <Vertices><Vertex X="100" Y="100" Z="0"/><Vertex X="400" Y="100" Z="0"/></Vertices>
  <Comments><Comment By="them">keep</Comment></Comments>
</Region>)");
    ASSERT_NE(element, nullptr);
    ASSERT_TRUE(scene.region->buildFromXml(*element));
    scene.region->setSelected(true);
    // After buildFromXml the region is selected again and its bounds recomputed before the drag
    // looks for a handle.
    scene.region->recomputeBounds();
    scene.drag({400, 100}, {400, 500});
    const auto* edited = scene.region->getRegionXml();
    EXPECT_EQ(edited->getStringAttribute("Vendor"), "x");
    EXPECT_EQ(edited->getStringAttribute("Score"), "0.93");
    ASSERT_NE(edited->getChildByName("Comments"), nullptr);
    EXPECT_EQ(edited->getChildByName("Comments")->getChildElement(0)->getAllSubText(), "keep");
    // The Id comes through unchanged, and each vertex keeps its Z of 0 while X and Y change.
    EXPECT_EQ(edited->getStringAttribute("Id"), "7");
    expectNear(scene.vertices(), {{100, 100}, {400, 500}});
    for (const auto* vertex : edited->getChildByName("Vertices")->getChildIterator())
        EXPECT_EQ(vertex->getStringAttribute("Z"), "0");
}
