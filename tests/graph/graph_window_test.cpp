// The docked graph window over a real view of a generated slide: the first row is the middle
// of the rectangle it was opened for (in full-resolution pixels), the graph line follows the
// plot, a graph line dragged to no width still gives a usable scale, the arrow keys stop at the
// image's ends, and the stored state comes back (with unusable values refused).
#include "AdvancedGraphDlg.h"
#include "ImageView.h"
#include "fixture_slides.h"
#include "paths.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>

using namespace corvane::test;

namespace
{
bool pumpUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    return done();
}

struct Docked
{
    FixtureSlide slide;
    ImageView view;
    juce::Component parent;
    std::unique_ptr<AdvancedGraphDlg> panel;
    int shown = 0;

    explicit Docked(juce::Rectangle<int> openRect, const juce::PropertySet* state = nullptr)
    {
        PyramidOptions options;
        options.name = "graph_window.tif";
        options.width = 900;
        options.height = 500;
        slide = buildPyramid(scratchDir("graph_window"), options);
        EXPECT_TRUE(view.openFile(juce::String(slide.path.string()), 0, {800, 600}));
        panel = std::make_unique<AdvancedGraphDlg>(openRect, view);
        panel->onSamplesShown = [this](const GraphPath&) { ++shown; };
        if (state != nullptr)
            panel->loadGraphState(*state);
        parent.setSize(900, 700);
        parent.addAndMakeVisible(view);
        parent.addAndMakeVisible(*panel);
        panel->setBounds(0, 700 - panel->preferredHeight(), 900, panel->preferredHeight());
    }
    ~Docked()
    {
        panel.reset();
        view.releaseImage();
    }
    bool waitForRow(int before)
    {
        return pumpUntil([&] { return shown > before; });
    }
};
} // namespace

TEST(AdvancedGraphDlg, FirstRowLineAndKeys)
{
    Docked docked({100, 200, 300, 101});
    ASSERT_TRUE(docked.waitForRow(0));
    AdvancedGraphDlg& panel = *docked.panel;
    ASSERT_NE(panel.getGraph(), nullptr);
    EXPECT_EQ(panel.getGraph()->getRow(), 250);
    EXPECT_EQ(panel.getToolbar().getRowText(), "250");
    // The whole row fits the plot at first, and the line spans what is shown.
    const float fit = static_cast<float>(panel.getViewport().getWidth()) / 900.0f;
    EXPECT_FLOAT_EQ(panel.getGraph()->scale().hScale, fit);
    const juce::Rectangle<int> line = docked.view.getGraphLineBounds();
    EXPECT_EQ(line.getY(), 250);
    EXPECT_EQ(line.getX(), 0);
    EXPECT_GE(line.getRight(), 898);
    EXPECT_FALSE(panel.isSampling());
    // The samples are the slide's row.
    const Picture& picture = docked.slide.levels[0].picture;
    const auto& red = panel.getGraph()->getSamples().at(0);
    for (int x = 0; x < 900; x += 37)
        EXPECT_EQ(255 - red[static_cast<std::size_t>(x)],
                  static_cast<int>(picture.sample(x, 250, 0)));

    // A graph line dragged to no width: a finite scale, the dragged row.
    const int before = docked.shown;
    panel.applyGraphLine({40, 30, 0, 1});
    ASSERT_TRUE(docked.waitForRow(before));
    EXPECT_EQ(panel.getGraph()->getRow(), 30);
    EXPECT_TRUE(std::isfinite(panel.getGraph()->scale().hScale));
    EXPECT_GT(panel.getGraph()->scale().hScale, 16.0f);
    EXPECT_LE(static_cast<float>(panel.getGraph()->getWidth()), 16777216.0f);

    // Up on row 0 and down on the last row change nothing and are not consumed.
    const int atTop = docked.shown;
    panel.setRow(0);
    ASSERT_TRUE(docked.waitForRow(atTop));
    EXPECT_FALSE(panel.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_TRUE(panel.keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    ASSERT_TRUE(docked.waitForRow(atTop + 1));
    EXPECT_EQ(panel.getGraph()->getRow(), 1);
    const int atBottom = docked.shown;
    panel.setRow(499);
    ASSERT_TRUE(docked.waitForRow(atBottom));
    EXPECT_FALSE(panel.keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_EQ(panel.getThread().getRow(), 499);
}

TEST(AdvancedGraphDlg, StoredStateComesBack)
{
    juce::PropertySet saved;
    {
        Docked docked({0, 0, 900, 500});
        ASSERT_TRUE(docked.waitForRow(0));
        docked.panel->getGraph()->setValueRange(200.0f, 60.0f);
        const int before = docked.shown;
        docked.panel->setRow(77);
        ASSERT_TRUE(docked.waitForRow(before));
        docked.panel->saveGraphState(saved);
    }
    EXPECT_EQ(saved.getIntValue("GraphIsValid"), 1);
    EXPECT_EQ(saved.getIntValue("GraphRow"), 77);
    {
        Docked docked({0, 0, 900, 500}, &saved);
        ASSERT_TRUE(docked.waitForRow(0));
        // The row and the value range the user chose, kept by the first samples.
        EXPECT_EQ(docked.panel->getGraph()->getRow(), 77);
        EXPECT_FLOAT_EQ(docked.panel->getGraph()->scale().vStart, 60.0f);
        EXPECT_FLOAT_EQ(docked.panel->getAxis().getEnd(), 200.0f);
    }
    // A hand-edited file: unusable scales and sizes give the defaults, not a broken plot.
    saved.setValue("GraphHScale", "nan");
    saved.setValue("GraphVScale", 0);
    saved.setValue("GraphWidth", -5);
    saved.setValue("GraphRow", 100000);
    Docked docked({0, 0, 900, 500}, &saved);
    ASSERT_TRUE(docked.waitForRow(0));
    EXPECT_EQ(docked.panel->getGraph()->getRow(), 499);
    EXPECT_GT(docked.panel->getGraph()->scale().hScale, 0.0f);
    EXPECT_EQ(docked.panel->getGraph()->scale().vScale, 1.0f);
}
