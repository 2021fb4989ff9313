// The annotation set's operations: layers, adding, selecting and deleting regions, reading
// layers from files, microns per pixel and the file beside the slide.
#include "annotation_test_util.h"

#include <gtest/gtest.h>

using namespace annotation_test;

namespace
{
// A horizontal ruler ten pixels long starting at x, drawn at 0.5 microns per pixel; shifting x
// keeps regions apart.
vx_ptr<AnnotationPath> ruler(double x)
{
    return drawnRegion(AnnotationPath::ruler, {{x, 0}, {x + 10, 0}}, 0.5);
}

} // namespace

TEST(AnnotationSet, TwoRulersInAnEmptyDocumentMakeOneLayer)
{
    AnnotationSet set;
    // -1 means no current layer, which is the state of a set without layers.
    EXPECT_EQ(set.getCurrentLayerId(), -1);
    auto first = ruler(0);
    auto second = ruler(20);
    ASSERT_TRUE(set.addRegion(first));
    ASSERT_TRUE(set.addRegion(second));

    ASSERT_EQ(set.getLayers().size(), 1u);
    EXPECT_EQ(set.getLayers()[0]->getId(), 1);
    EXPECT_EQ(set.getCurrentLayerId(), 1);
    // Region Ids count from 1 within each layer.
    EXPECT_EQ(first->layerRegionId(), 1);
    EXPECT_EQ(second->layerRegionId(), 2);
    EXPECT_FALSE(first->isSelected());
    // The region added last becomes the only selected one.
    EXPECT_TRUE(second->isSelected());
    EXPECT_TRUE(set.isModified());

    // A new layer takes the next Id and the following regions.
    set.addLayer();
    auto third = ruler(40);
    ASSERT_TRUE(set.addRegion(third));
    EXPECT_EQ(set.getLayers()[1]->getId(), 2);
    // Region Ids start again at 1 in the new layer, and adding there clears the selection in the
    // earlier layer.
    EXPECT_EQ(third->layerRegionId(), 1);
    EXPECT_FALSE(second->isSelected());
}

// confirmDelete is asked only when there is a selected region to delete, and its answer decides
// whether anything changes.
TEST(AnnotationSet, DeletingTheSelectedRegionAsksAndSelectsTheNext)
{
    AnnotationSet set;
    int asked = 0;
    bool answer = false;
    set.confirmDelete = [&]
    {
        ++asked;
        return answer;
    };
    EXPECT_FALSE(set.deleteSelectedRegion()); // nothing selected: no question
    EXPECT_EQ(asked, 0);

    auto a = ruler(0);
    auto b = ruler(20);
    auto c = ruler(40);
    for (auto* r : {&a, &b, &c})
        ASSERT_TRUE(set.addRegion(*r));
    set.selectOnly(b->getSerial());
    // Clearing the flag here lets the refused delete show that it leaves the set unmodified.
    set.setModified(false);

    EXPECT_FALSE(set.deleteSelectedRegion()); // "No"
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(set.getLayers()[0]->getRegions().size(), 3u);
    EXPECT_FALSE(set.isModified());

    answer = true;
    EXPECT_TRUE(set.deleteSelectedRegion());
    EXPECT_TRUE(set.isModified());
    EXPECT_EQ(set.getLayers()[0]->getRegions().size(), 2u);
    // After b is deleted the selection moves to c, the region that came after b in the layer.
    EXPECT_TRUE(c->isSelected()); // the one that followed it

    // Deleting the last region of a layer leaves nothing selected.
    EXPECT_TRUE(set.deleteSelectedRegion());
    EXPECT_FALSE(a->isSelected());
    EXPECT_FALSE(set.deleteSelectedRegion());
    EXPECT_EQ(set.getLayers()[0]->getRegions().size(), 1u);
}

TEST(AnnotationSet, RemovingRegionsAndLayers)
{
    AnnotationSet set;
    auto a = ruler(0);
    ASSERT_TRUE(set.addRegion(a));
    set.setModified(false);
    // An unknown serial fails without marking the set modified.
    EXPECT_FALSE(set.removeRegionBySerial(-5));
    EXPECT_FALSE(set.isModified());
    EXPECT_TRUE(set.removeRegionBySerial(a->getSerial()));
    EXPECT_TRUE(set.isModified());
    EXPECT_TRUE(set.getLayers()[0]->getRegions().empty());

    // With the only layer gone, the next region starts layer 1 again.
    EXPECT_TRUE(set.removeLayer(1));
    // The layer is already gone, so a second removal fails.
    EXPECT_FALSE(set.removeLayer(1));
    auto b = ruler(10);
    ASSERT_TRUE(set.addRegion(b));
    EXPECT_EQ(set.getLayers()[0]->getId(), 1);

    // Removing the current layer moves drawing to a layer that exists.
    set.addLayer();
    EXPECT_EQ(set.getCurrentLayerId(), 2);
    EXPECT_TRUE(set.removeLayer(2));
    auto c = ruler(30);
    EXPECT_TRUE(set.addRegion(c));
    EXPECT_EQ(set.getLayers()[0]->getRegions().size(), 2u);
    // A layer Id that does not exist is refused.
    EXPECT_FALSE(set.setCurrentLayerId(9));
}

TEST(AnnotationSet, LayerNameAndColour)
{
    AnnotationLayer layer(4);
    EXPECT_FALSE(layer.setName(""));
    EXPECT_TRUE(layer.setName("Mitoses"));
    // Setting the name it already has reports no change, just as an empty name is refused.
    EXPECT_FALSE(layer.setName("Mitoses"));
    auto region = ruler(0);
    auto crop = drawnRegion(AnnotationPath::crop, {{0, 0}, {5, 5}}, 0.0);
    crop->setColour(juce::Colour(80, 80, 80));
    layer.editRegions().push_back(region);
    layer.editRegions().push_back(crop);
    layer.setColour(juce::Colour(10, 20, 30));
    // LineColor packs the colour as blue × 65536 + green × 256 + red: (10, 20, 30) gives 30 ×
    // 65536 + 20 × 256 + 10 = 1971210.
    EXPECT_EQ(layer.getXml().getStringAttribute("LineColor"),
              juce::String(30 * 65536 + 20 * 256 + 10));
    EXPECT_EQ(region->getRegionColour(), juce::Colour(10, 20, 30));
    // The ruler takes the layer's colour, while the crop keeps the colour set on it.
    EXPECT_EQ(crop->getRegionColour(), juce::Colour(80, 80, 80));
    EXPECT_TRUE(layer.removeRegion(region->getSerial()));
    EXPECT_FALSE(layer.removeRegion(region->getSerial()));
}

TEST(AnnotationSet, LayersAreReadFromTheFile)
{
    struct Case
    {
        const char* name;
        const char* body; // inside <Annotations>
        std::vector<int> ids;
        int current;
        std::vector<juce::Colour> colours;
    };
    // The cases show that layers without LineColor are green and that LineColor holds red in the
    // low byte: 255 reads as red and 16711680 as blue. A non-numeric value ends up green, the same
    // as a missing one. The last layer marked Selected becomes current, otherwise the first one
    // does. Layers without an Id and non-Annotation children are skipped. An empty root still
    // loads, with no current layer.
    const Case cases[] = {
        {"first layer is current",
         R"(<Annotation Id="4"/><Annotation Id="9"/>)",
         {4, 9},
         4,
         {juce::Colour(0, 255, 0), juce::Colour(0, 255, 0)}},
        {"last selected layer wins",
         R"(<Annotation Id="1" Selected="1"/><Annotation Id="2" Selected="1"/><Annotation Id="3"/>)",
         {1, 2, 3},
         2,
         {juce::Colour(0, 255, 0), juce::Colour(0, 255, 0), juce::Colour(0, 255, 0)}},
        {"layer without Id skipped",
         R"(<Annotation Name="x"/><Annotation Id="5" LineColor="255"/>)",
         {5},
         5,
         {juce::Colour(255, 0, 0)}},
        {"colours",
         R"(<Annotation Id="1" LineColor="16711680"/><Annotation Id="2" LineColor="green"/>)",
         {1, 2},
         1,
         {juce::Colour(0, 0, 255), juce::Colour(0, 255, 0)}},
        {"other children ignored",
         R"(<Layer Id="1"/><Annotation Id="2"/>)",
         {2},
         2,
         {juce::Colour(0, 255, 0)}},
        {"no layers", "", {}, -1, {}},
    };
    const auto dir = corvane::test::scratchDir("set-layers");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeText(dir / "a.xml", std::string("<Annotations>") + c.body + "</Annotations>");
        AnnotationSet set;
        ASSERT_TRUE(set.loadAnnotations(100, 100, str(dir / "a.xml")));
        std::vector<int> ids;
        std::vector<juce::Colour> colours;
        for (const auto& layer : set.getLayers())
        {
            ids.push_back(layer->getId());
            colours.push_back(layer->getColour());
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(colours, c.colours);
        EXPECT_EQ(set.getCurrentLayerId(), c.current);
    }
}

TEST(AnnotationSet, FailedLoadsLeaveTheLayersAsTheyWere)
{
    const auto dir = corvane::test::scratchDir("set-failed-load");
    writeText(dir / "good.xml", R"(<Annotations><Annotation Id="6"/></Annotations>)");
    writeText(dir / "wrong-root.xml", R"(<Annotation Id="1"/>)");
    writeText(dir / "truncated.xml", R"(<Annotations><Annotation Id="1">)");
    writeText(dir / "empty.xml", "");
    struct Case
    {
        const char* file;
        bool missing;
    };
    for (const Case c : {Case {"wrong-root.xml", false}, Case {"truncated.xml", false},
                         Case {"empty.xml", false}, Case {"absent.xml", true}})
    {
        SCOPED_TRACE(c.file);
        AnnotationSet set;
        ASSERT_TRUE(set.loadAnnotations(10, 10, str(dir / "good.xml")));
        // Each kind of failure, including a missing file, returns false with a reason and keeps
        // the layers from the earlier good load.
        EXPECT_FALSE(set.loadAnnotations(10, 10, str(dir / c.file)));
        EXPECT_FALSE(set.getLastError().isEmpty());
        ASSERT_EQ(set.getLayers().size(), 1u);
        EXPECT_EQ(set.getLayers()[0]->getId(), 6);
    }
}

// The set writes the microns per pixel read from its file, or else the slide's own: a set
// for a slide without a file no longer writes 0.466667 whatever the slide says.
TEST(AnnotationSet, MicronsPerPixelComeFromTheFileOrTheSlide)
{
    // slideFirst gives the order of useSlideMicronsPerPixel and loadAnnotations, and the results
    // must not depend on it. written is the attribute text saved back, measured is the value used
    // for measuring.
    struct Case
    {
        const char* name;
        const char* file; // nullptr: no annotation file
        double slide;
        bool slideFirst;
        const char* written;
        double measured;
    };
    // The file's value wins over the slide's. A file value that is unusable or zero is written
    // back unchanged, but measuring then uses the slide's value. When neither file nor slide gives
    // a value, 0.466667 is used.
    const Case cases[] = {
        {"no file", nullptr, 0.2528, false, "0.2528", 0.2528},
        {"no file, slide told first", nullptr, 0.2528, true, "0.2528", 0.2528},
        {"no file, slide unknown", nullptr, 0.0, false, "0.466667", 0.466667},
        {"file value wins", R"(<Annotations MicronsPerPixel="0.499000"/>)", 0.2528, false,
         "0.499000", 0.499},
        {"file value wins, slide told first", R"(<Annotations MicronsPerPixel="0.499000"/>)",
         0.2528, true, "0.499000", 0.499},
        {"file without value", R"(<Annotations/>)", 0.2528, false, "0.2528", 0.2528},
        {"file without value, slide told first", R"(<Annotations/>)", 0.2528, true, "0.2528",
         0.2528},
        {"unusable file value kept, slide measures", R"(<Annotations MicronsPerPixel="n/a"/>)",
         0.2528, false, "n/a", 0.2528},
        {"zero file value kept, slide measures", R"(<Annotations MicronsPerPixel="0"/>)", 0.3,
         false, "0", 0.3},
    };
    const auto dir = corvane::test::scratchDir("set-mpp");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = dir / "slide.xml";
        std::filesystem::remove(file);
        if (c.file != nullptr)
            writeText(file, c.file);

        AnnotationSet set;
        if (c.slideFirst)
            set.useSlideMicronsPerPixel(c.slide);
        // The load succeeds only when a file exists; a missing file is not treated as an empty one
        // here.
        EXPECT_EQ(set.loadAnnotations(100, 100, str(file)), c.file != nullptr);
        if (!c.slideFirst)
            set.useSlideMicronsPerPixel(c.slide);
        EXPECT_DOUBLE_EQ(set.getMicronsPerPixel(), c.measured);

        ASSERT_TRUE(set.saveAnnotations(str(file)));
        const auto text = readText(file);
        EXPECT_NE(text.find(std::string("MicronsPerPixel=\"") + c.written + "\""),
                  std::string::npos)
            << text;

        // The next session reads the same measuring value back.
        AnnotationSet reopened;
        ASSERT_TRUE(reopened.loadAnnotations(100, 100, str(file)));
        // useSlideMicronsPerPixel returns the value actually in effect, so a reopened set shows
        // the same measuring value as before.
        EXPECT_DOUBLE_EQ(reopened.useSlideMicronsPerPixel(c.slide), c.measured);
    }
}

TEST(AnnotationSet, LoadedRegionsMeasureWithTheSetsValue)
{
    const auto dir = corvane::test::scratchDir("set-mpp-regions");
    writeText(
        dir / "a.xml",
        R"(<Annotations MicronsPerPixel="0.25"><Annotation Id="1"><Regions><Region Id="1" Type="4" Zoom="1"><Vertices><Vertex X="0" Y="0"/><Vertex X="4" Y="0"/></Vertices></Region></Regions></Annotation></Annotations>)");
    AnnotationSet set;
    ASSERT_TRUE(set.loadAnnotations(10, 10, str(dir / "a.xml")));
    // The file's 0.25 beats the slide's 0.5, and regions read from the file measure with 0.25 too.
    EXPECT_DOUBLE_EQ(set.useSlideMicronsPerPixel(0.5), 0.25);
    EXPECT_DOUBLE_EQ(set.getLayers()[0]->getRegions()[0]->getMicronsPerPixel(), 0.25);
}

TEST(AnnotationSet, AnnotationFileStaysBesideTheSlide)
{
    struct Case
    {
        const char* slide;
        const char* annotations;
    };
    const Case cases[] = {
        {"/data/slide.svs", "/data/slide.xml"},
        {"/data/slide.tif", "/data/slide.xml"},
        // Files already written beside ".tiff" slides are named "slide.t.xml".
        {"/data/slide.tiff", "/data/slide.t.xml"},
        {"/data/x/.svs", "/data/x/.xml"},
        // Four characters off a shorter name would reach into the folder above.
        {"/data/x/abc", "/data/x/abc.xml"},
        {"/data/x/a", "/data/x/a.xml"},
        {"/data/x/", ""},
        {"/data/x/..", ""},
        {"slide.svs", "slide.xml"},
        // Characters, not bytes: the name keeps whole characters.
        {"/d/\xc3\xa9\xe2\x82\xac.svs", "/d/\xc3\xa9\xe2\x82\xac.xml"},
        {"/d/x\xe2\x82\xac\xc3\xa9.tf", "/d/x\xe2\x82\xac.xml"},
    };
    // A path that names no file, such as "/data/x/" or "/data/x/..", gives an empty result.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.slide);
        const auto slide = juce::String::fromUTF8(c.slide);
        const auto result = AnnotationSet::annotationFileFor(slide);
        EXPECT_EQ(result, juce::String::fromUTF8(c.annotations));
        // Only results that are not empty are checked for staying in the slide's folder and ending
        // in ".xml".
        if (result.isNotEmpty())
        {
            // Everything up to and including the last slash, so a name with no slash gives an
            // empty folder for both paths.
            const auto folder = [](const juce::String& p)
            { return p.substring(0, p.lastIndexOfChar('/') + 1); };
            EXPECT_EQ(folder(result), folder(slide));
            EXPECT_TRUE(result.endsWith(".xml"));
        }
    }
}

TEST(AnnotationSet, SelectingCommitsLabelsAndShowsTheSelectedOne)
{
    AnnotationSet set;
    auto a = ruler(0);
    auto b = ruler(20);
    ASSERT_TRUE(set.addRegion(a));
    ASSERT_TRUE(set.addRegion(b));
    set.setModified(false);

    // The user typed into a's label while it was selected; selecting b commits it.
    set.selectOnly(a->getSerial());
    a->beginLabelEdit();
    a->getLabel()->setText("needs review", false);
    // Selecting b commits the text typed into a's open editor, which marks the set modified and
    // ends the edit.
    set.selectOnly(b->getSerial());
    EXPECT_EQ(a->text(), "needs review");
    EXPECT_TRUE(set.isModified());
    EXPECT_FALSE(a->getLabel()->isEditing());
    // A label stays visible when it has text or when its region is selected, and is hidden when it
    // is empty and deselected.
    EXPECT_TRUE(a->getLabel()->isVisible()); // a label with text stays
    EXPECT_TRUE(b->getLabel()->isVisible()); // empty, but its region is selected

    set.selectOnly(a->getSerial());
    EXPECT_FALSE(b->getLabel()->isVisible()); // empty and deselected
    EXPECT_TRUE(a->isSelected());
    EXPECT_FALSE(b->isSelected());

    // commitSelectedTexts writes the selected region's edit.
    set.setModified(false);
    a->beginLabelEdit();
    a->getLabel()->setText("done", false);
    // The edit is still open while a stays selected, so it is committed only on request.
    set.commitSelectedTexts();
    EXPECT_EQ(a->text(), "done");
    EXPECT_TRUE(set.isModified());
}

TEST(AnnotationSet, ReturnInALabelCommitsAndMarksTheAnnotationsChanged)
{
    std::vector<int> invoked;
    // Commands the region sends are recorded here instead of going to an application.
    AnnotationPath::setCommandInvoker([&](int id) { invoked.push_back(id); });
    auto region = ruler(0);
    region->showLabel(true);
    region->beginLabelEdit();
    EXPECT_TRUE(region->getLabel()->isEditing());
    // An open editor is widened to editingWidth, whatever the label's text.
    EXPECT_EQ(region->getLabel()->getWidth(), AnnotationLabel::editingWidth);
    region->getLabel()->setText("A", false);
    region->textEditorReturnKeyPressed(*region->getLabel());
    EXPECT_EQ(region->text(), "A");
    EXPECT_FALSE(region->getLabel()->isEditing());
    // Return commits the text and sends the command that marks the annotations changed, exactly
    // once.
    EXPECT_EQ(invoked, std::vector<int> {AnnotationPath::markAnnotationsChangedCommand});

    // Escape with the text unchanged changes nothing.
    region->beginLabelEdit();
    // Escape with unchanged text sends no command.
    region->textEditorEscapeKeyPressed(*region->getLabel());
    EXPECT_EQ(invoked.size(), 1u);
    // The invoker captures the local vector by reference, so it is cleared before that vector goes
    // away.
    AnnotationPath::setCommandInvoker(nullptr);

    // setText reports false when the text is already the same, and otherwise updates the label as
    // well.
    EXPECT_FALSE(region->setText("A"));
    EXPECT_TRUE(region->setText("B"));
    EXPECT_EQ(region->getLabel()->getText(), "B");
}

TEST(AnnotationSet, RegionsJoinTheViewAndItsListeners)
{
    TestView view;
    AnnotationSet set;
    auto a = ruler(0);
    ASSERT_TRUE(set.addRegion(a));
    // positionRegions returns how many regions it newly placed into the view, so a second call
    // places none.
    EXPECT_EQ(set.positionRegions(view), 1);
    EXPECT_EQ(set.positionRegions(view), 0);
    EXPECT_EQ(a->getParentComponent(), &view);
    EXPECT_TRUE(view.hasListener(a.get()));

    // The region takes the second zoom value as its zoom percent.
    view.notifyZoom(50.0, 48.5);
    view.notifyRotation(3);
    EXPECT_EQ(a->getZoomPercent(), 48.5);
    EXPECT_EQ(a->getRotation(), 3);

    // A region that is removed leaves the view at once, even while someone still holds it.
    ASSERT_TRUE(set.removeRegionBySerial(a->getSerial()));
    // Removing the region detaches it from the view and its listeners at once, although the test
    // still holds a.
    EXPECT_EQ(a->getParentComponent(), nullptr);
    EXPECT_FALSE(view.hasListener(a.get()));

    // A destroyed region leaves the listener set.
    auto b = ruler(5);
    ASSERT_TRUE(set.addRegion(b));
    set.positionRegions(view);
    // The raw pointer is kept only to check listener membership; the layer still owns the region
    // after b is cleared.
    AnnotationPath* raw = b.get();
    b = nullptr;
    EXPECT_TRUE(view.hasListener(raw)); // still held by its layer
    // reset drops the layers, and with them the last owner of the region, which leaves both the
    // listener set and the view's children.
    set.reset();
    EXPECT_EQ(view.listenerCount(), 0u);
    EXPECT_EQ(view.getNumChildComponents(), 0);
}
