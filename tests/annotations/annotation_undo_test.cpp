// Undo and redo of every change the set makes: each step back gives exactly the file text of
// the state before it, each step forward the text after it, and "unsaved" follows the history.
#include "annotation_test_util.h"

#include <gtest/gtest.h>

using namespace annotation_test;

namespace
{
vx_ptr<AnnotationPath> ruler(double x)
{
    return drawnRegion(AnnotationPath::ruler, {{x, 0}, {x + 10, 0}}, 0.5);
}
} // namespace

TEST(AnnotationUndo, EveryKindOfChangeWalksBackAndForthToTheSameText)
{
    AnnotationSet set;
    set.useSlideMicronsPerPixel(0.499);
    set.confirmDelete = [] { return true; };
    set.confirmDeleteLayer = [](const AnnotationLayer&) { return true; };
    const auto path = corvane::test::scratchDir("undo") / "slide.xml";
    ASSERT_TRUE(set.saveAnnotations(str(path)));
    EXPECT_FALSE(set.canUndo());

    std::vector<juce::String> texts {set.createAnnotationText()};
    const auto step = [&](const char* what, bool done)
    {
        ASSERT_TRUE(done) << what;
        texts.push_back(set.createAnnotationText());
        ASSERT_NE(texts.back(), texts[texts.size() - 2]) << what << " changed nothing";
    };
    auto a = ruler(0), b = ruler(20), c = ruler(40);
    step("draw into no layer", set.addRegion(a));
    step("draw a second", set.addRegion(b));
    step("add a layer", set.addLayer() != nullptr);
    step("rename it", set.renameLayer(2, "Stroma"));
    step("recolour it", set.recolourLayer(2, juce::Colour(200, 0, 0)));
    step("draw into it", set.addRegion(c));
    step("delete the selected region", set.deleteSelectedRegion());
    step("delete a region by serial", set.removeRegionBySerial(a->getSerial()));
    step("delete layer 1 with its region", set.deleteLayer(1));
    EXPECT_TRUE(set.isModified());

    for (size_t i = texts.size() - 1; i > 0; --i)
    {
        ASSERT_TRUE(set.undo()) << i;
        EXPECT_EQ(set.createAnnotationText(), texts[i - 1]) << "undo to state " << i - 1;
        EXPECT_EQ(set.isModified(), i - 1 != 0) << i;
    }
    EXPECT_FALSE(set.undo());
    // Back at the saved state: the file written now is the one saved then, byte for byte.
    const auto saved = readText(path);
    ASSERT_TRUE(set.saveAnnotations(str(path)));
    EXPECT_EQ(readText(path), saved);

    for (size_t i = 1; i < texts.size(); ++i)
    {
        ASSERT_TRUE(set.redo()) << i;
        EXPECT_EQ(set.createAnnotationText(), texts[i]) << "redo to state " << i;
        EXPECT_TRUE(set.isModified());
    }
    EXPECT_FALSE(set.redo());
    EXPECT_EQ(set.getLayers().size(), 1u);
    EXPECT_EQ(set.getLayers()[0]->getName(), "Stroma");
}

TEST(AnnotationUndo, SavingMovesTheCleanPointAndANewChangeDropsTheRedo)
{
    AnnotationSet set;
    set.useSlideMicronsPerPixel(0.5);
    const auto path = corvane::test::scratchDir("undo-saved") / "slide.xml";
    ASSERT_TRUE(set.addRegion(ruler(0)));
    ASSERT_TRUE(set.addRegion(ruler(20)));
    ASSERT_TRUE(set.saveAnnotations(str(path)));
    EXPECT_FALSE(set.isModified());

    ASSERT_TRUE(set.undo());
    EXPECT_TRUE(set.isModified());
    ASSERT_TRUE(set.redo());
    EXPECT_FALSE(set.isModified());

    // Undo, then a new change: the redo is gone and the saved state can no longer come back.
    ASSERT_TRUE(set.undo());
    ASSERT_TRUE(set.addRegion(ruler(40)));
    EXPECT_FALSE(set.canRedo());
    ASSERT_TRUE(set.undo());
    EXPECT_TRUE(set.isModified());

    // A change the history does not hold (a handle edit) also makes it unreachable.
    ASSERT_TRUE(set.saveAnnotations(str(path)));
    set.setModified(true);
    ASSERT_TRUE(set.undo());
    ASSERT_TRUE(set.redo());
    EXPECT_TRUE(set.isModified());
}

// Regions and layers come back as the same objects, in their places, with their Ids.
TEST(AnnotationUndo, UndoneDeletionsComeBackInPlace)
{
    AnnotationSet set;
    set.confirmDelete = [] { return true; };
    auto a = ruler(0), b = ruler(20), c = ruler(40);
    set.addRegion(a);
    set.addRegion(b);
    set.addRegion(c);
    set.selectOnly(b->getSerial());
    ASSERT_TRUE(set.deleteSelectedRegion());
    EXPECT_TRUE(c->isSelected());
    ASSERT_TRUE(set.undo());
    const auto& regions = set.getLayers()[0]->getRegions();
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[1], b);
    EXPECT_EQ(b->layerRegionId(), 2);
    EXPECT_TRUE(b->isSelected());
    EXPECT_FALSE(c->isSelected());
    // The spatial index knows it again.
    EXPECT_EQ(set.regionsWithin({15, -5, 20, 10}), std::vector<AnnotationPath*>({b.get()}));
}
