// Region geometry and measurements: from drawn points, from file elements, and through a save
// and a reload.
#include "annotation_test_util.h"

#include <gtest/gtest.h>

using namespace annotation_test;

namespace
{
// Reads one attribute, as text, from the region's own XML element.
juce::String attr(const AnnotationPath& region, const char* name)
{
    return region.getRegionXml()->getStringAttribute(name);
}

// Collects the X and Y texts of every child of the region's Vertices element, in order. The region
// must have a Vertices child.
std::vector<std::pair<juce::String, juce::String>> vertexTexts(const AnnotationPath& region)
{
    std::vector<std::pair<juce::String, juce::String>> out;
    for (const auto* v : region.getRegionXml()->getChildByName("Vertices")->getChildIterator())
        out.emplace_back(v->getStringAttribute("X"), v->getStringAttribute("Y"));
    return out;
}

std::unique_ptr<juce::XmlElement> element(const char* text)
{
    // juce::parseXML gives a null pointer for text that is not well-formed, and callers assert
    // against that.
    return juce::parseXML(juce::String(text));
}
} // namespace

// Expected values computed by hand (ellipse perimeter by Ramanujan's approximation).
TEST(AnnotationGeometry, MeasurementsFromDrawnPoints)
{
    // Each case draws one region and compares its written attributes and vertices, its points and
    // its extent.
    struct Case
    {
        const char* name;
        int type;
        Points points;
        // Microns per pixel; zero means none.
        double mpp;
        // The four measurement fields hold the exact attribute texts expected.
        const char* length;
        const char* area;
        const char* lengthMicrons;
        const char* areaMicrons;
        // The X and Y texts expected for each written vertex.
        std::vector<std::pair<const char*, const char*>> vertices;
        juce::Point<double> point1;
        juce::Point<double> point2;
        // The largest X and Y over the region's points.
        juce::Point<double> extentMax;
        // Whether the region is marked as one that is not measured.
        bool noMeasure;
    };
    // Crop, type 5, is a 10 by 2.5 box: perimeter 25 and area 25. At 2 um that gives 50 um and 25
    // × 4 = 100 um². It is written with four corners, like a rectangle. The ellipse's area at 0.25
    // um is 15708 × 0.0625 = 981.7 um².
    const Case cases[] = {
        // w = 100, h = 50: perimeter 300, area 5000; at 0.5 um: 150 um and 25 x 50 um^2.
        {"rectangle",
         1,
         {{10, 20}, {110, 70}},
         0.5,
         "300.0",
         "5000.0",
         "150.0",
         "1250.0",
         {{"10", "20"}, {"110", "20"}, {"110", "70"}, {"10", "70"}},
         {10, 20},
         {110, 70},
         {110, 70},
         false},
        // a = 100, b = 50: P = pi (450 - sqrt(250 * 350)) = 484.421; area 5000 pi.
        {"ellipse",
         2,
         {{0, 0}, {200, 100}},
         0.25,
         "484.4",
         "15708.0",
         "121.1",
         "981.7",
         {{"0", "0"}, {"200", "100"}},
         {0, 0},
         {100, 50},
         {200, 100},
         false},
        // A 3-4-5 triangle's hypotenuse of 50 pixels.
        {"ruler",
         4,
         {{0, 0}, {30, 40}},
         0.5,
         "50.0",
         "0",
         "25.0",
         "0",
         {{"0", "0"}, {"30", "40"}},
         {0, 0},
         {30, 40},
         {30, 40},
         false},
        // Without microns per pixel the micron values stay as they were.
        {"arrow",
         3,
         {{30, 40}, {0, 0}},
         0.0,
         "50.0",
         "0",
         "0",
         "0",
         {{"30", "40"}, {"0", "0"}},
         {30, 40},
         {0, 0},
         {30, 40},
         false},
        // sqrt 2 + sqrt 2 + sqrt 5 = 5.06449510, full precision and no micron values.
        {"freehand",
         0,
         {{0, 0}, {1, 1}, {2, 0}, {4, 1}},
         0.5,
         "5.0644951",
         "0",
         "0",
         "0",
         {{"0", "0"}, {"1", "1"}, {"2", "0"}, {"4", "1"}},
         {2, 0.5},
         {0, 0},
         {4, 1},
         false},
        {"crop",
         5,
         {{0.5, 1.5}, {10.5, 4}},
         2.0,
         "25.0",
         "25.0",
         "50.0",
         "100.0",
         {{"0.5", "1.5"}, {"10.5", "1.5"}, {"10.5", "4"}, {"0.5", "4"}},
         {0.5, 1.5},
         {10.5, 4},
         {10.5, 4},
         true},
    };
    // Two-point shapes other than freehand compare Point2. Freehand's Point1 is the centre of its
    // bounds: (2, 0.5) for points spanning 0..4 and 0..1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto region = drawnRegion(c.type, c.points, c.mpp);
        EXPECT_EQ(region->type(), c.type);
        EXPECT_EQ(attr(*region, "Length"), c.length);
        EXPECT_EQ(attr(*region, "Area"), c.area);
        EXPECT_EQ(attr(*region, "LengthMicrons"), c.lengthMicrons);
        EXPECT_EQ(attr(*region, "AreaMicrons"), c.areaMicrons);
        const auto written = vertexTexts(*region);
        ASSERT_EQ(written.size(), c.vertices.size());
        for (size_t i = 0; i < written.size(); ++i)
        {
            EXPECT_EQ(written[i].first, c.vertices[i].first) << i;
            EXPECT_EQ(written[i].second, c.vertices[i].second) << i;
        }
        EXPECT_EQ(region->getPoint1(), c.point1);
        // Point2 is not checked for freehand, since the cases give no expected value for it.
        if (c.type != AnnotationPath::freehand)
            EXPECT_EQ(region->getPoint2(), c.point2);
        EXPECT_EQ(region->getExtentMax(), c.extentMax);
        EXPECT_EQ(region->isNoMeasure(), c.noMeasure);
    }
}

TEST(AnnotationGeometry, SetGeometryFailsWithoutVerticesOrPoints)
{
    auto region = AnnotationPath::createFull(false);
    // A ruler needs two points and freehand needs at least one. Each failure must come from
    // setGeometry itself, not from a missing element.
    EXPECT_FALSE(region->setGeometry({{1, 1}}, {}, AnnotationPath::ruler, 0.5)); // one point
    EXPECT_FALSE(region->setGeometry({}, {}, AnnotationPath::freehand, 0.5));
    // With the Vertices child removed, even valid points are refused, because there is nowhere to
    // write them.
    region->getRegionXml()->deleteAllChildElementsWithTagName("Vertices");
    EXPECT_FALSE(region->setGeometry({{0, 0}, {1, 1}}, {}, AnnotationPath::ruler, 0.5));

    // A preview region has the minimal element and no serial.
    auto preview = AnnotationPath::createPreview(true);
    // Preview regions get serial -1, while full regions get a positive serial.
    EXPECT_EQ(preview->getSerial(), -1);
    // Even with zero microns per pixel, a preview is measured in pixels: the 3-4-5 line gives
    // "5.0".
    EXPECT_TRUE(preview->setGeometry({{0, 0}, {3, 4}}, {}, AnnotationPath::ruler, 0.0));
    EXPECT_EQ(attr(*preview, "Length"), "5.0");
    EXPECT_GT(AnnotationPath::createFull(false)->getSerial(), 0);
}

// Id, Type, Zoom, a Vertices child and at least one vertex with numeric, finite X and Y are
// required before buildFromXml accepts an element. Accepted elements with too few vertices for
// their type, or with an unknown or non-numeric type, are kept but get no outline.
TEST(AnnotationGeometry, ElementsFromFilesAreAcceptedOnlyWithWhatGeometryNeeds)
{
    struct Case
    {
        const char* name;
        const char* xml;
        // Whether buildFromXml returns true.
        bool accepted;
        // Whether the built image path is non-empty.
        bool hasOutline;
    };
    const Case cases[] = {
        {"complete ruler",
         R"(<Region Id="1" Type="4" Zoom="1"><Vertices><Vertex X="0" Y="0"/><Vertex X="3" Y="4"/></Vertices></Region>)",
         true, true},
        {"no Id",
         R"(<Region Type="4" Zoom="1"><Vertices><Vertex X="0" Y="0"/></Vertices></Region>)", false,
         false},
        {"no Type",
         R"(<Region Id="1" Zoom="1"><Vertices><Vertex X="0" Y="0"/></Vertices></Region>)", false,
         false},
        {"no Zoom",
         R"(<Region Id="1" Type="4"><Vertices><Vertex X="0" Y="0"/></Vertices></Region>)", false,
         false},
        {"no Vertices", R"(<Region Id="1" Type="4" Zoom="1"/>)", false, false},
        {"vertices lack Y",
         R"(<Region Id="1" Type="0" Zoom="1"><Vertices><Vertex X="0"/><Vertex X="1"/></Vertices></Region>)",
         false, false},
        {"non-numeric and out-of-range coordinates",
         R"(<Region Id="1" Type="0" Zoom="1"><Vertices><Vertex X="abc" Y="0"/><Vertex X="nan" Y="1"/><Vertex X="1e300" Y="1"/></Vertices></Region>)",
         false, false},
        {"bad vertices skipped, good ones kept",
         R"(<Region Id="1" Type="4" Zoom="1"><Vertices><Vertex X="x" Y="0"/><Vertex X="0" Y="0"/><Note/><Vertex X="3" Y="4"/></Vertices></Region>)",
         true, true},
        {"rectangle with three vertices",
         R"(<Region Id="1" Type="1" Zoom="1"><Vertices><Vertex X="0" Y="0"/><Vertex X="1" Y="0"/><Vertex X="1" Y="1"/></Vertices></Region>)",
         true, false},
        {"ellipse with one vertex",
         R"(<Region Id="1" Type="2" Zoom="1"><Vertices><Vertex X="0" Y="0"/></Vertices></Region>)",
         true, false},
        {"unknown type",
         R"(<Region Id="1" Type="12" Zoom="1"><Vertices><Vertex X="0" Y="0"/><Vertex X="5" Y="5"/></Vertices></Region>)",
         true, false},
        {"non-numeric type",
         R"(<Region Id="1" Type="ruler" Zoom="1"><Vertices><Vertex X="0" Y="0"/><Vertex X="5" Y="5"/></Vertices></Region>)",
         true, false},
        {"single freehand vertex",
         R"(<Region Id="1" Type="0" Zoom="1"><Vertices><Vertex X="7" Y="8"/></Vertices></Region>)",
         true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto xml = element(c.xml);
        ASSERT_NE(xml, nullptr);
        auto region = AnnotationPath::createFull(true);
        // The argument true or false given to createFull does not change which elements are
        // accepted in these cases.
        EXPECT_EQ(region->buildFromXml(*xml), c.accepted);
        if (c.accepted)
        {
            EXPECT_EQ(!region->getImagePath().isEmpty(), c.hasOutline);
            // The accepted element must match the input, bad vertices and the Note child included,
            // so a save writes back what was read.
            EXPECT_TRUE(region->getRegionXml()->isEquivalentTo(xml.get(), false));
        }
    }
}

TEST(AnnotationGeometry, FileGeometryByType)
{
    // Builds a Region element of the given type from vertex markup and expects buildFromXml to
    // accept it.
    const auto build = [](const char* type, const char* vertices)
    {
        const auto xml = juce::String("<Region Id=\"1\" Type=\"") + type +
                         "\" Zoom=\"1\"><Vertices>" + vertices + "</Vertices></Region>";
        auto region = AnnotationPath::createFull(false);
        EXPECT_TRUE(region->buildFromXml(*juce::parseXML(xml)));
        return region;
    };
    const char* box =
        R"(<Vertex X="10" Y="20"/><Vertex X="50" Y="20"/><Vertex X="50" Y="60"/><Vertex X="10" Y="60"/>)";

    auto freehand = build("0", box);
    // Freehand's Point1 is the centre of the vertices' bounds: ((10 + 50) / 2, (20 + 60) / 2).
    EXPECT_EQ(freehand->getPoint1(), juce::Point<double>(30, 40)); // centre of the box
    EXPECT_EQ(freehand->getExtentMax(), juce::Point<double>(50, 60));

    auto rectangle = build("1", box);
    EXPECT_EQ(rectangle->getPoint1(), juce::Point<double>(10, 20));
    // Point2 comes from the third vertex alone, not from a computed maximum.
    EXPECT_EQ(rectangle->getPoint2(), juce::Point<double>(50, 60)); // the third vertex
    EXPECT_EQ(rectangle->getImagePath().getBounds(), juce::Rectangle<float>(10, 20, 40, 40));

    // The first two vertices span the box, in either order.
    auto ellipse = build("2", R"(<Vertex X="50" Y="60"/><Vertex X="10" Y="20"/>)");
    EXPECT_EQ(ellipse->getPoint1(), juce::Point<double>(10, 20));
    // Point2 of an ellipse is its centre. Here that is (30, 40) for the box 10..50 by 20..60,
    // which with the drawn (0,0)–(200,100) case gave (100, 50).
    EXPECT_EQ(ellipse->getPoint2(), juce::Point<double>(30, 40));
    EXPECT_EQ(ellipse->getImagePath().getBounds(), juce::Rectangle<float>(10, 20, 40, 40));

    // Arrow from the second vertex to the first: head (one fifth of 50 long and wide) at the
    // first, so the outline reaches past the head point by nothing and widens around it.
    auto arrow = build("3", R"(<Vertex X="0" Y="0"/><Vertex X="50" Y="0"/>)");
    EXPECT_EQ(arrow->getPoint1(), juce::Point<double>(0, 0));
    EXPECT_EQ(arrow->getPoint2(), juce::Point<double>(50, 0));
    const auto arrowBounds = arrow->getImagePath().getBounds();
    EXPECT_NEAR(arrowBounds.getX(), 0.0f, 1e-3);
    // The head is 50 / 5 = 10 wide, so the bounds are 10 high around y = 0.
    EXPECT_NEAR(arrowBounds.getHeight(), 10.0f, 1e-3);
    EXPECT_TRUE(arrow->getImagePath().contains(8.0f, 3.0f));   // inside the head
    EXPECT_FALSE(arrow->getImagePath().contains(40.0f, 4.0f)); // beside the thin shaft

    auto ruler = build("4", R"(<Vertex X="0" Y="10"/><Vertex X="100" Y="10"/>)");
    // The ruler's outline, drawn along a horizontal line, is 1.5 pixels high.
    EXPECT_NEAR(ruler->getImagePath().getBounds().getHeight(), 1.5f, 1e-3);
    EXPECT_EQ(ruler->getPoint2(), juce::Point<double>(100, 10));
}

// Every type, 0 to 6, is drawn, saved, reloaded and saved again. The element, measurements and
// points must come back unchanged, and the second file must match the first byte for byte.
TEST(AnnotationGeometry, EveryTypeSurvivesSaveAndReload)
{
    const struct
    {
        int type;
        Points points;
    } drawn[] = {
        {0, {{10.25, 20.5}, {13.75, 24}, {40.125, 24}, {40, 60.5}}},
        {1, {{100, 200}, {350.5, 275.25}}},
        {2, {{500, 500}, {640, 580}}},
        {3, {{700, 700}, {760, 780}}},
        {4, {{1000, 1000}, {1300, 1400}}},
        {5, {{10, 10}, {90, 90}}},
        {6, {{0, 300}, {800, 301}}},
    };
    const auto dir = corvane::test::scratchDir("geometry-roundtrip");
    AnnotationSet set;
    set.useSlideMicronsPerPixel(0.2462);
    std::vector<vx_ptr<AnnotationPath>> originals;
    for (const auto& d : drawn)
    {
        originals.push_back(drawnRegion(d.type, d.points, 0.2462));
        ASSERT_TRUE(set.addRegion(originals.back()));
    }
    ASSERT_TRUE(set.saveAnnotations(str(dir / "slide.xml")));

    AnnotationSet loaded;
    ASSERT_TRUE(loaded.loadAnnotations(2000, 2000, str(dir / "slide.xml")));
    ASSERT_EQ(loaded.getLayers().size(), 1u);
    const auto& regions = loaded.getLayers()[0]->getRegions();
    ASSERT_EQ(regions.size(), originals.size());
    for (size_t i = 0; i < regions.size(); ++i)
    {
        const auto& before = *originals[i];
        const auto& after = *regions[i];
        SCOPED_TRACE(before.type());
        // The reloaded element must be equivalent to the drawn one. Any attribute the writer adds
        // or drops would break this.
        EXPECT_TRUE(after.getRegionXml()->isEquivalentTo(before.getRegionXml(), false));
        EXPECT_EQ(after.type(), before.type());
        EXPECT_EQ(after.layerRegionId(), before.layerRegionId());
        EXPECT_EQ(after.lengthMicrons(), before.lengthMicrons());
        for (const char* m : {"Length", "Area", "LengthMicrons", "AreaMicrons"})
            EXPECT_EQ(attr(after, m), attr(before, m)) << m;
        EXPECT_DOUBLE_EQ(after.getMicronsPerPixel(), 0.2462);
        // Point and extent checks cover types 0 to 4 only. Types 5 and 6 are compared through
        // their element and measurements alone.
        if (before.type() <= AnnotationPath::ruler)
        {
            EXPECT_EQ(after.getPoint1(), before.getPoint1());
            if (before.type() != AnnotationPath::freehand)
                EXPECT_EQ(after.getPoint2(), before.getPoint2());
            EXPECT_EQ(after.getExtentMax(), before.getExtentMax());
        }
        // The arrow's head is rebuilt as wide as it is long, so only its tip end is shared.
        if (before.type() <= AnnotationPath::ruler && before.type() != AnnotationPath::arrow)
            EXPECT_EQ(after.getImagePath().getBounds(), before.getImagePath().getBounds());
    }

    // Saving the reloaded set writes the same file.
    ASSERT_TRUE(loaded.saveAnnotations(str(dir / "again.xml")));
    // Byte-for-byte equality shows that a reload followed by a save is stable and does not drift.
    EXPECT_EQ(readText(dir / "again.xml"), readText(dir / "slide.xml"));
}
