// The graph's sampling thread on generated slides (LZW, so the stored pixels are exact): a
// row's samples equal the slide's row in every pixel kind, rows are clamped into the image, a
// tile row decoded once serves the rows in it, and a completion that arrives after a newer row
// was asked for brings nothing.
#include "GraphThread.h"
#include "fixture_slides.h"
#include "gui_environment.h"
#include "loaders/slide_open.h"
#include "paths.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace corvane::test;

namespace
{
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new corvane::test::GuiEnvironment);

// Counts the completion messages the thread posts.
class Receiver : public juce::Component
{
public:
    void handleCommandMessage(int id) override
    {
        if (id == GraphThread::completedMessage)
            ++messages;
    }
    int messages = 0;
};

struct Chain
{
    SlideOpenResult opened;
    vx_ptr<vx_tile_layer> finest;
    FixtureSlide slide;

    explicit Chain(PixelKind kind, const std::string& name)
    {
        PyramidOptions options;
        options.name = name;
        options.pixels = kind;
        options.width = 600;
        options.height = 400; // the last tile row holds 16 rows
        slide = buildPyramid(scratchDir("graph_thread"), options);
        opened = openSlideFile(slide.path.string());
        EXPECT_TRUE(opened.loader) << opened.reason;
        finest = vx_createTileChain(opened.loader.get(), 0);
        EXPECT_TRUE(finest);
    }
    ~Chain()
    {
        if (finest)
            finest->shutdown();
    }
};

// Runs the message loop until `done` or 20 s passed.
bool pumpUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    return done();
}

GraphSamples sampleRow(GraphThread& thread, Receiver& receiver, int row, int& sampledRow)
{
    const int before = receiver.messages;
    thread.setRow(row);
    EXPECT_TRUE(pumpUntil([&] { return receiver.messages > before; }));
    GraphSamples samples;
    EXPECT_TRUE(thread.takeResult(samples, sampledRow));
    return samples;
}
} // namespace

TEST(GraphThread, SamplesEqualTheSlidesRow)
{
    struct Case
    {
        PixelKind kind;
        int mode;
        std::vector<int> keys;
    } cases[] = {
        {PixelKind::Rgb8, 3, {0, 1, 2}},  {PixelKind::Rgb8, 2, {2}},
        {PixelKind::Gray8, 4, {4}},       {PixelKind::Gray16, 5, {5}},
        {PixelKind::Rgb16, 6, {7, 8, 9}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(nameOf(c.kind) + " mode " + std::to_string(c.mode));
        Chain chain(c.kind, "row_" + nameOf(c.kind) + std::to_string(c.mode) + ".tif");
        ASSERT_TRUE(chain.finest);
        Receiver receiver;
        GraphThread thread(&receiver);
        thread.setSource(chain.finest, c.mode);
        EXPECT_EQ(thread.lastRow(), 399);
        for (const int row : {0, 130, 395})
        {
            int sampled = -1;
            const GraphSamples samples = sampleRow(thread, receiver, row, sampled);
            EXPECT_EQ(sampled, row);
            ASSERT_EQ(samples.size(), c.keys.size());
            const Picture& picture = chain.slide.levels[0].picture;
            for (const int key : c.keys)
            {
                const auto found = samples.find(key);
                ASSERT_NE(found, samples.end());
                ASSERT_EQ(found->second.size(), 600u);
                const int channel = key <= 2 ? key : key >= 7 ? key - 7 : 0;
                const int maximum = GraphSampling::maximumFor(key);
                for (int x = 0; x < 600; ++x)
                    ASSERT_EQ(maximum - found->second[static_cast<std::size_t>(x)],
                              static_cast<int>(picture.sample(x, row, channel)))
                        << "row " << row << " x " << x << " key " << key;
            }
        }
    }
}

TEST(GraphThread, RowsAreClampedAndTileRowsReused)
{
    Chain chain(PixelKind::Rgb8, "reuse.tif");
    ASSERT_TRUE(chain.finest);
    Receiver receiver;
    GraphThread thread(&receiver);
    thread.setSource(chain.finest, 3);
    int sampled = -1;
    sampleRow(thread, receiver, 400 + 10, sampled);
    EXPECT_EQ(sampled, 399);
    EXPECT_FALSE(thread.hasNextRow());
    sampleRow(thread, receiver, -5, sampled);
    EXPECT_EQ(sampled, 0);
    // Rows of one tile row decode nothing more; the next tile row decodes its 5 tiles.
    const int64_t loaded = thread.getTilesLoaded();
    sampleRow(thread, receiver, 1, sampled);
    sampleRow(thread, receiver, 127, sampled);
    EXPECT_EQ(thread.getTilesLoaded(), loaded);
    sampleRow(thread, receiver, 128, sampled);
    EXPECT_EQ(thread.getTilesLoaded(), loaded + 5);
}

// The message of a run that a newer row replaced must not hand over anything: the newer run's
// samples are taken once, when they are complete.
TEST(GraphThread, StaleCompletionsBringNothing)
{
    Chain chain(PixelKind::Rgb8, "stale.tif");
    ASSERT_TRUE(chain.finest);
    Receiver receiver;
    GraphThread thread(&receiver);
    thread.setSource(chain.finest, 3);
    thread.setRow(10);
    // Let the first run finish without delivering its message.
    for (int i = 0; i < 2000 && thread.isThreadRunning(); ++i)
        juce::Thread::sleep(5);
    thread.setRow(300);
    int takes = 0, takenRow = -1;
    pumpUntil(
        [&]
        {
            GraphSamples samples;
            int row = -1;
            if (receiver.messages > 0 && thread.takeResult(samples, row))
            {
                ++takes;
                takenRow = row;
            }
            return receiver.messages >= 2 && !thread.isThreadRunning();
        });
    GraphSamples samples;
    int row = -1;
    if (thread.takeResult(samples, row))
        ++takes, takenRow = row;
    EXPECT_EQ(takes, 1);
    EXPECT_EQ(takenRow, 300);
}
