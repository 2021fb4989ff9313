// The "Adjust Image Levels" dialog driven through its controls: the channel it opens on, "Auto"
// waiting for the histogram, edits reaching the filter and the view, a point moved keeping the
// gamma, "Auto" on "Value" setting red, green and blue from their own histograms, and "Cancel"
// (or closing the window) putting back exactly what was there.
#include "ImageAdjustDialog.h"
#include "gui_environment.h"

#include <gtest/gtest.h>
#include <set>

namespace
{
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new corvane::test::GuiEnvironment);

class CountingOwner : public ParamListenerHandler
{
public:
    void updateFilter(ImageFilter* filter) override
    {
        ++updates;
        ParamListenerHandler::updateFilter(filter);
    }
    int updates = 0;
};

// One 2 x 1 tile grid: red spans 20..219, green is constant 90, blue 5..54.
class RampLevel : public HistogramSource
{
public:
    ImageSize grid() const override { return {2, 1}; }
    bool takeTile(TilePosition at, vx_ptr<imageContainer>& out) override
    {
        if (!asked.count(at.column))
            return false;
        out = vx_createImageContainer();
        EXPECT_TRUE(out->create(PF_RGB, 100, 10, true));
        const ContainerLock lock(out.get());
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 100; ++x)
            {
                uint8_t* p = lock.data() + y * lock.stride() + x * 3;
                const int i = at.column * 100 + x;
                p[0] = static_cast<uint8_t>(20 + i);
                p[1] = 90;
                p[2] = static_cast<uint8_t>(5 + i / 4);
            }
        return true;
    }
    void requestTile(TilePosition at) override { asked.insert(at.column); }
    bool isFailed(TilePosition) override { return false; }
    std::set<int> asked;
};

vx_ptr<LUTFilter> filterFor(int pixelFormat, int displayMode)
{
    vx_ptr<LUTFilter> filter = vx_make<LUTFilter>();
    filter->attach({200, 10}, {100, 10}, pixelFormat);
    filter->setDisplayMode(displayMode);
    return filter;
}

std::unique_ptr<ImageAdjustDlg> open(CountingOwner& owner, const vx_ptr<LUTFilter>& filter)
{
    return std::make_unique<ImageAdjustDlg>(&owner, filter, std::make_unique<RampLevel>(),
                                            ImageAdjustDialog::sizeFor(filter->is16BitImage()));
}

void expectTablesEqual(const LevelTables& a, const LevelTables& b)
{
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(a.isActive(k), b.isActive(k)) << k;
        EXPECT_EQ(a.table8(k), b.table8(k)) << k;
        for (int v = 0; v < 65536; v += 97)
            ASSERT_EQ(a.map16(k, static_cast<uint16_t>(v)), b.map16(k, static_cast<uint16_t>(v)));
    }
}
} // namespace

TEST(ImageAdjustDialog, OpensOnTheModesChannelAndEnablesAutoWhenCounted)
{
    struct Case
    {
        int mode;
        int channel;
    } cases[] = {{3, 0}, {0, 1}, {1, 2}, {2, 3}, {4, 0}};
    for (const Case& c : cases)
    {
        CountingOwner owner;
        const auto dialog = open(owner, filterFor(c.mode == 4 ? PF_GRAY : PF_RGB, c.mode));
        EXPECT_EQ(dialog->getCurrentChannel(), c.channel) << c.mode;
        EXPECT_FALSE(dialog->getAutoButton().isEnabled());
        for (int i = 0; i < 5 && !dialog->isHistogramComplete(); ++i)
            dialog->collectStep();
        EXPECT_TRUE(dialog->isHistogramComplete());
        EXPECT_TRUE(dialog->getAutoButton().isEnabled());
    }
    // A 16-bit image: the wide dialog with wide fields.
    EXPECT_EQ(ImageAdjustDialog::sizeFor(true), juce::Point<int>(544, 260));
    CountingOwner owner;
    const auto wide = open(owner, filterFor(PF_RGB48, 6));
    wide->setSize(544, 234);
    EXPECT_EQ(wide->getMinField().getWidth(), 80);
    EXPECT_EQ(wide->getSlider().getMaximum(), 65535.0);
}

TEST(ImageAdjustDialog, EditsReachTheFilterAndPointsKeepTheGamma)
{
    CountingOwner owner;
    const vx_ptr<LUTFilter> filter = filterFor(PF_RGB, 3);
    ChannelLevels master = ChannelLevels::neutral(false);
    master.gammaPosition = 0.3;
    master.mid = 0.3 * 255;
    filter->setChannelLevels(0, master);
    const auto dialog = open(owner, filter);
    dialog->getMaxField().setValue(200, juce::sendNotificationSync);
    // The middle handle follows: black + 0.3 (white - black).
    EXPECT_DOUBLE_EQ(dialog->getSlider().getValue(), 0.3 * 200);
    EXPECT_DOUBLE_EQ(dialog->getSlider().getGammaPosition(), 0.3);
    dialog->getMinField().setValue(50, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ(dialog->getSlider().getValue(), 50 + 0.3 * 150);
    dialog->flushPending();
    EXPECT_GT(owner.updates, 0);
    EXPECT_EQ(filter->getChannel(0).black, 50.0);
    EXPECT_EQ(filter->getChannel(0).white, 200.0);
    ASSERT_TRUE(filter->getTables().isActive(0));
    EXPECT_EQ(filter->getTables().table8(0)[50], 0);
    EXPECT_EQ(filter->getTables().table8(0)[200], 255);
    // Moving the middle handle changes the gamma.
    dialog->getSlider().setValue(50 + 0.5 * 150, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ(dialog->getSlider().getGammaPosition(), 0.5);
}

TEST(ImageAdjustDialog, AutoOnValueSetsEachColourFromItsOwnHistogram)
{
    CountingOwner owner;
    const vx_ptr<LUTFilter> filter = filterFor(PF_RGB, 3);
    const auto dialog = open(owner, filter);
    while (!dialog->isHistogramComplete())
        dialog->collectStep();
    dialog->autoLevels();
    // 2000 pixels each; 0.2 % = 4 pixels, 10 per value in red, 40 in blue.
    EXPECT_EQ(filter->getChannel(1).black, 20.0);
    EXPECT_EQ(filter->getChannel(1).white, 219.0);
    EXPECT_EQ(filter->getChannel(3).black, 5.0);
    EXPECT_EQ(filter->getChannel(3).white, 54.0);
    // Green holds one value: black there, white at the top of the range.
    EXPECT_EQ(filter->getChannel(2).black, 90.0);
    EXPECT_EQ(filter->getChannel(2).white, 255.0);
    // The master ("Value") stays as it was.
    EXPECT_EQ(filter->getChannel(0).black, 0.0);
    EXPECT_EQ(filter->getChannel(0).white, 255.0);
    EXPECT_FALSE(filter->getTables().isActive(0));
    EXPECT_TRUE(filter->getTables().isActive(1));
}

// (Closing the window or Escape, which end the dialog the same way, are driven in the real
// viewer by the levels GUI test: a desktop window needs a window manager.)
TEST(ImageAdjustDialog, CancelRestoresExactly)
{
    CountingOwner owner;
    const vx_ptr<LUTFilter> filter = filterFor(PF_RGB, 3);
    // Tables as a stored state leaves them (every curve set), which the dialog's own building
    // by display mode would not reproduce in every mode.
    ChannelLevels red = ChannelLevels::neutral(false);
    red.setBlack(40);
    filter->setChannelLevels(1, red);
    filter->setChannel(red, 1);
    const LevelTables before = filter->getTables();
    const auto dialog = open(owner, filter);
    int result = -1;
    dialog->onFinished = [&result](int r) { result = r; };
    dialog->getMinField().setValue(70, juce::sendNotificationSync);
    dialog->flushPending();
    dialog->selectChannel(2);
    dialog->getMaxField().setValue(100, juce::sendNotificationSync);
    dialog->resetLevels();
    dialog->getMinField().setValue(10, juce::sendNotificationSync);
    const int updates = owner.updates;
    dialog->cancel();
    EXPECT_EQ(result, 0);
    EXPECT_GT(owner.updates, updates);
    expectTablesEqual(filter->getTables(), before);
    EXPECT_EQ(filter->getChannel(1).black, 40.0);
    EXPECT_EQ(filter->getChannel(0).black, 0.0);
    EXPECT_EQ(filter->getChannel(2).white, 255.0);
    // Once finished nothing more is applied.
    dialog->resetLevels();
    expectTablesEqual(filter->getTables(), before);
}
