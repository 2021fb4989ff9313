// The drawing tools: a stroke given in view pixels at a zoom and rotation becomes a region in
// full-resolution pixels, with the vertices, box order and measurements each type stores; the
// handle moves of editing; strokes that make no region.
#include "AnnotationTools.h"
#include "AnnotationTransform.h"
#include "annotation_test_util.h"

#include <gtest/gtest.h>

using namespace annotation_test;

namespace
{
// The size of CMU-1-Small-Region.svs, whose slide reports 0.499 microns per pixel.
constexpr double imageWidth = 2220;
constexpr double imageHeight = 2967;
constexpr double mpp = 0.499;

juce::MouseEvent mouseAt(juce::Component& target, juce::Point<float> at, juce::Point<float> downAt)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &target, &target, now, downAt, now, 1, false);
}

// Presses at the first point and drags through the others, all in the tool's parent's pixels.
void stroke(AnnotationToolBase& tool, const std::vector<juce::Point<float>>& inParent)
{
    const auto offset = tool.getPosition().toFloat();
    const auto down = inParent.front() - offset;
    tool.mouseDown(mouseAt(tool, down, down));
    for (size_t i = 1; i < inParent.size(); ++i)
        tool.mouseDrag(mouseAt(tool, inParent[i] - offset, down));
}

Points verticesOf(const AnnotationPath& region)
{
    Points out;
    const auto* list = region.getRegionXml()->getChildByName("Vertices");
    for (const auto* vertex : list->getChildWithTagNameIterator("Vertex"))
        out.emplace_back(vertex->getDoubleAttribute("X"), vertex->getDoubleAttribute("Y"));
    return out;
}

// What each type stores for a stroke from a to b in image pixels.
Points expectedVertices(int type, juce::Point<double> a, juce::Point<double> b)
{
    const juce::Point<double> lo(std::min(a.x, b.x), std::min(a.y, b.y));
    const juce::Point<double> hi(std::max(a.x, b.x), std::max(a.y, b.y));
    switch (type)
    {
    case AnnotationPath::rectangle:
    case AnnotationPath::crop:
        return {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
    case AnnotationPath::ellipse:
        return {lo, hi};
    default:
        return {a, b};
    }
}

struct View
{
    double zoomPercent;
    int rotation;
};
} // namespace

// Every tool at several zooms and every quarter turn, drawn from bottom-right to top-left in
// image terms (so the box tools must normalise), with the tool placed off its parent's origin.
TEST(AnnotationTools, StrokesCommitInFullResolutionPixelsAtEveryZoomAndTurn)
{
    const juce::Point<double> a(1800.5, 2500.25), b(300.0, 410.0);
    const juce::Point<int> origin(37, 53);
    const View views[] = {{25.0, 0},  {25.0, 1}, {100.0, 0}, {100.0, 1}, {100.0, 2},
                          {100.0, 3}, {6.25, 3}, {12.5, 2},  {300.0, 1}, {33.3333, 0}};
    const int types[] = {AnnotationPath::rectangle, AnnotationPath::ellipse, AnnotationPath::arrow,
                         AnnotationPath::ruler, AnnotationPath::crop};
    for (const auto& view : views)
    {
        const auto toView = AnnotationTransform::imageToView(view.zoomPercent, view.rotation,
                                                             imageWidth, imageHeight)
                                .translated(origin.toFloat());
        const auto viewToImage = AnnotationTransform::viewToImage(view.zoomPercent, view.rotation,
                                                                  imageWidth, imageHeight, origin);
        const auto va = a.toFloat().transformedBy(toView);
        const auto vb = b.toFloat().transformedBy(toView);
        for (const int type : types)
        {
            SCOPED_TRACE(testing::Message() << "type " << type << " zoom " << view.zoomPercent
                                            << " turns " << view.rotation);
            auto tool = createAnnotationTool(type, mpp);
            ASSERT_NE(tool, nullptr);
            tool->setBounds(5, 7, 4000, 4000);
            stroke(*tool, {va, (va + vb) / 2.0f, vb});

            auto region = AnnotationPath::createFull(tool->hasLabel());
            ASSERT_TRUE(tool->commit(*region, viewToImage, mpp));
            EXPECT_EQ(region->type(), type);
            EXPECT_TRUE(region->isSelected());
            const auto got = verticesOf(*region);
            const auto want = expectedVertices(type, a, b);
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i)
            {
                // Float transforms keep a few thousandths of a pixel at this size.
                EXPECT_NEAR(got[i].x, want[i].x, 0.02) << "vertex " << i;
                EXPECT_NEAR(got[i].y, want[i].y, 0.02) << "vertex " << i;
            }
        }
    }
}

TEST(AnnotationTools, RulerAndArrowMeasureInMicronsOfTheSlide)
{
    const auto viewToImage = AnnotationTransform::viewToImage(25.0, 1, imageWidth, imageHeight, {});
    const auto toView = viewToImage.inverted();
    const juce::Point<double> a(100, 200), b(400, 600); // 500 pixels apart
    for (const int type : {AnnotationPath::ruler, AnnotationPath::arrow})
    {
        auto tool = createAnnotationTool(type, 0.0);
        stroke(*tool, {a.toFloat().transformedBy(toView), b.toFloat().transformedBy(toView)});
        auto region = AnnotationPath::createFull(true);
        ASSERT_TRUE(tool->commit(*region, viewToImage, mpp));
        EXPECT_EQ(region->getRegionXml()->getStringAttribute("Length"), "500.0");
        EXPECT_EQ(region->getRegionXml()->getStringAttribute("LengthMicrons"), "249.5");
        EXPECT_DOUBLE_EQ(region->getMicronsPerPixel(), mpp);
    }
}

// The ruler's preview measures with the microns of one view pixel (here 25 %: four slide
// pixels), so its label while drawing equals the committed one.
TEST(AnnotationTools, RulerPreviewMeasuresInViewPixels)
{
    RulerTool tool(mpp * 100.0 / 25.0);
    stroke(tool, {{0, 0}, {30, 40}});
    auto preview = AnnotationPath::createPreview(true);
    ASSERT_TRUE(tool.buildPreview(*preview));
    EXPECT_NEAR(preview->lengthMicrons(), 50 * 4 * mpp, 0.05);
}

TEST(AnnotationTools, StrokesThatMakeNoRegion)
{
    const auto identity = juce::AffineTransform();
    // A click without a drag gives a two-point tool one point: nothing is written.
    for (const int type : {AnnotationPath::rectangle, AnnotationPath::ellipse,
                           AnnotationPath::arrow, AnnotationPath::ruler, AnnotationPath::crop})
    {
        auto tool = createAnnotationTool(type, 0.0);
        stroke(*tool, {{10, 10}});
        auto region = AnnotationPath::createFull(true);
        EXPECT_FALSE(tool->commit(*region, identity, mpp)) << type;
        EXPECT_TRUE(verticesOf(*region).empty());
        EXPECT_FALSE(region->isSelected());
    }
    // A stroke mapped far off any slide is refused before anything is written.
    RectangleTool tool;
    stroke(tool, {{0, 0}, {10, 10}});
    auto region = AnnotationPath::createFull(true);
    EXPECT_FALSE(tool.commit(*region, juce::AffineTransform::scale(1.0e7f), mpp));
    EXPECT_TRUE(verticesOf(*region).empty());
    EXPECT_EQ(createAnnotationTool(6, 0.0), nullptr);
}

TEST(AnnotationTools, FreehandKeepsPointsAtLeastOnePointTwoApart)
{
    FreehandTool tool;
    stroke(tool, {{10, 10}, {10.5f, 10.5f}, {11, 10}, {11.3f, 10.6f}, {12, 10}, {20, 10}});
    EXPECT_EQ(tool.getPoints(), Points({{10, 10}, {11.3f, 10.6f}, {20, 10}}));

    // A stroke that never leaves the press point keeps it alone: one vertex, a half-pixel line.
    FreehandTool still;
    stroke(still, {{10, 10}, {10.5f, 10.5f}, {10.8f, 10.8f}});
    auto region = AnnotationPath::createFull(true);
    ASSERT_TRUE(still.commit(*region, juce::AffineTransform::scale(2.0f), mpp));
    EXPECT_EQ(verticesOf(*region), Points({{20, 20}}));
    EXPECT_EQ(region->getImagePath().getBounds(), juce::Rectangle<float>(20, 20, 0.5f, 0.5f));
    // Freehand outlines carry no microns.
    EXPECT_EQ(region->getRegionXml()->getStringAttribute("LengthMicrons"), "0");
}

// Editing: what a drag moves for each handle (first point p, last point q).
TEST(AnnotationTools, HandleDragsMoveThePointsTheHandleNames)
{
    const juce::Point<double> p(10, 20), q(110, 220), to(50, 60);
    struct Case
    {
        int handle;
        Points expected;
    };
    const Case cases[] = {
        {0, {to, q}},
        {1, {p, to}},
        {2, {{10, 60}, {50, 220}}},
        {3, {{50, 20}, {110, 60}}},
        {4, {p, q}},
        {5, {p, {50, 220}}},
        {6, {{50, 20}, q}},
        {7, {{10, 60}, q}},
        {9, {p, {110, 60}}},
    };
    for (const auto& c : cases)
    {
        CropTool tool;
        tool.beginEdit(p, q, c.handle);
        const auto down = p.toFloat();
        tool.mouseDrag(mouseAt(tool, to.toFloat(), down));
        EXPECT_EQ(tool.getPoints(), c.expected) << "handle " << c.handle;
    }
}

TEST(AnnotationTools, EllipseAndFreehandEditsMoveTheWholeShape)
{
    EllipseTool ellipse;
    ellipse.beginEdit({10, 20}, {30, 60}, 1);
    const juce::Point<float> down(20, 40);
    ellipse.mouseDrag(mouseAt(ellipse, {25, 43}, down));
    ellipse.mouseDrag(mouseAt(ellipse, {27, 47}, down));
    EXPECT_EQ(ellipse.getPoints(), Points({{17, 27}, {37, 67}}));

    // Handle 0 resizes from the top-left corner.
    EllipseTool corner;
    corner.beginEdit({10, 20}, {30, 60}, 0);
    corner.mouseDrag(mouseAt(corner, {5, 8}, {10, 20}));
    EXPECT_EQ(corner.getPoints(), Points({{5, 8}, {30, 60}}));

    FreehandTool freehand;
    freehand.setVertices({{0, 0}, {4, 0}, {4, 4}});
    freehand.mouseDrag(mouseAt(freehand, {12, 13}, {10, 10}));
    EXPECT_EQ(freehand.getPoints(), Points({{2, 3}, {6, 3}, {6, 7}}));
}

// The crop keeps its grey whatever it is given and draws no label.
TEST(AnnotationTools, CropIsGreyWithoutLabel)
{
    CropTool crop;
    crop.setColour(juce::Colours::red);
    EXPECT_EQ(crop.getToolColour(), juce::Colour(80, 80, 80));
    EXPECT_FALSE(crop.hasLabel());
    RectangleTool rectangle;
    rectangle.setColour(juce::Colours::red);
    EXPECT_EQ(rectangle.getToolColour(), juce::Colours::red);
    EXPECT_TRUE(rectangle.hasLabel());
}
