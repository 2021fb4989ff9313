// Large annotation sets: read on a thread while the set stays usable, found through the index
// as a full search finds them, drawn without making a component per region, written in the
// toolkit's own layout without building its tree, and ids that run out.
#include "AnnotationNumbers.h"
#include "PackedXmlJuce.h"
#include "annotation_test_util.h"

#include <climits>
#include <gtest/gtest.h>
#include <random>

using namespace annotation_test;

namespace
{
// A cell detector's kind of file: small four-vertex outlines at random places, as the viewer
// writes them, in `layers` layers.
std::string cellsFile(int regions, int layers, unsigned seed, int extent = 4000)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> place(0, extent - 40), size(2, 30);
    std::string text = "<Annotations MicronsPerPixel=\"0.25\">";
    for (int l = 0; l < layers; ++l)
    {
        text += "<Annotation Id=\"" + std::to_string(l + 1) + "\" LineColor=\"" +
                std::to_string(l == 0 ? 65280 : 255) + "\"><Regions>";
        for (int i = l; i < regions; i += layers)
        {
            const double x = place(random), y = place(random), w = size(random), h = size(random);
            text += "<Region Id=\"" + std::to_string(i + 1) + "\" Type=\"0\" Zoom=\"1\"><Vertices>";
            for (const auto& [vx, vy] : {std::pair(x, y), std::pair(x + w, y),
                                         std::pair(x + w, y + h), std::pair(x, y + h)})
                text += "<Vertex X=\"" + AnnotationNumbers::formatDouble(vx).toStdString() +
                        "\" Y=\"" + AnnotationNumbers::formatDouble(vy).toStdString() + "\"/>";
            text += "</Vertices></Region>";
        }
        text += "</Regions></Annotation>";
    }
    return text + "</Annotations>";
}

size_t regionCount(const AnnotationSet& set)
{
    size_t n = 0;
    for (const auto& layer : set.getLayers())
        n += layer->getRegions().size();
    return n;
}

juce::Image paint(TestView& view)
{
    juce::Image image(juce::Image::RGB, view.getWidth(), view.getHeight(), true);
    juce::Graphics g(image);
    view.paintEntireComponent(g, true);
    return image;
}
} // namespace

TEST(AnnotationLargeSet, LoadsOnAThreadAndKeepsWhatWasDrawnMeanwhile)
{
    const auto dir = corvane::test::scratchDir("large-async");
    writeText(dir / "a.xml", cellsFile(5000, 2, 1));
    AnnotationSet set;
    int told = 0;
    set.onLoaded = [&](bool loaded)
    {
        EXPECT_TRUE(loaded);
        ++told;
    };
    set.startLoading(4000, 4000, str(dir / "a.xml"));
    EXPECT_TRUE(set.isLoading());
    // The user draws while the file is read.
    auto drawn = drawnRegion(AnnotationPath::ruler, {{10, 10}, {50, 10}}, 0.25);
    ASSERT_TRUE(set.addRegion(drawn));

    ASSERT_TRUE(set.finishLoading());
    EXPECT_FALSE(set.isLoading());
    EXPECT_FALSE(set.finishLoading()); // nothing left to finish
    EXPECT_EQ(told, 1);
    EXPECT_EQ(regionCount(set), 5001u);
    ASSERT_EQ(set.getLayers().size(), 2u);
    // It joined the current layer of what was read, and still counts as unsaved.
    EXPECT_EQ(set.getLayers()[0]->getRegions().back(), drawn);
    EXPECT_EQ(drawn->layerRegionId(), 4999 + 1); // the first layer holds ids 1, 3 ... 4999
    EXPECT_TRUE(drawn->isSelected());
    EXPECT_TRUE(set.isModified());
    // No region was made a component or given a label editor.
    for (const auto& layer : set.getLayers())
        for (const auto& region : layer->getRegions())
            if (region != drawn)
                EXPECT_FALSE(region->hasLabelEditor());
}

TEST(AnnotationLargeSet, SavingWaitsForALoadInProgress)
{
    const auto dir = corvane::test::scratchDir("large-save");
    writeText(dir / "a.xml", cellsFile(3000, 1, 2));
    AnnotationSet set;
    set.startLoading(4000, 4000, str(dir / "a.xml"));
    // Saving now must not write a set that is still arriving.
    ASSERT_TRUE(set.saveAnnotations(str(dir / "b.xml")));
    AnnotationSet reread;
    ASSERT_TRUE(reread.loadAnnotations(4000, 4000, str(dir / "b.xml")));
    EXPECT_EQ(regionCount(reread), 3000u);

    // A set let go of while it loads stops its thread.
    {
        AnnotationSet dropped;
        dropped.startLoading(4000, 4000, str(dir / "a.xml"));
    }
}

TEST(AnnotationLargeSet, IndexFindsWhatAFullSearchFinds)
{
    const auto dir = corvane::test::scratchDir("large-index");
    writeText(dir / "a.xml", cellsFile(20000, 3, 3));
    AnnotationSet set;
    ASSERT_TRUE(set.loadAnnotations(4000, 4000, str(dir / "a.xml")));
    ASSERT_EQ(regionCount(set), 20000u);

    // Changes made through the set and straight to a layer's list alike.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(set.addRegion(
            drawnRegion(AnnotationPath::rectangle, {{100.0 * i, 50}, {100.0 * i + 20, 90}}, 0.25)));
    set.getLayers()[1]->editRegions().push_back(
        drawnRegion(AnnotationPath::ellipse, {{3000, 3000}, {3100, 3050}}, 0.25));
    set.setModified(false);
    ASSERT_TRUE(set.removeRegionBySerial(set.getLayers()[2]->getRegions()[7]->getSerial()));

    const auto fullSearch = [&](juce::Rectangle<float> area)
    {
        std::vector<AnnotationPath*> found;
        for (const auto& layer : set.getLayers())
            for (const auto& region : layer->getRegions())
                if (region->getImagePath().getBounds().intersects(area) ||
                    region->getImagePath().getBounds().isEmpty() ||
                    area.contains(region->getImagePath().getBounds().getPosition()))
                    found.push_back(region.get());
        return found;
    };
    std::mt19937 random(9);
    std::uniform_real_distribution<float> place(-200, 4100), size(0, 900);
    for (int round = 0; round < 200; ++round)
    {
        const juce::Rectangle<float> area(place(random), place(random), size(random), size(random));
        SCOPED_TRACE(area.toString());
        const auto expected = fullSearch(area);
        const auto found = set.regionsWithin(area);
        // Bounds that only touch count for the index; the full search asks for an overlap.
        std::vector<AnnotationPath*> overlapping;
        for (auto* region : found)
            if (std::find(expected.begin(), expected.end(), region) != expected.end())
                overlapping.push_back(region);
        EXPECT_EQ(overlapping, expected); // in layer and list order
        EXPECT_LE(found.size(), expected.size() + 8);
    }
}

TEST(AnnotationLargeSet, RegionsAreDrawnAsDotsWhenTinyAndAsOutlinesOtherwise)
{
    const auto dir = corvane::test::scratchDir("large-paint");
    // Two squares far apart, one per layer (green and red), and one with a label.
    writeText(dir / "a.xml",
              R"(<Annotations><Annotation Id="1"><Regions>)"
              R"(<Region Id="1" Type="1" Zoom="1"><Vertices><Vertex X="100" Y="100"/>)"
              R"(<Vertex X="120" Y="100"/><Vertex X="120" Y="120"/><Vertex X="100" Y="120"/>)"
              R"(</Vertices></Region>)"
              R"(<Region Id="2" Type="1" Zoom="1" Text="mitosis"><Vertices>)"
              R"(<Vertex X="300" Y="100"/><Vertex X="320" Y="100"/><Vertex X="320" Y="120"/>)"
              R"(<Vertex X="300" Y="120"/></Vertices></Region>)"
              R"(</Regions></Annotation><Annotation Id="2" LineColor="255"><Regions>)"
              R"(<Region Id="1" Type="1" Zoom="1"><Vertices><Vertex X="3000" Y="2000"/>)"
              R"(<Vertex X="3020" Y="2000"/><Vertex X="3020" Y="2020"/><Vertex X="3000" Y="2020"/>)"
              R"(</Vertices></Region></Regions></Annotation></Annotations>)");
    AnnotationSet set;
    ASSERT_TRUE(set.loadAnnotations(4000, 3000, str(dir / "a.xml")));
    TestView view;
    view.set = &set;
    set.positionRegions(view);
    EXPECT_EQ(view.getNumChildComponents(), 0);

    // 5 %: each square is one view pixel, drawn as a dot in its layer's colour.
    view.setSize(220, 170);
    view.geometry = {5.0, 0, 5, 5};
    auto image = paint(view);
    EXPECT_EQ(image.getPixelAt(5 + 5, 5 + 5), juce::Colour(0, 255, 0));
    EXPECT_EQ(image.getPixelAt(5 + 150, 5 + 100), juce::Colour(255, 0, 0));
    EXPECT_EQ(image.getPixelAt(5 + 80, 5 + 80), juce::Colours::white);
    // Repainting from the kept picture gives the same.
    EXPECT_EQ(paint(view).getPixelAt(5 + 150, 5 + 100), juce::Colour(255, 0, 0));
    // A quarter turn right: (x, y) goes to (150 - y, x) at 5 %; the kept picture holds every dot.
    view.setSize(170, 220);
    view.geometry = {5.0, 1, 5, 5};
    image = paint(view);
    EXPECT_EQ(image.getPixelAt(5 + 144, 5 + 5), juce::Colour(0, 255, 0));
    EXPECT_EQ(image.getPixelAt(5 + 49, 5 + 150), juce::Colour(255, 0, 0));
    EXPECT_EQ(image.getPixelAt(5 + 80, 5 + 80), juce::Colours::white);

    // 200 %: the outline of the first square and the label of the second.
    view.setSize(900, 900);
    view.geometry = {200.0, 0, 10, 10};
    image = paint(view);
    EXPECT_EQ(image.getPixelAt(10 + 2 * 110, 10 + 2 * 100), juce::Colour(0, 255, 0)); // top edge
    EXPECT_EQ(image.getPixelAt(10 + 2 * 110, 10 + 2 * 110), juce::Colours::white);    // inside
    // The label sits beside the lower right corner of its outline, in the layer colour.
    const int labelX = 10 + 2 * 320 + 8 + 4, labelY = 10 + 2 * 120 - 12 + 4;
    EXPECT_EQ(image.getPixelAt(labelX, labelY), juce::Colour(0, 255, 0));
}

TEST(AnnotationLargeSet, IdsPastTheLargestTakeTheSmallestFree)
{
    const auto dir = corvane::test::scratchDir("large-ids");
    writeText(dir / "a.xml",
              "<Annotations><Annotation Id=\"2147483647\"><Regions>"
              "<Region Id=\"1\" Type=\"4\" Zoom=\"1\"><Vertices><Vertex X=\"0\" Y=\"0\"/>"
              "<Vertex X=\"5\" Y=\"0\"/></Vertices></Region>"
              "<Region Id=\"2147483647\" Type=\"4\" Zoom=\"1\"><Vertices><Vertex X=\"0\" Y=\"0\"/>"
              "<Vertex X=\"5\" Y=\"0\"/></Vertices></Region>"
              "</Regions></Annotation></Annotations>");
    AnnotationSet set;
    ASSERT_TRUE(set.loadAnnotations(100, 100, str(dir / "a.xml")));
    auto region = drawnRegion(AnnotationPath::ruler, {{1, 1}, {9, 9}}, 0.5);
    ASSERT_TRUE(set.addRegion(region));
    EXPECT_EQ(region->layerRegionId(), 2);
    EXPECT_EQ(set.addLayer()->getId(), 1);
    EXPECT_EQ(set.addLayer()->getId(), 2);
}

// The writer lays out what the toolkit's writer lays out, for trees of every kind.
TEST(AnnotationLargeSet, WriterMatchesTheToolkitsLayout)
{
    std::mt19937 random(77);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* names[] = {"Region", "Vertex", "a", "Attributes", "x-y.z", "ns:tag"};
    const char* values[] = {"",
                            "0",
                            "1.5",
                            "caf\xc3\xa9 & \"q\" <x>",
                            "line\r\nbreak\ttab",
                            "a very long value that runs past the sixty bytes of a line easily",
                            "\xf0\x9f\x98\x80^`~"};
    const auto randomElement = [&](auto&& self, int depth) -> std::unique_ptr<juce::XmlElement>
    {
        auto element = std::make_unique<juce::XmlElement>(names[pick(6)]);
        const int attributes = pick(9);
        for (int i = 0; i < attributes; ++i)
            element->setAttribute("at" + juce::String(i), juce::String::fromUTF8(values[pick(7)]));
        const int children = depth < 4 ? pick(5) : 0;
        for (int i = 0; i < children; ++i)
        {
            if (pick(4) == 0)
                element->addTextElement(juce::String::fromUTF8(values[1 + pick(6)]));
            else
                element->addChildElement(self(self, depth + 1).release());
        }
        return element;
    };
    for (int round = 0; round < 300; ++round)
    {
        const auto tree = randomElement(randomElement, 0);
        // The file layout and the one-line layout.
        const auto expected = tree->toString(juce::XmlElement::TextFormat().withoutHeader());
        std::string written;
        {
            XmlTextWriter writer(written, 0, 60, "\r\n");
            PackedXmlJuce::write(*tree, writer);
        }
        written += "\r\n";
        ASSERT_EQ(juce::String::fromUTF8(written.data(), static_cast<int>(written.size())),
                  expected);
        // (The toolkit's one-line writer crashes on an element after text: left out.)
        const auto hasText = [](auto&& self, const juce::XmlElement& e) -> bool
        {
            for (const auto* child : e.getChildIterator())
                if (child->isTextElement() || self(self, *child))
                    return true;
            return false;
        };
        if (!hasText(hasText, *tree))
        {
            std::string oneLine;
            PackedXmlJuce::toPacked(*tree).write(oneLine, -1, 60, {});
            ASSERT_EQ(oneLine,
                      tree->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                          .toStdString());
        }
        // Packed and back is the same tree (text nodes in a row joined into one).
        EXPECT_EQ(PackedXmlJuce::toJuce(PackedXmlJuce::toPacked(*tree))->toString(),
                  tree->toString());
    }
}
