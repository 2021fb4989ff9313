// The "Annotations" dialog's content: every change goes into the set at once, the selected
// layer receives new regions, and a layer holding regions is deleted only after a "Yes".
#include "LayerTable.h"
#include "annotation_test_util.h"

#include <gtest/gtest.h>

using namespace annotation_test;

namespace
{
vx_ptr<AnnotationPath> ruler(double x)
{
    return drawnRegion(AnnotationPath::ruler, {{x, 0}, {x + 10, 0}}, 0.5);
}

struct Dialog
{
    AnnotationSet set;
    int repaints = 0;
    std::vector<int> askedFor;
    bool answer = false;
    std::unique_ptr<LayerTable> table;

    // Layer 1 with two regions, layer 2 empty, layer 3 with one.
    Dialog()
    {
        set.confirmDeleteLayer = [this](const AnnotationLayer& layer)
        {
            askedFor.push_back(layer.getId());
            return answer;
        };
        set.addRegion(ruler(0));
        set.addRegion(ruler(20));
        set.addLayer();
        set.addLayer();
        set.addRegion(ruler(40));
        set.setModified(false);
        table = std::make_unique<LayerTable>(set, [this] { ++repaints; });
    }
};
} // namespace

TEST(LayerTable, OpensOnTheFirstLayerAndSelectingARowChoosesTheDrawingLayer)
{
    Dialog d;
    EXPECT_EQ(d.table->getLayerIds(), std::vector<int>({1, 2, 3}));
    EXPECT_EQ(d.table->getSelectedLayer(), 0);
    EXPECT_EQ(d.table->getRegionTable().getRegions().size(), 2u);
    EXPECT_EQ(d.table->getRegionTable().getSelectedRow(), 0);
    EXPECT_TRUE(d.table->getDeleteItemButton().isEnabled());
    EXPECT_EQ(d.set.getCurrentLayerId(), 1);

    d.table->selectLayerRow(1);
    EXPECT_TRUE(d.table->getRegionTable().getRegions().empty());
    EXPECT_FALSE(d.table->getDeleteItemButton().isEnabled());
    EXPECT_EQ(d.set.getCurrentLayerId(), 2);
    ASSERT_TRUE(d.set.addRegion(ruler(60)));
    EXPECT_EQ(d.set.findLayer(2)->getRegions().size(), 1u);

    d.table->selectLayerRow(7); // outside the table: nothing
    EXPECT_EQ(d.table->getSelectedLayer(), 1);
}

TEST(LayerTable, RenameRecolourAddAndDeleteGoIntoTheSetAtOnce)
{
    Dialog d;
    EXPECT_FALSE(d.table->setLayerName(0, "")); // the same name: not modified
    EXPECT_FALSE(d.set.isModified());
    EXPECT_TRUE(d.table->setLayerName(0, "Tumour"));
    EXPECT_EQ(d.set.findLayer(1)->getName(), "Tumour");
    EXPECT_TRUE(d.set.isModified());
    d.set.setModified(false);

    // The same colour changes nothing; another one reaches the layer and its regions.
    d.table->colourChooser = [](juce::Colour current, std::function<void(juce::Colour)> done)
    { done(current); };
    d.table->chooseColour(0);
    EXPECT_FALSE(d.set.isModified());
    d.table->colourChooser = [](juce::Colour, std::function<void(juce::Colour)> done)
    { done(juce::Colour(200, 10, 10)); };
    d.table->chooseColour(0);
    EXPECT_TRUE(d.set.isModified());
    EXPECT_EQ(d.set.findLayer(1)->getColour(), juce::Colour(200, 10, 10));
    EXPECT_EQ(d.set.findLayer(1)->getRegions()[0]->getRegionColour(), juce::Colour(200, 10, 10));

    d.table->addLayer();
    EXPECT_EQ(d.table->getLayerIds(), std::vector<int>({1, 2, 3, 4}));
    EXPECT_EQ(d.table->getSelectedLayer(), 3);
    EXPECT_EQ(d.set.getCurrentLayerId(), 4);
    EXPECT_GT(d.repaints, 0);
}

// The fault this dialog used to have: "Del" took a layer and all its regions without a word.
TEST(LayerTable, DeletingALayerWithRegionsAsksAndNoKeepsIt)
{
    Dialog d;
    EXPECT_FALSE(d.table->deleteSelectedLayer()); // layer 1, two regions, "No"
    EXPECT_EQ(d.askedFor, std::vector<int>({1}));
    EXPECT_EQ(d.table->getLayerIds(), std::vector<int>({1, 2, 3}));
    EXPECT_EQ(d.set.findLayer(1)->getRegions().size(), 2u);
    EXPECT_FALSE(d.set.isModified());

    // The Delete key in the layer list does the same as "Del"; an empty layer goes at once and
    // the row at its place (layer 3) is selected and receives new regions.
    d.table->selectLayerRow(1);
    d.table->deleteKeyPressed(1);
    EXPECT_EQ(d.askedFor.size(), 1u);
    EXPECT_EQ(d.table->getLayerIds(), std::vector<int>({1, 3}));
    EXPECT_EQ(d.table->getSelectedLayer(), 1);
    EXPECT_EQ(d.set.getCurrentLayerId(), 3);

    d.answer = true;
    EXPECT_TRUE(d.table->deleteSelectedLayer());
    EXPECT_EQ(d.table->getLayerIds(), std::vector<int>({1}));
    EXPECT_EQ(d.table->getSelectedLayer(), 0);
    EXPECT_TRUE(d.table->deleteSelectedLayer());
    EXPECT_TRUE(d.table->getLayerIds().empty());
    EXPECT_EQ(d.table->getSelectedLayer(), -1);
    EXPECT_TRUE(d.table->getRegionTable().getRegions().empty());
    EXPECT_FALSE(d.table->getDeleteItemButton().isEnabled());
    EXPECT_FALSE(d.table->deleteSelectedLayer());

    // The next region drawn starts layer 1 again.
    ASSERT_TRUE(d.set.addRegion(ruler(0)));
    EXPECT_EQ(d.set.getLayers()[0]->getId(), 1);
}

TEST(LayerTable, RegionTextsAndDelItem)
{
    Dialog d;
    auto& regions = d.table->getRegionTable();
    EXPECT_TRUE(regions.setRegionText(1, "mitosis"));
    EXPECT_EQ(d.set.findLayer(1)->getRegions()[1]->text(), "mitosis");
    EXPECT_TRUE(d.set.isModified());
    EXPECT_FALSE(regions.setRegionText(1, "mitosis"));
    EXPECT_FALSE(regions.setRegionText(5, "x"));

    regions.selectRow(1);
    EXPECT_TRUE(d.table->deleteSelectedRegion());
    EXPECT_EQ(d.set.findLayer(1)->getRegions().size(), 1u);
    EXPECT_TRUE(d.table->getDeleteItemButton().isEnabled());
    EXPECT_TRUE(d.table->deleteSelectedRegion());
    EXPECT_TRUE(d.set.findLayer(1)->getRegions().empty());
    EXPECT_FALSE(d.table->getDeleteItemButton().isEnabled());
    EXPECT_FALSE(d.table->deleteSelectedRegion());
}
