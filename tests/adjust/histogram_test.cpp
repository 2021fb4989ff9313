// The levels dialog's histograms: counting tiles of every pixel format ("Value" is a colour
// pixel's largest sample; 16-bit bins are two values wide and 65535 counts), "Auto" from the
// 0.2 % tails and within the slider's range, the picture's column heights for huge bins, and
// collecting the tiles of a level (requests kept 16 ahead, failed tiles given up).
#include "HistogramCollector.h"
#include "HistogramPicture.h"
#include "fixture_container.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

using corvane::test::filledContainer;

namespace
{
// A level of tiles that arrive only after being requested and some steps later; some never
// decode. Counts how many requests are outstanding.
class FakeLevel : public HistogramSource
{
public:
    FakeLevel(int columns, int rows, std::set<std::pair<int, int>> failing, int delaySteps)
        : columns(columns), rows(rows), failing(std::move(failing)), delay(delaySteps)
    {
    }

    ImageSize grid() const override { return {columns, rows}; }
    bool takeTile(TilePosition at, vx_ptr<imageContainer>& out) override
    {
        const auto found = requestedAt.find({at.column, at.row});
        if (found == requestedAt.end() || failing.count({at.column, at.row}) ||
            step - found->second < delay)
            return false;
        requestedAt.erase(found);
        ++delivered;
        // Tile (c, r) is filled with the value c * 10 + r in red, 255 - that in green.
        const int v = at.column * 10 + at.row;
        out = filledContainer(PF_RGB, 4, 2,
                              [v](int, int, int ch) {
                                  return ch == 0 ? v : ch == 1 ? 255 - v : 7;
                              });
        return true;
    }
    void requestTile(TilePosition at) override
    {
        ++requests;
        if (!requestedAt.count({at.column, at.row}))
            requestedAt[{at.column, at.row}] = step;
        maxOutstanding = std::max(maxOutstanding, static_cast<int>(requestedAt.size()));
    }
    bool isFailed(TilePosition at) override
    {
        return failing.count({at.column, at.row}) && requestedAt.count({at.column, at.row}) &&
               step - requestedAt[{at.column, at.row}] >= delay;
    }

    int columns, rows;
    std::set<std::pair<int, int>> failing;
    int delay;
    int step = 0;
    int requests = 0;
    int delivered = 0;
    int maxOutstanding = 0;
    std::map<std::pair<int, int>, int> requestedAt;
};
} // namespace

TEST(LevelHistograms, CountsEveryFormat)
{
    LevelHistograms eight(false);
    // RGB: value = the largest sample.
    EXPECT_TRUE(eight.count(
        filledContainer(PF_RGB, 3, 2, [](int x, int, int ch) { return x * 50 + ch * 10; }).get()));
    // BGR: the first byte is blue.
    EXPECT_TRUE(eight.count(
        filledContainer(PF_BGR, 1, 1, [](int, int, int ch) { return ch == 0 ? 200 : 5; }).get()));
    EXPECT_TRUE(
        eight.count(filledContainer(PF_GRAY, 2, 2, [](int, int, int) { return 255; }).get()));
    EXPECT_FALSE(
        eight.count(filledContainer(PF_GRAY16, 2, 2, [](int, int, int) { return 9; }).get()));
    eight.finish();
    EXPECT_EQ(eight.pixelCount(0), 6u + 1u + 4u);
    EXPECT_EQ(eight.pixelCount(1), 7u);
    EXPECT_EQ(eight.bins(1)[0], 2u);   // red of x = 0
    EXPECT_EQ(eight.bins(0)[20], 2u);  // value of x = 0: blue 20
    EXPECT_EQ(eight.bins(0)[120], 2u); // x = 2
    EXPECT_EQ(eight.bins(3)[200], 1u); // the BGR pixel's blue
    EXPECT_EQ(eight.bins(1)[5], 1u);   // and its red
    EXPECT_EQ(eight.bins(0)[255], 4u); // gray
    EXPECT_EQ(eight.maxBin(0), 4u);

    LevelHistograms sixteen(true);
    EXPECT_TRUE(sixteen.count(
        filledContainer(PF_GRAY16, 4, 1, [](int x, int, int) { return x < 2 ? 65535 : 65534; })
            .get()));
    EXPECT_TRUE(sixteen.count(
        filledContainer(PF_RGB48, 1, 1, [](int, int, int ch) { return 1000 * (ch + 1) + 1; })
            .get()));
    sixteen.finish();
    // Saturated samples are counted, in the last two-value bin with 65534.
    EXPECT_EQ(sixteen.bins(0)[32767], 4u);
    EXPECT_EQ(sixteen.bins(1)[500], 1u);  // 1001 / 2
    EXPECT_EQ(sixteen.bins(3)[1500], 1u); // 3001 / 2
    EXPECT_EQ(sixteen.bins(0)[1500], 1u); // value = blue
    EXPECT_EQ(sixteen.pixelCount(0), 5u);
}

TEST(LevelHistograms, AutoClipsTailsAndStaysInRange)
{
    struct Case
    {
        const char* name;
        bool sixteen;
        std::function<int(int i)> value; // of pixel i of 10000
        int black, white;
    } cases[] = {
        // 0.2 % = 20 pixels at each end.
        {"ramp", false, [](int i) { return 10 + i / 50; }, 10, 209},
        {"outliers", false, [](int i) { return i < 10      ? 0
                                               : i >= 9990 ? 255
                                                           : 100 + i % 50; }, 100,
         149},
        // One value v: black v, white the top of the range (not one past it).
        {"one value", false, [](int) { return 77; }, 77, 255},
        {"all white", false, [](int) { return 255; }, 254, 255},
        // Samples 6 apart: the 20th from each end.
        {"sixteen", true, [](int i) { return 2000 + i * 6; }, 2114, 61880},
        {"sixteen saturated", true, [](int) { return 65535; }, 65534, 65535},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LevelHistograms h(c.sixteen);
        const auto value = c.value;
        h.count(filledContainer(c.sixteen ? PF_GRAY16 : PF_GRAY, 100, 100,
                                [&value](int x, int y, int) { return value(y * 100 + x); })
                    .get());
        h.finish();
        const auto [black, white] = h.autoLevels(0);
        EXPECT_EQ(black, c.black);
        EXPECT_EQ(white, c.white);
        EXPECT_LE(white, c.sixteen ? 65535 : 255);
    }
}

TEST(HistogramPicture, ColumnHeightsScaleAndNeverOverflow)
{
    // 40 million pixels of white and a few dark ones: bin × 200 needs 64 bits.
    LevelHistograms h(false);
    vx_ptr<imageContainer> white =
        filledContainer(PF_GRAY, 8000, 5000, [](int, int, int) { return 250; });
    h.count(white.get());
    h.count(filledContainer(PF_GRAY, 10, 100, [](int x, int, int) { return x; }).get());
    h.finish();
    EXPECT_EQ(HistogramPicture::columnHeight(h, 0, 250), 100);
    // 100 pixels in bin x, clip = 1.5 % of 40,001,000.
    const int64_t clip = int64_t {40001000} * 3 / 200;
    EXPECT_EQ(HistogramPicture::columnHeight(h, 0, 3),
              static_cast<int>((100 * 200 / clip + 1) / 2));
    EXPECT_EQ(HistogramPicture::columnHeight(h, 0, 100), 0);
    // Fewer than 67 pixels: the bins still draw.
    LevelHistograms few(false);
    few.count(filledContainer(PF_GRAY, 5, 1, [](int x, int, int) { return x; }).get());
    few.finish();
    EXPECT_EQ(HistogramPicture::columnHeight(few, 0, 2), 100);
    // The picture: 256 x 101 (512 for 16-bit), black columns up from the bottom line.
    juce::Image picture = HistogramPicture::blank(false);
    HistogramPicture::draw(picture, h, 0);
    EXPECT_EQ(picture.getWidth(), 256);
    EXPECT_EQ(picture.getHeight(), 101);
    EXPECT_EQ(picture.getPixelAt(250, 1), juce::Colours::black);
    EXPECT_EQ(picture.getPixelAt(200, 50), juce::Colours::white);
    EXPECT_EQ(HistogramPicture::blank(true).getWidth(), 512);
}

TEST(HistogramCollector, CountsEveryTileKeepingSixteenRequestsAhead)
{
    auto level = std::make_unique<FakeLevel>(7, 5, std::set<std::pair<int, int>> {}, 2);
    FakeLevel& fake = *level;
    HistogramCollector collector(std::move(level), false);
    EXPECT_FALSE(collector.done());
    EXPECT_EQ(fake.requests, 16);
    for (int i = 0; i < 200 && !collector.done(); ++i)
    {
        ++fake.step;
        collector.step();
        EXPECT_LE(fake.maxOutstanding, 16);
    }
    ASSERT_TRUE(collector.done());
    EXPECT_EQ(fake.delivered, 35);
    EXPECT_EQ(collector.progress(), 1.0);
    const LevelHistograms& h = collector.histograms();
    EXPECT_EQ(h.pixelCount(1), 35u * 8u);
    for (int c = 0; c < 7; ++c)
        for (int r = 0; r < 5; ++r)
            EXPECT_EQ(h.bins(1)[c * 10 + r], 8u);
}

// A tile that never decodes must not hold the histogram (and "Auto") up for ever, nor be asked
// for again and again once it is known to have failed.
TEST(HistogramCollector, GivesUpFailedTilesAndCountsTheRest)
{
    auto level =
        std::make_unique<FakeLevel>(4, 4, std::set<std::pair<int, int>> {{1, 1}, {3, 0}}, 1);
    FakeLevel& fake = *level;
    HistogramCollector collector(std::move(level), false);
    for (int i = 0; i < 100 && !collector.done(); ++i)
    {
        ++fake.step;
        collector.step();
    }
    ASSERT_TRUE(collector.done());
    EXPECT_EQ(collector.failedTiles(), 2);
    EXPECT_EQ(collector.histograms().pixelCount(1), 14u * 8u);
    const int requests = fake.requests;
    collector.step();
    EXPECT_EQ(fake.requests, requests);
}

// Tiles the decode thread dropped are asked for again, one per step, once all were asked for.
TEST(HistogramCollector, AsksAgainForTilesThatDoNotCome)
{
    auto level = std::make_unique<FakeLevel>(2, 2, std::set<std::pair<int, int>> {}, 0);
    FakeLevel& fake = *level;
    HistogramCollector collector(std::move(level), false);
    fake.requestedAt.clear(); // the thread forgot them all
    const int before = fake.requests;
    collector.step();
    EXPECT_EQ(fake.requests, before + 1);
    for (int i = 0; i < 10 && !collector.done(); ++i)
        collector.step();
    EXPECT_TRUE(collector.done());
    EXPECT_EQ(fake.delivered, 4);
}

TEST(HistogramCollector, LevelWithoutTilesIsCompleteAtOnce)
{
    HistogramCollector collector(
        std::make_unique<FakeLevel>(0, 0, std::set<std::pair<int, int>> {}, 0), false);
    EXPECT_TRUE(collector.done());
    EXPECT_EQ(collector.progress(), 1.0);
}
