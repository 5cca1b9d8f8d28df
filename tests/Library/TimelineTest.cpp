// The timeline of recent episodes and its automatic downloads, over the local HTTP server.
#include "Library/Timeline.h"
#include "Services/SettingsKeys.h"
#include "support/AudioFixtures.h"
#include "support/ConsoleCapture.h"
#include "support/MainScreen.h"
#include "support/PaintCounts.h"
#include "support/PngResponse.h"
#include "Cells/ShowCell.h"
#include "platform/ui/ImageView.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace MainScreen;

namespace {

// Tests how the feeds of subscribed podcasts become the timeline. It first calls Timeline::merged,
// candidates and entryFloor directly, then runs whole refreshes started by createTimeline or a
// "createTimeline" notification against a local HttpTestServer. rssFeed builds RSS bodies whose
// enclosures point back at that server, so every feed and audio fetch appears in requestedPaths.
// episodeAudio gives each audio body a distinct ending. The TimelineTest fixture resets the shared
// GlobalStruct lists and flags and counts "refreshTable" posts, which the tests expect once per
// merged feed and wait on, while CountingList sits between the table and the screen's data source
// to count reloads.
struct Item {
    const char* title;
    int julyDay; // publication date: that day of July 2020
    const char* enclosurePath;
};

// An RSS feed whose enclosures point at the server.
HttpTestServer::Response rssFeed(const HttpTestServer& server, const char* show, std::initializer_list<Item> items, int delayMs = 0)
{
    QByteArray xml = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + QByteArray(show) + "</title>";
    for (const Item& item : items) {
        // Each pubDate comes from julyDay; for example, 12 gives "12 Jul 2020 10:00:00 GMT", so
        // item dates compare by day.
        xml += "<item><title>" + QByteArray(item.title) + "</title><pubDate>" + QByteArray::number(item.julyDay)
             + " Jul 2020 10:00:00 GMT</pubDate><enclosure url=\""
             + server.url(QLatin1StringView(item.enclosurePath)).toEncoded() + "\"/></item>";
    }
    HttpTestServer::Response response;
    response.body = xml + "</channel></rss>";
    response.contentType = "application/rss+xml";
    // A non-zero delay holds the answer back, which lets tests make some feeds finish after
    // others.
    response.delayMs = delayMs;
    return response;
}

// A short MP3 file, then the text: copies told apart by their ends.
QByteArray episodeAudio(const QByteArray& text)
{
    // The static encodes the MP3 once; every later call reuses it.
    static const QByteArray mp3 = AudioFixtures::encoded("mp3");
    return mp3 + text;
}

// Only the feed URL varies. A nullopt or empty URL models a subscription with no feed to read.
PodcastPtr subscription(const std::optional<QString>& feedUrl)
{
    return std::make_shared<Podcast>(QStringLiteral("Show"), QStringLiteral("Artist"), std::nullopt, 0, feedUrl,
                                     std::nullopt, std::nullopt);
}

QStringList titles(const QList<EpisodePtr>& episodes)
{
    QStringList list;
    for (const EpisodePtr& e : episodes) {
        list.append(e->title);
    }
    return list;
}

QStringList requestedPaths(const HttpTestServer& server)
{
    QStringList paths;
    for (const HttpTestServer::Request& request : server.requests()) {
        paths.append(request.path);
    }
    // Sorting makes comparisons independent of the order in which parallel requests arrived.
    // Duplicates remain, so a feed or file fetched twice shows twice.
    paths.sort();
    return paths;
}

// The main screen's list as it builds it, counting its reloads: each asks for the sections first.
struct CountingList : TableViewDataSource {
    // Holds the screen's real data source by reference, so that source must outlive this object.
    // The tests point the table back at the controller before the list goes out of scope.
    explicit CountingList(TableViewDataSource& shown)
        : shown(shown)
    {
    }
    int numberOfSections(TableView& table) override
    {
        // Counting here rather than in numberOfRows gives one count per reload, whatever the
        // number of sections.
        ++reloads;
        return shown.numberOfSections(table);
    }
    int numberOfRows(TableView& table, int section) override { return shown.numberOfRows(table, section); }
    TableViewCell* cellForRow(TableView& table, const IndexPath& indexPath) override { return shown.cellForRow(table, indexPath); }

    TableViewDataSource& shown;
    int reloads = 0;
};

// A loaded main screen with an empty timeline that counts its "refreshTable" posts.
class TimelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These globals persist from test to test, so they are reset first. currentOrderNormal2
        // set to true puts the newest episodes first.
        GlobalStruct::timelineEpisodes.clear();
        GlobalStruct::bookmarkedPodcasts.clear();
        GlobalStruct::autoDownloads = false;
        GlobalStruct::currentOrderNormal2 = true;
        // refreshes counts every "refreshTable" post seen while the fixture's observer is
        // registered.
        NotificationCenter::defaultCenter().addObserver(QStringLiteral("refreshTable"), &observer,
                                                        [this](const Notification&) { ++refreshes; });
    }

    // Succeeds once at least count posts have arrived; tests that need an exact number check
    // refreshes afterwards.
    bool waitForRefreshes(int count, int timeoutMs = 10000) { return QTest::qWaitFor([&] { return refreshes >= count; }, timeoutMs); }

    HttpTestServer server;
    Screen screen;
    QObject observer;
    int refreshes = 0;
};

} // namespace

TEST(TimelineMerge, KeepsTheTwentyNewestDistinctTitlesInTheChosenOrder)
{
    const auto dated = [](const char* title, double date) {
        return std::make_shared<Episode>(QLatin1StringView(title), date, QString(), QString(), std::nullopt, QString(), std::nullopt);
    };

    // Two podcasts with one title: the entry listed first stays, even when the copy is newer.
    const EpisodePtr listed = dated("Same Title", 100);
    // The timeline already lists "Same Title" at date 100, so the feed's copy at 900 is dropped.
    // The feed lists "Other" twice, and the first listing, at 50, is kept over the later one at
    // 800.
    const QList<EpisodePtr> afterShared =
        Timeline::merged({listed}, {dated("Same Title", 900), dated("Other", 50), dated("Other", 800)}, true);
    EXPECT_EQ(titles(afterShared), texts({"Same Title", "Other"}));
    EXPECT_EQ(afterShared[0], listed);
    EXPECT_EQ(afterShared[1]->pubDate, 50);

    // 25 episodes in no order of date: the 20 newest, newest or oldest first.
    QList<EpisodePtr> feed;
    // Twenty-five distinct days in shuffled order. Keeping the 20 newest drops days 1 to 5, which
    // leaves days 25 down to 6.
    for (const int day : {7, 22, 1, 14, 25, 3, 18, 9, 11, 20, 5, 16, 24, 2, 13, 8, 19, 23, 4, 15, 10, 21, 6, 17, 12}) {
        feed.append(dated(QByteArray("Day " + QByteArray::number(day)).constData(), day));
    }
    QStringList newest;
    for (int day = 25; day >= 6; --day) {
        newest.append(QStringLiteral("Day %1").arg(day));
    }
    EXPECT_EQ(titles(Timeline::merged({}, feed, true)), newest);
    QStringList oldest = newest;
    std::reverse(oldest.begin(), oldest.end());
    EXPECT_EQ(titles(Timeline::merged({}, feed, false)), oldest);

    // An earlier merge's entries compete with the new ones; equal dates keep their order.
    const QList<EpisodePtr> kept = Timeline::merged(Timeline::merged({}, feed, false), {dated("Late A", 30), dated("Late B", 30)}, true);
    EXPECT_EQ(titles(kept).mid(0, 4), texts({"Late A", "Late B", "Day 25", "Day 24"}));
    EXPECT_EQ(kept.size(), 20);
}

TEST(TimelineMerge, AFeedCutToItsCandidatesMergesAsTheWholeFeedWould)
{
    const auto dated = [](const QString& title, double date) {
        return std::make_shared<Episode>(title, date, QString(), QString(), std::nullopt, QString(), std::nullopt);
    };
    // A rerun listed first with an old date and again with the newest; days 1 to 45 between.
    QList<EpisodePtr> feed = {dated(QStringLiteral("Rerun"), 2)};
    for (int day = 1; day <= 45; ++day) {
        feed.append(dated(QStringLiteral("Day %1").arg(day), day));
    }
    // Because the first listing of a title wins, Rerun keeps date 2, too old to reach the result.
    feed.append(dated(QStringLiteral("Rerun"), 50));
    // The timeline already lists the titles of the feed's 20 newest, with older dates.
    QList<EpisodePtr> timeline;
    for (int day = 45; day >= 26; --day) {
        // Every listed copy is dated 0.5, older than any day in the feed, so all of them fall out
        // and their titles keep the feed's days 26 to 45 out as well.
        timeline.append(dated(QStringLiteral("Day %1").arg(day), 0.5));
    }
    QStringList expected;
    for (int day = 25; day >= 6; --day) {
        expected.append(QStringLiteral("Day %1").arg(day));
    }
    for (const bool newestFirst : {true, false}) {
        const QList<EpisodePtr> whole = Timeline::merged(timeline, feed, newestFirst);
        // candidates must keep enough of the feed that the result still matches the whole feed,
        // even though the timeline already lists the feed's 20 newest titles.
        EXPECT_EQ(Timeline::merged(timeline, Timeline::candidates(feed), newestFirst), whole);
        QStringList inOrder = expected;
        if (!newestFirst) {
            std::reverse(inOrder.begin(), inOrder.end());
        }
        EXPECT_EQ(titles(whole), inOrder);
    }
}

TEST(TimelineMerge, AFeedCutByTheFloorOfAFullTimelineMergesAsTheWholeFeedWould)
{
    const auto dated = [](const QString& title, double date) {
        return std::make_shared<Episode>(title, date, QString(), QString(), std::nullopt, QString(), std::nullopt);
    };
    // A full timeline of days 30 to 49; one entry fewer has no floor.
    QList<EpisodePtr> timeline;
    for (int day = 49; day >= 30; --day) {
        timeline.append(dated(QStringLiteral("Listed %1").arg(day), day));
    }
    // With exactly 20 entries the floor is the oldest date, 30. With 19 entries it is minus
    // infinity, so nothing would be cut.
    EXPECT_EQ(Timeline::entryFloor(timeline), 30.0);
    EXPECT_EQ(Timeline::entryFloor(timeline.mid(1)), -std::numeric_limits<double>::infinity());
    // Days 1 to 45, a listed title again with the newest date, and one dated as the oldest entry.
    QList<EpisodePtr> feed;
    for (int day = 1; day <= 45; ++day) {
        feed.append(dated(QStringLiteral("Day %1").arg(day), day));
    }
    feed.append(dated(QStringLiteral("Listed 40"), 60));
    feed.append(dated(QStringLiteral("Tied"), 30));

    // The cut keeps only entries newer than the floor, newest first: Listed 40 at 60, then days 45
    // down to 31. Tied at exactly 30 and days 1 to 30 are left out.
    const QList<EpisodePtr> cut = Timeline::candidates(feed, Timeline::entryFloor(timeline));
    QStringList newerThanTheFloor = {QStringLiteral("Listed 40")};
    for (int day = 45; day >= 31; --day) {
        newerThanTheFloor.append(QStringLiteral("Day %1").arg(day));
    }
    EXPECT_EQ(titles(cut), newerThanTheFloor);
    for (const bool newestFirst : {true, false}) {
        // Listed 40 survives the cut, but the timeline's own earlier entry for that title still
        // wins in the merge, so the results agree.
        EXPECT_EQ(Timeline::merged(timeline, cut, newestFirst), Timeline::merged(timeline, feed, newestFirst));
    }
    // Dates interleave: Listed 45 and Day 45 share date 45, and the listed entry comes first.
    EXPECT_EQ(titles(Timeline::merged(timeline, cut, true)).mid(0, 7),
              texts({"Listed 49", "Listed 48", "Listed 47", "Listed 46", "Listed 45", "Day 45", "Listed 44"}));
}

TEST_F(TimelineTest, MergesTheRssFeedsOfTheSubscriptionsAndSkipsTheRest)
{
    // Show A lists Shared on the 12th, and B lists it on the 20th.
    server.route(QStringLiteral("/a.xml"), rssFeed(server, "Show A", {{"A1", 10, "/a1.mp3"}, {"Shared", 12, "/a-shared.mp3"}, {"A2", 3, "/a2.mp3"}}));
    // Show B answers once show A is merged and the Atom feed is read: the copy of "Shared"
    // listed first is A's, though B's is newer.
    HttpTestServer::Response showB = rssFeed(server, "Show B", {{"Shared", 20, "/b-shared.mp3"}, {"B1", 15, "/b1.mp3"}});
    // The gate keeps B's response back until it is opened, which fixes the order of the merges.
    showB.gate = std::make_shared<HttpTestServer::Gate>();
    server.route(QStringLiteral("/b.xml"), showB);
    server.route(QStringLiteral("/atom.xml"), HttpTestServer::fixture(QStringLiteral("feed-atom.xml"), "application/atom+xml"));
    // Only three of the six subscriptions have server URLs. The missing, spaced and empty URLs are
    // expected to produce no requests.
    GlobalStruct::bookmarkedPodcasts = {
        subscription(server.url(QStringLiteral("/a.xml")).toString()),
        subscription(std::nullopt),
        subscription(QStringLiteral("http://feeds.example/with space.xml")),
        subscription(server.url(QStringLiteral("/atom.xml")).toString()),
        subscription(QString()),
        subscription(server.url(QStringLiteral("/b.xml")).toString()),
    };
    ConsoleCapture console;

    NotificationCenter::defaultCenter().post(QStringLiteral("createTimeline"));
    // The test waits for exactly one refresh and one atom success line before letting B answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshes == 1 && console.count(QStringLiteral("success(atom feed)")) == 1; }, 10000));
    showB.gate->open();
    ASSERT_TRUE(waitForRefreshes(2));

    // The order is newest first: B1 on the 15th, Shared at A's 12th, A1 on the 10th, A2 on the
    // 3rd.
    EXPECT_EQ(titles(GlobalStruct::timelineEpisodes), texts({"B1", "Shared", "A1", "A2"}));
    // The stream URL shows that A's copy of Shared is the one kept.
    EXPECT_EQ(GlobalStruct::timelineEpisodes[1]->streamUrl, server.url(QStringLiteral("/a-shared.mp3")).toString());
    EXPECT_EQ(requestedPaths(server), texts({"/a.xml", "/atom.xml", "/b.xml"}));
    EXPECT_EQ(console.count(QStringLiteral("success(atom feed)")), 1);
    EXPECT_EQ(refreshes, 2);
}

TEST_F(TimelineTest, EveryRunReadsEachSubscriptionOfALargeLibraryOnce)
{
    // More subscriptions than are queued in one turn of the event loop, each with a tiny feed.
    QStringList feeds;
    // The dates are 1 + n % 28, so every item falls between the 1st and the 28th of July.
    for (int n = 0; n < 250; ++n) {
        const QString path = QStringLiteral("/feeds/%1.xml").arg(n);
        const QByteArray title = "Episode " + QByteArray::number(n);
        server.route(path, rssFeed(server, "Show", {{title.constData(), 1 + n % 28, "/episode.mp3"}}));
        GlobalStruct::bookmarkedPodcasts.append(subscription(server.url(path).toString()));
        feeds.append(path);
    }
    QStringList expected;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        screen->createTimeline();
        // Refreshes accumulate across runs: 250 after the first run and 500 after the second.
        ASSERT_TRUE(waitForRefreshes(250 * run, 60000)) << refreshes; // one merge a feed
        // Each run appends every path once, so after the second run each feed must have been read
        // exactly twice.
        expected.append(feeds);
        expected.sort();
        EXPECT_EQ(requestedPaths(server), expected);
    }
}

TEST_F(TimelineTest, ANewRunDropsTheWaitingReadsAndTheMergesOfTheLastOne)
{
    server.route(QStringLiteral("/slow1.xml"), rssFeed(server, "Slow 1", {{"From The Old Run 1", 28, "/o1.mp3"}}, 200));
    server.route(QStringLiteral("/slow2.xml"), rssFeed(server, "Slow 2", {{"From The Old Run 2", 28, "/o2.mp3"}}, 200));
    server.route(QStringLiteral("/waiting.xml"), rssFeed(server, "Waiting", {{"Never Read", 28, "/w.mp3"}}));
    server.route(QStringLiteral("/new.xml"), rssFeed(server, "New", {{"From The New Run", 1, "/n.mp3"}}, 600));
    GlobalStruct::bookmarkedPodcasts = {subscription(server.url(QStringLiteral("/slow1.xml")).toString()),
                                        subscription(server.url(QStringLiteral("/slow2.xml")).toString()),
                                        subscription(server.url(QStringLiteral("/waiting.xml")).toString())};
    // The first run's two slow feeds are requested, but waiting.xml never is: the second run
    // starts at once and replaces the subscriptions.
    screen->createTimeline();
    GlobalStruct::bookmarkedPodcasts = {subscription(server.url(QStringLiteral("/new.xml")).toString())};
    screen->createTimeline();

    // The old run's reads end some 400 ms before the new one's, so their merges would be in.
    ASSERT_TRUE(waitForRefreshes(1));
    // Only the new run's episode is listed, although the old slow feeds answered first.
    EXPECT_EQ(titles(GlobalStruct::timelineEpisodes), texts({"From The New Run"}));
    EXPECT_EQ(requestedPaths(server), texts({"/new.xml", "/slow1.xml", "/slow2.xml"}));
    // The old run's finished reads posted no refresh.
    EXPECT_EQ(refreshes, 1);
}

TEST_F(TimelineTest, AutomaticDownloadsFetchWhatEarlierRunsMergedAndHaveNoCopyYet)
{
    // Four items, one of them with the title "../escape".
    server.route(QStringLiteral("/feed.xml"), rssFeed(server, "Show", {{"Fresh One", 20, "/audio/1.mp3"}, {"Kept Copy", 19, "/audio/2.mp3"},
                                                                       {"../escape", 18, "/audio/3.mp3"}, {"Two Words", 17, "/audio/4.mp3"}}));
    for (const char* n : {"1", "2", "3", "4"}) {
        HttpTestServer::Response audio;
        audio.body = episodeAudio(n);
        server.route(QStringLiteral("/audio/%1.mp3").arg(QLatin1StringView(n)), audio);
    }
    // A copy of Kept Copy already exists before any run.
    const QString kept = createDownload(QStringLiteral("downloaded/Kept%20Copy.mp3"), "earlier copy");
    GlobalStruct::bookmarkedPodcasts = {subscription(server.url(QStringLiteral("/feed.xml")).toString())};
    GlobalStruct::autoDownloads = true;

    // The first run only merges, so the feed is the sole request.
    screen->createTimeline(); // the timeline is still empty: nothing to download
    ASSERT_TRUE(waitForRefreshes(1));
    EXPECT_EQ(requestedPaths(server), texts({"/feed.xml"}));

    // The second run downloads from what the first one merged. File names carry the title with its
    // space encoded, so Two Words becomes Two%20Words.mp3.
    screen->createTimeline();
    const QString twoWords = AppPaths::documentsDir() + QStringLiteral("/downloaded/Two%20Words.mp3");
    const QString fresh = AppPaths::documentsDir() + QStringLiteral("/downloaded/Fresh%20One.mp3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(twoWords) && QFile::exists(fresh); }, 10000));
    EXPECT_EQ(documentsFile(QStringLiteral("downloaded/Two%20Words.mp3")), episodeAudio("4"));
    EXPECT_EQ(documentsFile(QStringLiteral("downloaded/Fresh%20One.mp3")), episodeAudio("1"));
    // The earlier copy is left as it was.
    EXPECT_EQ(documentsFile(QStringLiteral("downloaded/Kept%20Copy.mp3")), QByteArray("earlier copy"));
    ASSERT_TRUE(waitForRefreshes(2));
    // Audio 2 is not fetched because its copy exists, and audio 3 is not fetched either.
    EXPECT_EQ(requestedPaths(server), texts({"/audio/1.mp3", "/audio/4.mp3", "/feed.xml", "/feed.xml"}));
}

TEST_F(TimelineTest, FeedsMergedInQuickSuccessionReloadTheListAtOnceAndThenOnceForAllTheRest)
{
    // The reload is done before the counting source is installed, so the count starts at zero.
    screen->reloadTablesLibrary();
    CountingList list(*screen.controller);
    screen->tableView->setDataSource(&list);

    for (const char* title : {"One", "Two", "Three", "Four", "Five"}) {
        // Five merges in a row within one turn of the event loop.
        screen->mergeTimelineFeed({episode(QLatin1StringView(title), QStringLiteral("http://media.example/1.mp3"))});
    }
    EXPECT_EQ(refreshes, 5);
    // Each merge posts at once, but only the first reloads right away; the other four share one
    // later reload.
    EXPECT_EQ(list.reloads, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.reloads == 2; }));
    // After the later reload, the table shows all five rows.
    EXPECT_EQ(screen->tableView->numberOfRows(0), 5);
    screen->tableView->setDataSource(screen.controller.get());
}

TEST_F(TimelineTest, AFeedThatLeavesTheTimelineAsItWasRedrawsNoRowOfTheList)
{
    PaintCounts events;
    server.route(QStringLiteral("/cover.png"), pngResponse(120, 120));
    QList<EpisodePtr> full;
    // The timeline is filled to its full length with dates 1000 and up, so the newest, Listed 19,
    // comes first.
    for (int i = 0; i < Timeline::length; ++i) {
        full.append(std::make_shared<Episode>(QStringLiteral("Listed %1").arg(i), 1000.0 + i, QString(), QStringLiteral("Host"),
                                              server.url(QStringLiteral("/cover.png")).toString(),
                                              QStringLiteral("http://media.example/%1.mp3").arg(i), std::nullopt));
    }
    screen->mergeTimelineFeed(full);
    screen->view()->resize(1280, 800);
    screen->view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen->view()));
    screen->reloadTablesLibrary();
    TableView* table = screen->tableView;
    const QList<TableViewCell*> shown = table->visibleCells();
    // At least eight rows must be visible in the 1280 by 800 window.
    ASSERT_GE(shown.size(), 8);
    // The test waits for every visible cover so that an image arriving later can't cause a paint
    // that is counted.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(shown.begin(), shown.end(), [](TableViewCell* cell) {
            return !static_cast<ShowCell*>(cell)->podcastImageView->image().isNull();
        });
    }, 10000));
    screen->view()->repaint(); // drawn now, covers and all
    QCoreApplication::processEvents();
    // Each cell's place is recorded, and its paints and hides are counted only from here on.
    std::map<TableViewCell*, std::optional<IndexPath>> places;
    for (TableViewCell* cell : shown) {
        places[cell] = table->indexPathForCell(cell);
        cell->installEventFilter(&events);
    }
    CountingList list(*screen.controller);
    table->setDataSource(&list);

    // Dated 1, older than every listed entry, so on a full timeline it changes nothing.
    screen->mergeTimelineFeed({std::make_shared<Episode>(QStringLiteral("Older"), 1.0, QString(), QStringLiteral("Host"),
                                                         server.url(QStringLiteral("/cover.png")).toString(),
                                                         QStringLiteral("http://media.example/older.mp3"), std::nullopt)});
    // The merge still triggers one reload.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.reloads == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(titles(GlobalStruct::timelineEpisodes).first(), QStringLiteral("Listed 19"));
    for (TableViewCell* cell : shown) {
        SCOPED_TRACE(places[cell]->row);
        // Each cell stays at its recorded path and is neither hidden nor painted.
        EXPECT_EQ(table->cellForRow(*places[cell]), cell);
        EXPECT_EQ(events.hides[cell], 0);
        EXPECT_EQ(events.paints[cell], 0);
    }
    table->setDataSource(screen.controller.get());
}

TEST_F(TimelineTest, AnAutomaticDownloadRefusedAsNotAudioIsRequestedOncePerRunAndOneThatFailedOtherwiseAgain)
{
    server.route(QStringLiteral("/feed.xml"), rssFeed(server, "Show", {{"Web Page", 20, "/audio/page.mp3"}, {"Real Audio", 19, "/audio/real.mp3"},
                                                                       {"Busy Host", 18, "/audio/busy.mp3"}}));
    HttpTestServer::Response page;
    page.body = "<!DOCTYPE html><html><body>Subscribe to listen</body></html>";
    page.contentType = "text/html";
    server.route(QStringLiteral("/audio/page.mp3"), page);
    HttpTestServer::Response audio;
    audio.body = episodeAudio("real");
    server.route(QStringLiteral("/audio/real.mp3"), audio);
    audio.body = episodeAudio("busy");
    server.route(QStringLiteral("/audio/busy.mp3"), audio);
    // The busy host answers its first request with 503, the later ones with the audio.
    server.setHandler([busyAnswers = 0](const HttpTestServer::Request& request) mutable -> std::optional<HttpTestServer::Response> {
        if (request.path != QStringLiteral("/audio/busy.mp3") || busyAnswers++ > 0) {
            return std::nullopt;
        }
        HttpTestServer::Response busy;
        busy.status = 503;
        busy.body = "Service Unavailable";
        return busy;
    });
    GlobalStruct::bookmarkedPodcasts = {subscription(server.url(QStringLiteral("/feed.xml")).toString())};
    GlobalStruct::autoDownloads = true;
    ConsoleCapture console;

    screen->createTimeline(); // merges the feed; nothing to download yet
    ASSERT_TRUE(waitForRefreshes(1));
    // The page is served as text/html and the busy host answers 503, which gives two "err" lines.
    screen->createTimeline(); // the first activation that downloads: the page is refused, the busy host fails
    const QString real = AppPaths::documentsDir() + QStringLiteral("/downloaded/Real%20Audio.mp3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(real) && console.count(QStringLiteral("err")) == 2; }, 10000));
    ASSERT_TRUE(waitForRefreshes(2));
    // In the third run the page is not requested again, but the busy episode is.
    screen->createTimeline(); // a later activation asks for the feed and the busy host's episode again
    const QString busy = AppPaths::documentsDir() + QStringLiteral("/downloaded/Busy%20Host.mp3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(busy); }, 10000));
    ASSERT_TRUE(waitForRefreshes(3));

    EXPECT_EQ(documentsFile(QStringLiteral("downloaded/Busy%20Host.mp3")), episodeAudio("busy"));
    // Fetches: busy twice, page and real once each, and the feed once per run, three times.
    EXPECT_EQ(requestedPaths(server), texts({"/audio/busy.mp3", "/audio/busy.mp3", "/audio/page.mp3", "/audio/real.mp3", "/feed.xml",
                                             "/feed.xml", "/feed.xml"}));
    EXPECT_FALSE(QFile::exists(AppPaths::documentsDir() + QStringLiteral("/downloaded/Web%20Page.mp3")));
    // No new errors appear in the third run.
    EXPECT_EQ(console.count(QStringLiteral("err")), 2);
}

TEST_F(TimelineTest, TheMenuBarSwitchForAutomaticDownloadsIsNotStored)
{
    const QString key = SettingsKeys::autoDownloads.keyName();
    // The stored value starts false.
    ASSERT_EQ(UserDefaults::standard().boolValue(key), false);
    screen->toggleAutomaticDownloads();
    EXPECT_TRUE(GlobalStruct::autoDownloads);
    // Toggling changes only the in-memory flag; the stored value stays false.
    EXPECT_EQ(UserDefaults::standard().boolValue(key), false);
    screen->toggleAutomaticDownloads();
    EXPECT_FALSE(GlobalStruct::autoDownloads);
}
