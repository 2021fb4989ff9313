// Painting and hit testing of finished regions: strokes, handles and ruler labels land where
// zoom, rotation and margins put them.
#include "annotation_test_util.h"

#include <gtest/gtest.h>

using namespace annotation_test;

namespace
{
// The image size every Scene passes to the set; expectedPosition uses the same numbers as the
// rotated extents, so the two must agree for the predicted pixels to land.
constexpr int imageW = 400;
constexpr int imageH = 300;
// The image's offset inside the view. Scene passes it both to view.geometry and to setViewOffset,
// and expectedPosition adds it last.
constexpr int marginX = 16;
constexpr int marginY = 12;
// The layer colour the tests expect for a first layer, compared exactly, so any blended pixel on a
// stroke's edge does not count.
const juce::Colour green(0, 255, 0);

// Image pixel -> view component pixel, written out per quarter turn.
juce::Point<float> expectedPosition(double zoom, int rotation, double x, double y)
{
    // The scale is the zoom as a fraction, and w and h are the image's size in view pixels. At 50
    // % that gives s = 0.5, w = 200 and h = 150.
    const double s = zoom / 100.0;
    const double w = imageW * s;
    const double h = imageH * s;
    double vx = s * x;
    double vy = s * y;
    // The rotation is a count of clockwise quarter turns. Any value other than 1, 2 or 3 keeps the
    // plain scaled point. Case 3 at 50 % maps (100, 60) to (0.5 * 60, 200 - 0.5 * 100) = (30,
    // 150).
    switch (rotation)
    {
    case 1:
        vx = h - s * y;
        vy = s * x;
        break;
    case 2:
        vx = w - s * x;
        vy = h - s * y;
        break;
    case 3:
        vx = s * y;
        vy = w - s * x;
        break;
    default:
        break;
    }
    return {static_cast<float>(vx + marginX), static_cast<float>(vy + marginY)};
}

// Builds a set holding a rectangle and a ruler, sizes a TestView to fit the rotated image, lays
// the regions out, then paints once into image. Tests read pixels from that one picture.
struct Scene
{
    AnnotationSet set;
    TestView view;
    vx_ptr<AnnotationPath> rectangle;
    vx_ptr<AnnotationPath> ruler;
    juce::Image image;

    Scene(double zoom, int rotation, bool selectRectangle = false,
          Points box = {{100, 60}, {300, 200}})
    {
        // At 0.5 microns per pixel the 300-pixel ruler measures 150 microns, which gives the
        // "150.0 um" label checked below.
        set.useSlideMicronsPerPixel(0.5);
        rectangle = drawnRegion(AnnotationPath::rectangle, box, 0.5);
        ruler = drawnRegion(AnnotationPath::ruler, {{50, 250}, {350, 250}}, 0.5);
        EXPECT_TRUE(set.addRegion(rectangle));
        EXPECT_TRUE(set.addRegion(ruler));
        // A serial of -1 selects nothing, so without selectRectangle neither region is selected
        // and none becomes a component.
        set.selectOnly(selectRectangle ? rectangle->getSerial() : -1);

        set.loadAnnotations(imageW, imageH, "/nonexistent/none.xml"); // sets the image size only
        // Width and height swap on odd turns. For 75 % at rotation 3 the view is ceil(300 * 0.75)
        // + 32 + 100 = 357 wide and ceil(400 * 0.75) + 24 + 100 = 424 tall.
        const auto size = rotation % 2 == 0 ? juce::Point<double>(imageW, imageH)
                                            : juce::Point<double>(imageH, imageW);
        // Room beyond the image for labels that stick out of it.
        view.setSize(static_cast<int>(std::ceil(size.x * zoom / 100.0)) + 2 * marginX + 100,
                     static_cast<int>(std::ceil(size.y * zoom / 100.0)) + 2 * marginY + 100);
        view.set = &set;
        view.geometry = {zoom, rotation, marginX, marginY};
        // Matches the margins in geometry. RegionBoundsFollowTheOutline shows region positions
        // losing the margins once this offset is zero.
        set.setViewOffset(marginX, marginY);
        // Only a selected region is a component; the set draws the others.
        EXPECT_EQ(set.positionRegions(view), selectRectangle ? 1 : 0);
        // These are sent after positionRegions. RegionBoundsFollowTheOutline shows a region's
        // bounds following later zoom and rotation notices.
        view.notifyZoom(zoom, zoom);
        view.notifyRotation(rotation);

        // This picture is a snapshot. After any change a test must paint again to see it, as
        // SelectedRegionShowsHandlesAndAnInnerLine does.
        image = juce::Image(juce::Image::RGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g(image);
        view.paintEntireComponent(g, true);
    }

    juce::Colour at(int x, int y) const { return image.getPixelAt(x, y); }

    // Whether a pixel within `radius` of p passes the test.
    template <class Test> bool near(juce::Point<float> p, int radius, Test test) const
    {
        // Scans the (2 * radius + 1) square around the floored point and skips pixels outside the
        // image. A radius of 0 checks only the floored pixel. It stops at the first pixel that
        // matches.
        const int cx = static_cast<int>(std::floor(p.x));
        const int cy = static_cast<int>(std::floor(p.y));
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x)
                if (x >= 0 && y >= 0 && x < image.getWidth() && y < image.getHeight() &&
                    test(at(x, y)))
                    return true;
        return false;
    }

    // Checks only the one floored pixel, with no tolerance, so it suits points well away from any
    // stroke.
    bool isWhite(juce::Point<float> p) const
    {
        return at(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y))) ==
               juce::Colours::white;
    }
};

bool isGreen(juce::Colour c)
{
    return c == green;
}

bool isRulerGrey(juce::Colour c)
{
    // Accepts equal channels up to 140, so black and dark anti-aliased greys pass while white and
    // green do not.
    return c.getRed() == c.getGreen() && c.getGreen() == c.getBlue() && c.getRed() <= 140;
}
} // namespace

TEST(AnnotationPaint, OracleMatchesAQuarterTurnWorkedByHand)
{
    // Rotation 1 at 100 %: (100, 60) goes to (300 - 60, 100), then the margins.
    EXPECT_EQ(expectedPosition(100, 1, 100, 60), juce::Point<float>(240 + 16, 100 + 12));
    // At 50 % with rotation 3: w = 200, vx = 0.5 * 60 = 30 and vy = 200 - 0.5 * 100 = 150.
    EXPECT_EQ(expectedPosition(50, 3, 100, 60), juce::Point<float>(30 + 16, 150 + 12));
}

TEST(AnnotationPaint, StrokesLandWhereZoomAndRotationPutThem)
{
    const struct
    {
        double zoom;
        int rotation;
    } cases[] = {{100, 0}, {50, 1}, {150, 2}, {75, 3}, {200, 1}, {33, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.zoom) + "% rotation " + juce::String(c.rotation));
        Scene scene(c.zoom, c.rotation);
        const auto pos = [&](double x, double y)
        { return expectedPosition(c.zoom, c.rotation, x, y); };
        // Dividing by s turns a view-pixel distance into image pixels. For example, 8 / s image
        // pixels always lands 8 view pixels away, whatever the zoom.
        const double s = c.zoom / 100.0;

        // Rectangle (100, 60)-(300, 200): each edge in the layer colour, the inside clear.
        for (const auto& edge : {juce::Point<double>(200, 60), juce::Point<double>(300, 130),
                                 juce::Point<double>(200, 200), juce::Point<double>(100, 130)})
        {
            SCOPED_TRACE(edge.toString());
            EXPECT_TRUE(scene.near(pos(edge.x, edge.y), 1, isGreen));
        }
        EXPECT_TRUE(scene.isWhite(pos(200, 130)));
        // Points 8 view pixels either side of the left edge are white, so the stroke is narrower
        // than that on both sides.
        EXPECT_TRUE(scene.isWhite(pos(100 + 8 / s, 130)));
        EXPECT_TRUE(scene.isWhite(pos(100 - 8 / s, 130)));

        // Ruler (50, 250)-(350, 250): dark grey along it, end bars across its ends only.
        EXPECT_TRUE(scene.near(pos(125, 250), 1, isRulerGrey));
        EXPECT_TRUE(scene.isWhite(pos(125, 250 - 8 / s)));
        EXPECT_TRUE(scene.isWhite(pos(125, 250 + 8 / s)));
        // The end bars reach 3.5 view pixels across the line at each end. The radius-0 check at x
        // = 125 shows there is no bar partway along.
        EXPECT_TRUE(scene.near(pos(50, 250 - 3.5 / s), 1, isRulerGrey));
        EXPECT_TRUE(scene.near(pos(350, 250 + 3.5 / s), 1, isRulerGrey));
        EXPECT_FALSE(scene.near(pos(125, 250 - 3.5 / s), 0, isRulerGrey));

        // Its label "150.0 um": top-left at the midpoint, a box in the layer colour one pixel
        // out, a black frame two pixels out.
        const auto middle = pos(200, 250);
        // Truncation puts the label's top-left on the pixel that holds the midpoint. w and h below
        // measure the text in a 14-point font, and the box corner sits at (x + w, y + h).
        const int x = static_cast<int>(middle.x);
        const int y = static_cast<int>(middle.y);
        const juce::Font font(14.0f);
        const int w = static_cast<int>(std::ceil(font.getStringWidthFloat("150.0 um")));
        const int h = static_cast<int>(std::ceil(font.getHeight()));
        // Guards against a font that measures nothing; otherwise the corner checks would fall on
        // the midpoint itself.
        ASSERT_GT(w, 20);
        EXPECT_EQ(scene.at(x + w, y + h), green);
        EXPECT_EQ(scene.at(x + w + 1, y + h + 1), juce::Colours::black);
        EXPECT_EQ(scene.at(x + w + 2, y + h + 2), juce::Colours::white);
        EXPECT_TRUE(scene.near({x + w / 2.0f, y + h / 2.0f}, h / 2,
                               [](juce::Colour col)
                               { return col == juce::Colours::black; })); // the text
    }
}

TEST(AnnotationPaint, OutlinesThinOutAtOneEighthZoom)
{
    const struct
    {
        double zoom;
        double left; // puts the left edge on a pixel centre
        int greenAcross;
    } cases[] = {{10, 105, 1}, {12.5, 108, 1}, {20, 102.5, 3}, {100, 100.5, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.zoom);
        Scene scene(c.zoom, 0, false, {{c.left, 60}, {300, 200}});
        const auto edge = expectedPosition(c.zoom, 0, c.left, 130);
        int count = 0;
        // Counts exact green in the nine pixels straddling the left edge at height 130.
        for (int x = static_cast<int>(edge.x) - 4; x <= static_cast<int>(edge.x) + 4; ++x)
            count += scene.at(x, static_cast<int>(edge.y)) == green;
        EXPECT_EQ(count, c.greenAcross);
    }
}

TEST(AnnotationPaint, SelectedRegionShowsHandlesAndAnInnerLine)
{
    Scene scene(100, 1, true);
    const auto p1 = expectedPosition(100, 1, 100, 60);
    const auto p2 = expectedPosition(100, 1, 300, 200);
    // The first corner shows a yellow handle with a frame three pixels to its right. The opposite
    // corner stays the stroke's green.
    EXPECT_EQ(scene.at(static_cast<int>(p1.x), static_cast<int>(p1.y)), juce::Colours::yellow);
    EXPECT_EQ(scene.at(static_cast<int>(p2.x), static_cast<int>(p2.y)), green);
    EXPECT_EQ(scene.at(static_cast<int>(p1.x) + 3, static_cast<int>(p1.y)),
              juce::Colour(25, 25, 255)); // the handle's frame
    // A black line over the green stroke (on a pixel edge here, so it darkens two columns).
    EXPECT_TRUE(scene.near(expectedPosition(100, 1, 200, 60), 1,
                           [](juce::Colour col) {
                               return col.getRed() == 0 && col.getBlue() == 0 &&
                                      col.getGreen() > 0 && col.getGreen() < 160;
                           }));

    // The empty label of the selected region is shown, to the lower right of the outline.
    auto* label = scene.rectangle->getLabel();
    // The selected region's empty label is 16 pixels wide, which RegionBoundsFollowTheOutline adds
    // into the region's bounds.
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->getWidth(), 16);

    // While an edit tool works on it the region paints nothing and takes no clicks.
    scene.rectangle->setEditTool(std::make_unique<juce::Component>());
    // hitTest takes coordinates local to the region's component, so the view point has the
    // component's position subtracted.
    const auto local = p1 - scene.rectangle->getPosition().toFloat();
    EXPECT_FALSE(scene.rectangle->hitTest(static_cast<int>(local.x), static_cast<int>(local.y)));
    // Painted afresh, because scene.image still holds the picture from before the edit tool was
    // set.
    juce::Image again(juce::Image::RGB, scene.view.getWidth(), scene.view.getHeight(), true);
    {
        juce::Graphics g(again);
        scene.view.paintEntireComponent(g, true);
    }
    EXPECT_EQ(again.getPixelAt(static_cast<int>(p1.x), static_cast<int>(p1.y)),
              juce::Colours::white);
}

TEST(AnnotationPaint, RegionBoundsFollowTheOutline)
{
    Scene scene(100, 0, true);
    // Outline (100, 60)-(300, 200) in view pixels, 8 pixels out, plus the margins; the
    // selected region's empty label makes it 16 + 10 wider and 26 + 10 taller.
    EXPECT_EQ(scene.rectangle->getBounds(),
              juce::Rectangle<int>(marginX + 100 - 8, marginY + 60 - 8, 216 + 26, 156 + 36));
    scene.view.notifyRotation(2);
    // At 100 % a half turn maps the far corner (300, 200) to (400 - 300, 300 - 200) = (100, 100),
    // which becomes the new top-left.
    EXPECT_EQ(scene.rectangle->getBounds(),
              juce::Rectangle<int>(marginX + 100 - 8, marginY + 100 - 8, 216 + 26, 156 + 36));
    scene.view.notifyZoom(50, 50);
    // At 50 % the half turn gives (200 - 150, 150 - 100) = (50, 50), and the outline of 100 by 70
    // grows to 116 by 86.
    EXPECT_EQ(scene.rectangle->getBounds(),
              juce::Rectangle<int>(marginX + 50 - 8, marginY + 50 - 8, 116 + 26, 86 + 36));
    scene.set.setViewOffset(0, 0);
    EXPECT_EQ(scene.rectangle->getPosition(), juce::Point<int>(50 - 8, 50 - 8));
}

TEST(AnnotationPaint, ClickSelectsTheRegionUnderIt)
{
    Scene scene(50, 3);
    const auto pos = [](double x, double y) { return expectedPosition(50, 3, x, y); };
    ASSERT_FALSE(scene.rectangle->isSelected());

    // Empty slide area: the selection stays as it is.
    EXPECT_FALSE(scene.set.selectRegionAt(pos(380, 20)));
    EXPECT_FALSE(scene.rectangle->isSelected());

    // A point 1.5 view pixels outside the right edge still selects the rectangle, so clicks have
    // some tolerance around the stroke.
    EXPECT_TRUE(scene.set.selectRegionAt(pos(300, 130) + juce::Point<float>(1.5f, 0)));
    EXPECT_TRUE(scene.rectangle->isSelected());
    // Selecting the ruler clears the rectangle. A later miss keeps the ruler selected.
    EXPECT_TRUE(scene.set.selectRegionAt(pos(200, 250)));
    EXPECT_TRUE(scene.ruler->isSelected());
    EXPECT_FALSE(scene.rectangle->isSelected());
    EXPECT_FALSE(scene.set.selectRegionAt(pos(380, 20)));
    EXPECT_TRUE(scene.ruler->isSelected());
}

TEST(AnnotationPaint, HandlesAreFoundByType)
{
    struct Case
    {
        const char* name;
        int type;
        Points points;
        // handle is the index handleAt should return, or -1 where no handle lies at the probe.
        juce::Point<double> probe; // image pixels; zoom 100, no rotation
        int handle;
    };
    const Case cases[] = {
        {"crop top-left", 5, {{100, 100}, {200, 160}}, {101, 99}, 0},
        {"crop bottom-right", 5, {{100, 100}, {200, 160}}, {198, 162}, 1},
        {"crop top-right", 5, {{100, 100}, {200, 160}}, {200, 100}, 2},
        {"crop bottom-left", 5, {{100, 100}, {200, 160}}, {100, 160}, 3},
        {"crop right edge", 5, {{100, 100}, {200, 160}}, {202, 130}, 5},
        {"crop left edge", 5, {{100, 100}, {200, 160}}, {99, 130}, 6},
        {"crop top edge", 5, {{100, 100}, {200, 160}}, {150, 102}, 7},
        {"crop bottom edge", 5, {{100, 100}, {200, 160}}, {150, 158}, 9},
        {"crop inside", 5, {{100, 100}, {200, 160}}, {150, 130}, -1},
        {"rectangle edge has no handle", 1, {{100, 100}, {200, 160}}, {150, 100}, -1},
        {"rectangle corner", 1, {{100, 100}, {200, 160}}, {200, 160}, 1},
        {"freehand centre", 0, {{100, 100}, {200, 160}, {150, 200}}, {150, 150}, 0},
        {"freehand end has none", 0, {{100, 100}, {200, 160}, {150, 200}}, {150, 200}, -1},
        {"graph start", 6, {{100, 100}, {200, 101}}, {103, 100}, 6},
        {"graph end", 6, {{100, 100}, {200, 101}}, {197, 100}, 5},
        {"graph body", 6, {{100, 100}, {200, 101}}, {150, 102}, 4},
        {"ellipse centre", 2, {{100, 100}, {200, 160}}, {150, 130}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestView view;
        auto region = drawnRegion(c.type, c.points, 0.5);
        // Each case builds its own view and region, so the image size is set here rather than
        // through a set.
        region->setImageSize(imageW, imageH);
        view.addAndMakeVisible(region.get());
        region->setSelected(true);
        const auto local = c.probe.toFloat() - region->getPosition().toFloat();
        EXPECT_EQ(region->handleAt(local), c.handle);
        // While the region is selected, a click hits exactly where a handle is found.
        EXPECT_EQ(region->hitTest(static_cast<int>(local.x), static_cast<int>(local.y)),
                  c.handle >= 0);
        region->setSelected(false);
        // The graph line is never selected, yet its handles are what the user drags.
        EXPECT_EQ(region->hitTest(static_cast<int>(local.x), static_cast<int>(local.y)),
                  c.type == 6 && c.handle >= 0);
        // Detaches the region before this iteration's view is destroyed at the end of the loop
        // body.
        region->detachFromView();
    }
}
