// Choosing rows of the list panel and of the search results, the rows' menus, subscribing, and
// reordering the playlist by drag and drop.
#include "Cells/ShowCell.h"
#include "Episodes/EpisodesViewController.h"
#include "Library/CategoriesViewController.h"
#include "Library/LibraryScreen.h"
#include "Model/AudioThing.h"
#include "Other/SmallControls.h"
#include "Services/Subscriptions.h"
#include "platform/ui/NavigationController.h"
#include "support/ConsoleCapture.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace MainScreen;
using namespace LibraryScreen;

namespace {


// The screen at the top of what the main screen presents, loaded.
template <typename Screen>
Screen* presentedTop(ViewController& screen)
{
    auto* navigation = qobject_cast<NavigationController*>(screen.presentedViewController());
    return navigation ? qobject_cast<Screen*>(navigation->topViewController()) : nullptr;
}

AudioItemPtr streamItem(const QString& address)
{
    return std::make_shared<AudioThing>(address, std::nullopt, std::nullopt, std::nullopt, SourceType::Stream,
                                        std::nullopt, std::nullopt);
}

QStringList playerAddresses(const FakeAudioPlayer& player)
{
    QStringList list;
    for (const AudioItemPtr& item : player.items) {
        list.append(item->getSourceUrl());
    }
    return list;
}

const QString feedA = QStringLiteral("http://127.0.0.1:9/a.xml");

} // namespace

TEST(RowActionsTest, ChoosingARowPlaysOpensOrListsByTableModeAndSection)
{
    Screen screen;
    TableView& main = *screen->tableView;
    const EpisodePtr fresh = episode(QStringLiteral("Fresh"), QStringLiteral("http://127.0.0.1:9/fresh.mp3"));
    const EpisodePtr older = episode(QStringLiteral("Older"), QStringLiteral("http://127.0.0.1:9/older.mp3"));
    GlobalStruct::timelineEpisodes = {fresh};
    GlobalStruct::requestedEpisodes = {older};
    GlobalStruct::extraDetails = {QStringLiteral("Some Podcast")};

    // A timeline row goes in front of the requested episodes and "playNew" loads it; the
    // podcast of the last episode goes (no podcast is known for an entry the timeline did not read).
    GlobalStruct::segmentIndex = 1;
    screen->didSelectRow(main, {0, 0});
    EXPECT_EQ(titles(GlobalStruct::requestedEpisodes), texts({"Fresh", "Older"}));
    EXPECT_EQ(GlobalStruct::currentEpisode.value(0), fresh);
    EXPECT_EQ(screen.fake->currentItem()->getSourceUrl(), fresh->streamUrl);
    EXPECT_TRUE(GlobalStruct::extraDetails.isEmpty());

    // A playlist row starts playing that queue entry and forgets the last podcast title.
    const EpisodePtr second = episode(QStringLiteral("Second"), QStringLiteral("http://127.0.0.1:9/second.mp3"));
    GlobalStruct::queuedEpisodes = {older, second};
    screen->didSelectRow(main, {1, 1});
    EXPECT_EQ(GlobalStruct::queueIndex, 1);
    EXPECT_TRUE(GlobalStruct::extraDetails.isEmpty());
    EXPECT_EQ(GlobalStruct::currentEpisode.value(0), second);
    EXPECT_TRUE(GlobalStruct::isPlaying);

    // A Topics row opens the genre list for its id.
    GlobalStruct::segmentIndex = 2;
    screen->didSelectRow(main, {0, 14});
    EXPECT_EQ(GlobalStruct::categoryId, QStringLiteral("1304"));
    EXPECT_EQ(GlobalStruct::categoryTitle, QStringLiteral("Education"));
    auto* genre = presentedTop<CategoriesViewController>(*screen.controller);
    ASSERT_TRUE(genre);
    EXPECT_FALSE(genre->isArtist);
    EXPECT_FALSE(genre->isCrossHidden);
    screen->dismiss(false);

    // A Popular row opens the podcast page from the main screen.
    const PodcastPtr top = podcast(QStringLiteral("Top"), feedA);
    GlobalStruct::topPodcasts = {top};
    GlobalStruct::segmentIndex = 0;
    screen->didSelectRow(main, {0, 0});
    auto* page = presentedTop<EpisodesViewController>(*screen.controller);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isFromMain);
    EXPECT_EQ(page->podcast(), top);
    EXPECT_EQ(GlobalStruct::currentFeedUrl, feedA);
    EXPECT_TRUE(page->navigationItem()->leftBarButtonItem());
    screen->dismiss(false);

    // Rows beyond their lists do nothing.
    screen->didSelectRow(main, {0, 5});
    EXPECT_FALSE(screen->presentedViewController());
}

TEST(RowActionsTest, ChoosingASearchResultOpensItsPageThenClosesTheOverlay)
{
    Screen screen;
    TableView& search = *addSearchTable(*screen.controller);
    const PodcastPtr found = std::make_shared<Podcast>(QStringLiteral("Found"), std::nullopt, std::nullopt, std::nullopt,
                                                       std::nullopt, std::nullopt, std::nullopt); // no feed address
    screen->podcasts = {found};
    screen->searchTextField->setText(QStringLiteral("fou"));
    GlobalStruct::segmentIndex = 0;

    screen->didSelectRow(search, {0, 0});
    auto* page = presentedTop<EpisodesViewController>(*screen.controller);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->podcast(), found);
    EXPECT_EQ(GlobalStruct::currentFeedUrl, QString());
    EXPECT_TRUE(screen->podcasts.isEmpty());
    EXPECT_EQ(screen->searchTextField->text(), QString());
}

TEST(RowActionsTest, MenusDependOnTableModeAndSection)
{
    Screen screen;
    TableView& search = *addSearchTable(*screen.controller);
    TableView& main = *screen->tableView;
    const PodcastPtr top = podcast(QStringLiteral("Top"), feedA);
    GlobalStruct::topPodcasts = {top};
    GlobalStruct::timelineEpisodes = {episode(QStringLiteral("T"), QStringLiteral("http://h/t.mp3"))};
    GlobalStruct::queuedEpisodes = {episode(QStringLiteral("Q"), QStringLiteral("http://h/q.mp3"))};
    GlobalStruct::bookmarkedPodcasts = {podcast(QStringLiteral("S"))};
    screen->podcasts = {podcast(QStringLiteral("Found"))};

    struct Case {
        int mode;
        TableView* table;
        IndexPath row;
        QStringList menu;
    };
    const QStringList subscribe = {QStringLiteral("Subscribe|bookmark")};
    const QStringList remove = {QStringLiteral("Remove from Subscriptions|xmark")};
    const Case cases[] = {
        {0, &search, {0, 0}, subscribe},
        {2, &search, {0, 0}, subscribe},
        {0, &main, {0, 0}, subscribe},
        {1, &main, {0, 0}, {}},
        {1, &main, {1, 0}, {QStringLiteral("Remove from Playlist|xmark")}},
        {1, &main, {2, 0}, remove},
        {2, &main, {0, 3}, {}},
        {1, &main, {1, 4}, {}}, // beyond the list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " section " << c.row.section << " row " << c.row.row);
        GlobalStruct::segmentIndex = c.mode;
        EXPECT_EQ(menuTitles(screen->contextMenuForRow(*c.table, c.row, {})), c.menu);
    }

    // A Popular podcast counts as subscribed as itself, or as a record with its feed address.
    GlobalStruct::segmentIndex = 0;
    for (const PodcastPtr& subscribed : {top, podcast(QStringLiteral("Top again"), feedA)}) {
        GlobalStruct::bookmarkedPodcasts = {subscribed};
        EXPECT_EQ(menuTitles(screen->contextMenuForRow(main, {0, 0}, {})), remove);
    }
    // Two feed addresses decide even against the same title; without one, the title does.
    GlobalStruct::bookmarkedPodcasts = {podcast(QStringLiteral("Top"), QStringLiteral("http://127.0.0.1:9/b.xml"))};
    EXPECT_EQ(menuTitles(screen->contextMenuForRow(main, {0, 0}, {})), subscribe);
    GlobalStruct::bookmarkedPodcasts = {podcast(QStringLiteral("Top"))};
    EXPECT_EQ(menuTitles(screen->contextMenuForRow(main, {0, 0}, {})), remove);
}

TEST(RowActionsTest, SubscribingTwiceKeepsOneSubscriptionAndUnsubscribingTakesEveryCopy)
{
    Screen screen;
    seedLibrary({}, {});
    const PodcastPtr top = podcast(QStringLiteral("Top"), feedA);
    GlobalStruct::topPodcasts = {top};
    GlobalStruct::segmentIndex = 0;

    screen->contextMenuForRow(*screen->tableView, {0, 0}, {})->children.first().handler();
    Subscriptions::subscribe(top);
    // After a chart reload the directory gives a new record for the same podcast.
    const PodcastPtr reloaded = podcast(QStringLiteral("Top"), feedA);
    GlobalStruct::topPodcasts = {reloaded};
    Subscriptions::subscribe(reloaded);
    EXPECT_EQ(GlobalStruct::bookmarkedPodcasts, QList<PodcastPtr>{top});
    EXPECT_EQ(savedTitles(LibraryFiles::bookmarkedPodcastsName, "trackName"), texts({"Top"}));

    // Podcasts without a feed address have only their titles to tell them apart.
    Subscriptions::subscribe(podcast(QStringLiteral("Loose")));
    Subscriptions::subscribe(podcast(QStringLiteral("Loose")));
    EXPECT_EQ(titles(GlobalStruct::bookmarkedPodcasts), texts({"Top", "Loose"}));

    // "Remove from Subscriptions" on the reloaded chart row takes the subscribed record.
    screen->contextMenuForRow(*screen->tableView, {0, 0}, {})->children.first().handler();
    EXPECT_EQ(titles(GlobalStruct::bookmarkedPodcasts), texts({"Loose"}));
    EXPECT_EQ(savedTitles(LibraryFiles::bookmarkedPodcastsName, "trackName"), texts({"Loose"}));
}

TEST(RowActionsTest, RemoveFromPlaylistTakesTheMenusEpisodeAndOneQueuedPlayerItem)
{
    Screen screen;
    const EpisodePtr playing = episode(QStringLiteral("Playing"), QStringLiteral("http://127.0.0.1:9/p.mp3"));
    const EpisodePtr twice = episode(QStringLiteral("Twice"), QStringLiteral("http://127.0.0.1:9/t.mp3"));
    const EpisodePtr other = episode(QStringLiteral("Other"), QStringLiteral("http://127.0.0.1:9/o.mp3"));
    seedLibrary({}, {});
    GlobalStruct::queuedEpisodes = {twice, other, twice};
    GlobalStruct::requestedEpisodes = {playing};
    screen->playNew();
    screen.fake->add(streamItem(twice->streamUrl));
    screen.fake->add(streamItem(other->streamUrl));
    screen.fake->add(streamItem(twice->streamUrl));
    GlobalStruct::segmentIndex = 1;

    // The menu opened on row 2; the list changes before the choice.
    const std::optional<Menu> menu = screen->contextMenuForRow(*screen->tableView, {1, 2}, {});
    GlobalStruct::queuedEpisodes.prepend(other);
    ConsoleCapture console;
    menu->children.first().handler();
    EXPECT_EQ(titles(GlobalStruct::queuedEpisodes), texts({"Other", "Other"}));
    EXPECT_EQ(playerAddresses(*screen.fake), QStringList({playing->streamUrl, other->streamUrl, twice->streamUrl}));
    EXPECT_EQ(savedTitles(LibraryFiles::queuedEpisodesName, "title"), texts({"Other", "Other"}));
    EXPECT_EQ(console.count(QStringLiteral("error removing from playlist")), 0);

    // The episode that plays is never taken out of the player's queue.
    GlobalStruct::queuedEpisodes = {playing};
    screen->contextMenuForRow(*screen->tableView, {1, 0}, {})->children.first().handler();
    EXPECT_EQ(console.count(QStringLiteral("error removing from playlist")), 1);
    EXPECT_EQ(screen.fake->currentItem()->getSourceUrl(), playing->streamUrl);
    EXPECT_TRUE(GlobalStruct::queuedEpisodes.isEmpty());
    EXPECT_EQ(screen->nothingHere->alpha(), 1);
}

// A renamed show read again from its feed (an OPML import) is another record for the same
// podcast: it goes too, or the podcast would still count as subscribed.
TEST(RowActionsTest, RemoveSubscriptionTakesTheRecordItsMenuShowedAndEveryOtherOfItsFeed)
{
    Screen screen;
    seedLibrary({podcast(QStringLiteral("B"), QStringLiteral("http://127.0.0.1:9/b.xml")), podcast(QStringLiteral("A"), feedA),
                 podcast(QStringLiteral("A renamed"), feedA)},
                {});
    GlobalStruct::segmentIndex = 1;
    screen->reloadTablesLibrary(); // sorted: A, A renamed, B
    const std::optional<Menu> menu = screen->contextMenuForRow(*screen->tableView, {2, 0}, {});
    GlobalStruct::bookmarkedPodcasts.prepend(podcast(QStringLiteral("0 first")));
    menu->children.first().handler();
    EXPECT_EQ(titles(GlobalStruct::bookmarkedPodcasts), texts({"0 first", "B"}));
    EXPECT_EQ(savedTitles(LibraryFiles::bookmarkedPodcastsName, "trackName"), texts({"0 first", "B"}));
}

TEST(RowActionsTest, APlaylistRowsLandingMarkIsDrawnInTheAppTint)
{
    struct Case {
        const char* tint;
        std::optional<Color> chosen; // none: the tint at start
        std::string drawn;
    };
    for (const Case& c : {Case{"at start", std::nullopt, "#5856d6"}, Case{"chosen later", Color::rgb255(255, 0, 0), "#ff0000"}}) {
        SCOPED_TRACE(c.tint);
        Screen screen;
        seedLibrary({}, {episode(QStringLiteral("A"), QStringLiteral("http://h/a.mp3")),
                         episode(QStringLiteral("B"), QStringLiteral("http://h/b.mp3")),
                         episode(QStringLiteral("C"), QStringLiteral("http://h/c.mp3"))});
        GlobalStruct::segmentIndex = 1;
        screen->tableView->setFrame(QRectF(0, 0, 420, 700));
        screen->reloadTablesLibrary();
        if (c.chosen) {
            GlobalStruct::baseTint = *c.chosen;
            NotificationCenter::defaultCenter().post(QStringLiteral("updateTint"));
        }
        TableView& table = *screen->tableView;
        ASSERT_TRUE(table.beginDrag({1, 0}));
        table.updateDrop(IndexPath{1, 2});
        View* mark = table.insertionMarkView();
        ASSERT_TRUE(mark && !mark->isHidden());
        const QImage drawn = mark->grab().toImage();
        EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2).name().toStdString(), c.drawn);
        table.cancelDrag();
    }
}

TEST(RowActionsTest, PlaylistReorderIsSavedAndSurvivesARestore)
{
    Screen screen;
    seedLibrary({}, {episode(QStringLiteral("A"), QStringLiteral("http://h/a.mp3")),
                     episode(QStringLiteral("B"), QStringLiteral("http://h/b.mp3")),
                     episode(QStringLiteral("C"), QStringLiteral("http://h/c.mp3"))});
    GlobalStruct::timelineEpisodes = {episode(QStringLiteral("T"), QStringLiteral("http://h/t.mp3"))};
    GlobalStruct::bookmarkedPodcasts = {podcast(QStringLiteral("S"))};
    GlobalStruct::segmentIndex = 1;
    TableView& table = *screen->tableView;
    table.reloadData();

    // Only playlist rows can be dragged.
    EXPECT_FALSE(table.beginDrag({0, 0}));
    EXPECT_FALSE(table.beginDrag({2, 0}));

    ASSERT_TRUE(table.beginDrag({1, 2}));
    table.performDrop(IndexPath{2, 0}); // only the row counts
    ASSERT_TRUE(QTest::qWaitFor([] { return GlobalStruct::queuedEpisodes.first()->title == QStringLiteral("C"); }, 5000));
    EXPECT_EQ(titles(GlobalStruct::queuedEpisodes), texts({"C", "A", "B"}));
    // Saved: the next read of the library files keeps the new order.
    EXPECT_EQ(savedTitles(LibraryFiles::queuedEpisodesName, "title"), texts({"C", "A", "B"}));
    ASSERT_TRUE(LibraryFiles::read(LibraryFile::QueuedEpisodes));
    EXPECT_EQ(titles(GlobalStruct::queuedEpisodes), texts({"C", "A", "B"}));

    // A drop beyond the playlist puts the episode last.
    ASSERT_TRUE(table.beginDrag({1, 0}));
    table.performDrop(IndexPath{1, 9});
    ASSERT_TRUE(QTest::qWaitFor([] { return GlobalStruct::queuedEpisodes.last()->title == QStringLiteral("C"); }, 5000));
    EXPECT_EQ(titles(GlobalStruct::queuedEpisodes), texts({"A", "B", "C"}));
    // Without a destination the row count of the last section (one subscription) is the row.
    ASSERT_TRUE(table.beginDrag({1, 2}));
    table.performDrop(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([] { return GlobalStruct::queuedEpisodes.at(1)->title == QStringLiteral("C"); }, 5000));
    EXPECT_EQ(titles(GlobalStruct::queuedEpisodes), texts({"A", "C", "B"}));
    GlobalStruct::queuedEpisodes.move(1, 2);

    // The dragged episode moves even when the list changed under the drag; a gone one is ignored.
    ASSERT_TRUE(table.beginDrag({1, 0}));
    const EpisodePtr dragged = GlobalStruct::queuedEpisodes.first();
    GlobalStruct::queuedEpisodes.move(0, 2);
    table.performDrop(IndexPath{1, 0});
    ASSERT_TRUE(QTest::qWaitFor([&] { return GlobalStruct::queuedEpisodes.first() == dragged; }, 5000));
    EXPECT_EQ(titles(GlobalStruct::queuedEpisodes), texts({"A", "B", "C"}));
    ASSERT_TRUE(table.beginDrag({1, 1}));
    GlobalStruct::queuedEpisodes.removeAt(1);
    table.performDrop(IndexPath{1, 0});
    bool dropHandled = false; // queued after the drop's move
    QTimer::singleShot(0, [&] { dropHandled = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return dropHandled; }, 5000));
    EXPECT_EQ(titles(GlobalStruct::queuedEpisodes), texts({"A", "C"}));
}
