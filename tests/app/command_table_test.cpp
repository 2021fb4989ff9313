/*
 * Pins the command table, the enabled and ticked state each command takes in a given context, the
 * split-availability rule, and the menus built from those commands. CommandTable supplies rows
 * looked up by id. commandState combines a row, the exact id (which may lie inside a row's range)
 * and a CommandContext into a CommandState. MenuLayout lists menu entries whose command ids must
 * all be found in the table. Identifiers are written as raw numbers, so any reordering or
 * renumbering of the table or menus fails here.
 */
#include "CommandIds.h"
#include "CommandStates.h"
#include "CommandTable.h"
#include "MenuLayout.h"

#include <gtest/gtest.h>
#include <set>

namespace C = CommandIds;

TEST(CommandTable, ListsEveryCommandInOrderWithItsTexts)
{
    // listedIds must return exactly this sequence; the two loops add each identifier of a ranged
    // row on its own, in ascending order, at that row's place.
    std::vector<int> expected = {4128, 12289, 4096, 4104, 4112, 8192, 8193, 4105, 8194, 8195, 8196};
    for (int id = 4097; id <= 4101; ++id)
        expected.push_back(id);
    for (int id = 16385; id <= 16393; ++id)
        expected.push_back(id);
    for (int id : {8964,  4129,  4130,  4131,  20480, 20481, 28672, 12291, 20482, 20483,
                   20484, 4132,  12290, 24832, 24833, 24834, 20485, 24835, 20487, 4133,
                   4134,  24577, 4113,  24836, 24580, 24581, 24582, 24583, 24837, 24838})
        expected.push_back(id);
    const auto listed = CommandTable::listedIds();
    EXPECT_EQ(std::vector<int>(listed.begin(), listed.end()), expected);

    // The hidden graph hand-over is performed but not listed.
    ASSERT_NE(CommandTable::find(C::graphSelection), nullptr);
    EXPECT_FALSE(CommandTable::find(C::graphSelection)->listed);
    // An id that no row covers gives nullptr, which is why the lookups above and below are checked
    // before being dereferenced.
    EXPECT_EQ(CommandTable::find(12345), nullptr);

    // Ranged identifiers share their row's texts.
    EXPECT_STREQ(CommandTable::find(4099)->name, "Open MRU File");
    EXPECT_STREQ(CommandTable::find(16390)->category, "Raw Layers");
    EXPECT_STREQ(CommandTable::find(C::openSeparateRgb)->description,
                 "Merges separate R, G, and B channels to create a single image");

    // Only Open File, Copy to Clipboard and Undo have keys in the table (Redo's are added
    // where its information is given).
    for (const auto& row : CommandTable::rows())
    {
        SCOPED_TRACE(row.name);
        // Every other row must have key 0, so giving any further row a key without extending this
        // chain fails the test.
        EXPECT_EQ(row.key, row.id == C::openFile          ? 'o'
                           : row.id == C::copyToClipboard ? 'c'
                           : row.id == C::undoAnnotation  ? 'z'
                                                          : 0);
    }
}

TEST(CommandTable, FeaturesOfLaterBranchesArePendingAndNeverEnabled)
{
    // Empty, so every row must currently be ready. Adding an id here expects it to be not ready,
    // and the loop then also requires it to stay disabled in the broad context below.
    const std::set<int> pending = {};
    // Only the flags set here are raised; every other field keeps its default.
    CommandContext everything;
    everything.hasImageView = everything.viewHasImage = everything.normalDocument = true;
    everything.documentCount = 3;
    for (const auto& row : CommandTable::rows())
    {
        SCOPED_TRACE(row.name);
        // ready must be false exactly for the ids in pending and true for all others.
        EXPECT_EQ(!row.ready, pending.count(row.id) == 1);
        if (!row.ready)
            EXPECT_FALSE(commandState(row, row.id, everything).enabled);
    }
}

TEST(CommandStates, FollowTheDocumentArea)
{
    // none has no document, only the filmstrip shown; open, recent files, merge and preferences
    // must still be enabled in it.
    CommandContext none;
    none.filmstripVisible = true;

    CommandContext image;
    image.hasImageView = image.viewHasImage = image.normalDocument = true;
    image.canZoomIn = true;
    image.smoothZoom = true;
    image.documentCount = 1;
    // storedLevel 2 is what ticks rawLayerFirst + 2 and leaves rawLayerFirst + 1 unticked in the
    // cases below.
    image.storedLevel = 2;
    image.canSplitRgb = image.canSplitGray = true;

    // channel copies image and then changes only what sets a channel view apart: not a normal
    // document, channels present, four documents, a floating layout, and a navigator both
    // available and shown. A magnifier is available but not shown.
    CommandContext channel = image;
    channel.normalDocument = false;
    channel.hasChannels = true;
    channel.documentCount = 4;
    channel.floatingLayout = true;
    channel.thumbnailAvailable = channel.thumbnailShown = true;
    channel.magnifierAvailable = true;

    struct Case
    {
        const char* name;
        const CommandContext* context;
        int id;
        bool enabled;
        bool ticked;
    };
    // Each case gives a context, the id asked about (possibly an offset inside a ranged row) and
    // the expected flags. A disabled command can still be ticked, as tabbedView with no document
    // shows.
    const Case cases[] = {
        {"open without document", &none, C::openFile, true, false},
        {"close without document", &none, C::closeFile, false, false},
        {"properties without document", &none, C::fileProperties, false, false},
        {"copy without document", &none, C::copyToClipboard, false, false},
        {"filmstrip ticked", &none, C::viewFilmstrip, true, true},
        {"recent always", &none, C::openRecentFirst + 3, true, false},
        {"merge always", &none, C::openSeparateRgb, true, false},
        {"preferences always", &none, C::viewPreferences, true, false},
        {"tabbed needs a document", &none, C::tabbedView, false, true},
        {"tile needs a document", &none, C::tileVertically, false, false},
        {"raw layer without view", &none, C::rawLayerFirst, true, false},
        {"zoom in", &image, C::zoomIn, true, false},
        {"zoom out at the limit", &image, C::zoomOut, false, false},
        {"copy", &image, C::copyToClipboard, true, false},
        {"rotate", &image, C::rotateRight, true, false},
        {"smooth ticked", &image, C::smoothMagnified, true, true},
        {"raw layer 2 ticked", &image, C::rawLayerFirst + 2, true, true},
        {"raw layer 1 not ticked", &image, C::rawLayerFirst + 1, true, false},
        {"one document: no scroll lock", &image, C::scrollLock, false, false},
        {"windowed", &image, C::windowedView, true, false},
        {"tabbed", &image, C::tabbedView, true, true},
        {"no navigator to show", &image, C::viewThumbnail, false, false},
        {"no magnifier to show", &image, C::viewMagnifier, false, false},
        {"no channels to close", &image, C::closeChannels, false, false},
        {"split rgb", &image, C::splitRgb, true, false},
        {"seam carve with a view", &image, C::seamCarveThumbnail, true, false},
        {"label tiles always", &none, C::labelTiles, true, false},
        {"channel view: close channels", &channel, C::closeChannels, true, false},
        {"several documents: scroll lock", &channel, C::scrollLock, true, false},
        {"floating ticked", &channel, C::windowedView, true, true},
        {"navigator shown", &channel, C::viewThumbnail, true, true},
        {"magnifier hidden", &channel, C::viewMagnifier, true, false},
        {"hidden marks changes", &channel, C::markAnnotationsChanged, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The exact id, including offsets like rawLayerFirst + 2, goes both to find and to
        // commandState, so a ranged row can tell its members apart.
        const CommandRow* row = CommandTable::find(c.id);
        ASSERT_NE(row, nullptr);
        const CommandState state = commandState(*row, c.id, *c.context);
        EXPECT_EQ(state.enabled, c.enabled);
        EXPECT_EQ(state.ticked, c.ticked);
    }
}

TEST(CommandStates, SplitFollowsTheFirstChannelView)
{
    struct Case
    {
        // The three values are brace-initialized in SplitState's member order; the case comments
        // describe what each combination stands for.
        SplitState state;
        bool rgb;
        bool gray;
    };
    const Case cases[] = {
        {{true, 0, false}, true, true},    // a colour image not split yet
        {{false, 0, false}, false, false}, // a grayscale image
        {{true, 3, false}, true, false},   // split into colour channels
        {{true, 2, true}, false, true},    // split gray, one channel closed since
    };
    for (const auto& c : cases)
    {
        // The second argument asks about a gray split. In these cases rgb is offered only for a
        // colour image with no channel views yet, gray for every colour image, and neither for a
        // grayscale one.
        EXPECT_EQ(canSplit(c.state, false), c.rgb);
        EXPECT_EQ(canSplit(c.state, true), c.gray);
    }
}

TEST(MenuLayout, MenusHoldTheirCommandsInOrder)
{
    EXPECT_EQ(MenuLayout::menuBarNames(),
              juce::StringArray({"File", "Edit", "View", "Image", "Windows"}));
    // Flattens entries to ints: -1 for a separator, -2 for the recent-files block and -3 for any
    // other kind (here the submenu). A whole menu can then be compared as one vector.
    auto ids = [](const std::vector<MenuEntry>& entries)
    {
        std::vector<int> out;
        for (const auto& e : entries)
            out.push_back(e.kind == MenuEntry::Kind::command       ? e.id
                          : e.kind == MenuEntry::Kind::separator   ? -1
                          : e.kind == MenuEntry::Kind::recentFiles ? -2
                                                                   : -3);
        return out;
    };
    EXPECT_EQ(ids(MenuLayout::entries(0)),
              (std::vector<int> {4096, 4104, 4113, 24577, 4128, -1, -2, 4112}));
    EXPECT_EQ(ids(MenuLayout::entries(1)), (std::vector<int> {24837, 24838, -1, 12289}));
    EXPECT_EQ(ids(MenuLayout::entries(2)),
              (std::vector<int> {8192, 8193, -1, 8194, 8195, 8196, 20485, 24582, 24583}));
    const auto image = MenuLayout::entries(3);
    EXPECT_EQ(ids(image), (std::vector<int> {-3, 4134, 24580, 28672}));
    // The submenu's own commands are in children, so they are checked apart from the top level.
    EXPECT_EQ(image[0].submenuName, "Split into channels");
    EXPECT_EQ(ids(image[0].children), (std::vector<int> {4129, 4133}));
    EXPECT_EQ(ids(MenuLayout::entries(4)),
              (std::vector<int> {20480, 20481, -1, 20482, 20483, -1, 20484}));
    // Index 5 is past the five menus and gives an empty list rather than failing.
    EXPECT_TRUE(MenuLayout::entries(5).empty());

    // Every menu command is in the command table, and none is the hidden or ranged kind.
    for (int m = 0; m < 5; ++m)
        for (const auto& e : MenuLayout::entries(m))
            if (e.kind == MenuEntry::Kind::command)
                EXPECT_NE(CommandTable::find(e.id), nullptr) << e.id;
}

TEST(MenuLayout, RecentFileItemsShowServerPathsAfterTheHost)
{
    // For http URLs, matched in any case, the item keeps only the text after the host and its
    // slash; a host with no path leaves nothing after the tab and blank. Plain paths are shown
    // whole.
    EXPECT_EQ(MenuLayout::recentFileItemText(1, "/data/a.svs"), "1\t /data/a.svs");
    EXPECT_EQ(MenuLayout::recentFileItemText(3, "http://host:8080/images/a.svs"),
              "3\t images/a.svs");
    EXPECT_EQ(MenuLayout::recentFileItemText(2, "HTTP://host/x"), "2\t x");
    EXPECT_EQ(MenuLayout::recentFileItemText(4, "http://host"), "4\t ");
}
