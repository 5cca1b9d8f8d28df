// The context menu of an episode row: its entries in the four states of an episode, and what
// each entry does, downloads included, against the local HTTP server.
#include "Cells/EpisodeTableViewCell.h"
#include "Episodes/PodcastPage.h"
#include "Library/LibraryScreen.h"
#include "Services/CloudDataManager.h"
#include "Services/DownloadPaths.h"
#include "platform/system/ShareSheet.h"
#include "support/AudioFixtures.h"
#include "support/ConsoleCapture.h"
#include "support/Keyboard.h"
#include "support/MainScreen.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace PodcastPage;

namespace {

// The MP3 bytes are encoded once and kept in a function-local static. Every route and every
// comparison against a written copy therefore uses the same bytes.
QByteArray episodeAudio()
{
    static const QByteArray mp3 = AudioFixtures::encoded("mp3");
    return mp3;
}

// Serves one MP3 at each of /audio/alpha.mp3 to /audio/delta.mp3. The page's episodes stream from
// these paths, as the Share test compares row 1's address with /audio/delta.mp3.
class EpisodeRowActions : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        HttpTestServer::Response audio;
        // All four routes share this one response. A test that needs a failing episode re-routes
        // its path after SetUp.
        audio.body = episodeAudio();
        audio.contentType = "audio/mpeg";
        for (const char* name : {"alpha", "beta", "gamma", "delta"}) {
            server.route(QStringLiteral("/audio/%1.mp3").arg(QLatin1String(name)), audio);
        }
    }

    // Flattens a menu to "title|symbol" strings. A missing menu becomes an empty Menu through
    // value_or, so it compares as no entries instead of dereferencing an empty optional.
    static QStringList entries(const std::optional<Menu>& menu)
    {
        QStringList list;
        for (const MenuAction& action : menu.value_or(Menu{}).children) {
            list.append(action.title + u'|' + action.image.symbolName());
        }
        return list;
    }

    // Builds the menu the way the table asks for it and runs the handler of the first entry whose
    // title matches exactly. Its ASSERT_TRUE and FAIL are gtest fatal failures inside a void
    // helper, so they return from the helper only, and the calling test goes on.
    static void choose(EpisodesViewController* page, const IndexPath& row, const QString& title)
    {
        const std::optional<Menu> menu = page->contextMenuForRow(*page->tableView, row, {});
        ASSERT_TRUE(menu);
        for (const MenuAction& action : menu->children) {
            if (action.title == title) {
                action.handler();
                return;
            }
        }
        FAIL() << "no entry " << title.toStdString();
    }

    // Absolute path of an episode's downloaded copy, built as the documents directory plus
    // DownloadPaths' relative path. The optional is dereferenced unchecked, so this is only used
    // with titles that DownloadPaths accepts.
    static QString copyOf(const QString& title)
    {
        return AppPaths::documentsDir() + u'/' + *DownloadPaths::relativePath(title);
    }

    // Section 1 holds the episodes and section 0 the header. The result is null when the cell is
    // missing or is not an EpisodeTableViewCell, hence the ASSERT_TRUE before each use.
    EpisodeTableViewCell* row(EpisodesViewController* page, int index)
    {
        return qobject_cast<EpisodeTableViewCell*>(page->tableView->cellForRow({1, index}));
    }
};

} // namespace

TEST_F(EpisodeRowActions, EntriesFollowThePlayedAndDownloadedStatesAndTheHeaderHasNone)
{
    EpisodesViewController* page = open(podcast(QStringLiteral("Maths Hour"), feedUrl()));
    // The header row at {0, 0} gets no context menu at all.
    EXPECT_FALSE(page->contextMenuForRow(*page->tableView, {0, 0}, {}));
    // Row 0 is "Beta".
    const struct {
        bool played;
        bool downloaded;
        const char* download;
        const char* mark;
    } states[] = {
        {false, false, "Download|arrow.down.circle", "Mark as Played|checkmark.circle"},
        {true, false, "Download|arrow.down.circle", "Mark as Unplayed|xmark.circle"},
        {false, true, "Remove Download|xmark.circle", "Mark as Played|checkmark.circle"},
        {true, true, "Remove Download|xmark.circle", "Mark as Unplayed|xmark.circle"},
    };
    for (const auto& state : states) {
        // Each state starts clean, with no marks and no copy of Beta, so the previous iteration's
        // mark or file cannot leak into this one.
        GlobalStruct::markedEpisodes.clear();
        QFile::remove(copyOf(QStringLiteral("Beta")));
        if (state.played) {
            // "Played" means Beta's stream address is in the marked list.
            GlobalStruct::markedEpisodes = {page->episodes1.first()->streamUrl};
        }
        if (state.downloaded) {
            // "Downloaded" means a file exists at Beta's download path.
            MainScreen::createDownload(*DownloadPaths::relativePath(QStringLiteral("Beta")));
        }
        const std::optional<Menu> menu = page->contextMenuForRow(*page->tableView, {1, 0}, {});
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->title, QString());
        // Only the second and fifth of the six entries change. The second follows the downloaded
        // state and the fifth the played state, and the others stay in fixed order.
        EXPECT_EQ(entries(menu), (QStringList{QStringLiteral("Play|play"), QString::fromLatin1(state.download),
                                              QStringLiteral("Play Next|text.insert"), QStringLiteral("Play Later|text.append"),
                                              QString::fromLatin1(state.mark), QStringLiteral("Share|square.and.arrow.up")}))
            << state.played << state.downloaded;
    }
}

TEST_F(EpisodeRowActions, DownFiveTimesAndReturnAsSoonAsTheMenuOpensRunTheFifthEntry)
{
    EpisodesViewController* page = open(podcast(QStringLiteral("Maths Hour"), feedUrl()));
    Pointer::DoubleClickInterval slack(4000); // the menu holds back clicks for seconds
    ASSERT_TRUE(row(page, 0));
    QWidget* viewport = page->tableView->viewport();
    // Right-clicks at a point inside row 0, mapped from the cell into viewport coordinates,
    // because the mouse event goes to the viewport.
    QTest::mouseClick(viewport, Qt::RightButton, {}, row(page, 0)->mapTo(viewport, QPoint(60, 20)));
    QMenu* menu = page->tableView->contextMenuInteraction()->shownMenu();
    ASSERT_TRUE(menu);
    QTest::qWait(50);
    // The keys below are pressed while the freshly opened menu still holds back input. They must
    // still be queued and applied.
    ASSERT_TRUE(Presentation::isHoldingInput(menu));

    // In the unplayed, not-downloaded state the entries are Play, Download, Play Next, Play Later,
    // Mark as Played. So five Downs land on Mark as Played.
    for (int step = 0; step < 5; ++step) {
        Keyboard::press(Qt::Key_Down);
    }
    Keyboard::press(Qt::Key_Return);

    EXPECT_EQ(GlobalStruct::markedEpisodes, QStringList{page->episodes1.first()->streamUrl}) << "Mark as Played ran";
    // Nothing was queued or downloaded, so none of the entries passed over ran.
    EXPECT_EQ(GlobalStruct::queuedEpisodes.size(), 0);
    EXPECT_FALSE(QFile::exists(copyOf(QStringLiteral("Beta"))));
}

TEST_F(EpisodeRowActions, DownloadWritesTheCopyQueuesTheEpisodeAndRemoveDownloadOnlyDeletesIt)
{
    // Records the names posted from here on, so posts from opening the page are not counted.
    PostRecorder recorder;
    EpisodesViewController* page = open(podcast(QStringLiteral("Maths Hour"), feedUrl()));
    choose(page, {1, 0}, QStringLiteral("Download"));
    // Download queues the episode asynchronously, so the test waits up to ten seconds rather than
    // checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return GlobalStruct::queuedEpisodes.size() == 1; }, 10000));
    EXPECT_EQ(GlobalStruct::queuedEpisodes.first(), page->episodes1.first());
    EXPECT_EQ(recorder.posts, MainScreen::texts({"refreshTable", "addToQueueLast"}));
    // The queue is also saved to its library file, with Beta's title in the "title" field.
    EXPECT_EQ(LibraryScreen::savedTitles(LibraryFiles::queuedEpisodesName, "title"), QStringList{QStringLiteral("Beta")});
    QFile copy(copyOf(QStringLiteral("Beta")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), episodeAudio());
    copy.close();
    // Reloading redraws the row, so the tick shows the downloaded symbol "arrow.down".
    page->tableView->reloadData();
    ASSERT_TRUE(row(page, 0));
    EXPECT_EQ(row(page, 0)->tick->image().symbolName(), QStringLiteral("arrow.down"));

    choose(page, {1, 0}, QStringLiteral("Remove Download"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(page, 0)->tick->image().isNull(); }, 10000));
    EXPECT_FALSE(QFile::exists(copyOf(QStringLiteral("Beta"))));
    EXPECT_EQ(GlobalStruct::queuedEpisodes.size(), 1); // it stays queued
    // Still two posts, so Remove Download posted nothing.
    EXPECT_EQ(recorder.posts.size(), 2);
}

TEST_F(EpisodeRowActions, AFailedDownloadWritesNothingButQueuesAndATitleWithDotDotStartsNothing)
{
    ConsoleCapture console;
    // Replaces only Beta's route with a 404, after SetUp has routed all four.
    server.route(QStringLiteral("/audio/beta.mp3"), notFound());
    EpisodesViewController* page = open(podcast(QStringLiteral("Maths Hour"), feedUrl()));
    choose(page, {1, 0}, QStringLiteral("Download"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return GlobalStruct::queuedEpisodes.size() == 1; }, 10000));
    EXPECT_FALSE(QFile::exists(copyOf(QStringLiteral("Beta"))));
    // The failed download writes exactly one console line containing "err".
    EXPECT_EQ(console.count(QStringLiteral("err")), 1);

    // The request count before the refused title. Comparing against it later shows no download
    // request went out.
    const qsizetype requests = server.requests().size();
    // Row 1 now holds an episode titled "../../escape" that streams from the working delta route.
    page->episodes1[1] = std::make_shared<Episode>(QStringLiteral("../../escape"), 0.0, QString(), QString(), std::nullopt,
                                                   server.url(QStringLiteral("/audio/delta.mp3")).toString(), std::nullopt);
    choose(page, {1, 1}, QStringLiteral("Download"));
    choose(page, {1, 1}, QStringLiteral("Play Later"));
    // Each asks the download service, which refuses the title in the step that would start it.
    const QString refused = QStringLiteral("download of \"../../escape\" refused: the title names no file");
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.count(refused) == 2; }, 10000));
    EXPECT_EQ(server.requests().size(), requests);
    // Beta, queued by the failed download above, is one of the two.
    EXPECT_EQ(GlobalStruct::queuedEpisodes.size(), 2); // Play Later queues it all the same
}

TEST_F(EpisodeRowActions, PlayNextAndPlayLaterQueueAtOnceAndDownloadInTheBackground)
{
    PostRecorder recorder;
    EpisodesViewController* page = open(podcast(QStringLiteral("Maths Hour"), feedUrl()));
    MainScreen::createDownload(*DownloadPaths::relativePath(QStringLiteral("Delta")), "old bytes");
    // Play Later and Play Next queue synchronously; the checks below run without waiting.
    choose(page, {1, 0}, QStringLiteral("Play Later"));
    choose(page, {1, 1}, QStringLiteral("Play Next"));
    choose(page, {1, 0}, QStringLiteral("Play Later")); // already queued: queued again
    // Play Next put Delta ahead of the Beta queued first. Beta chosen again is appended once more,
    // not deduplicated, giving Delta, Beta, Beta.
    EXPECT_EQ(PodcastPage::titles(GlobalStruct::queuedEpisodes), MainScreen::texts({"Delta", "Beta", "Beta"}));
    // Each queueing action posts refreshTable and then its own add notification.
    EXPECT_EQ(recorder.posts, MainScreen::texts({"refreshTable", "addToQueueLast", "refreshTable", "addToQueueNext",
                                                 "refreshTable", "addToQueueLast"}));
    EXPECT_EQ(LibraryScreen::savedTitles(LibraryFiles::queuedEpisodesName, "title"), MainScreen::texts({"Delta", "Beta", "Beta"}));
    // The copies arrive later; an existing one is replaced.
    const auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return contents(copyOf(QStringLiteral("Beta"))) == episodeAudio(); }, 10000));
    // Delta's copy started as "old bytes" and must end as the served audio.
    EXPECT_TRUE(QTest::qWaitFor([&] { return contents(copyOf(QStringLiteral("Delta"))) == episodeAudio(); }, 10000));
}

TEST_F(EpisodeRowActions, MarkingTogglesEveryCopyOfTheAddressAndIsSaved)
{
    EpisodesViewController* page = open(podcast(QStringLiteral("Maths Hour"), feedUrl()));
    const QString beta = page->episodes1.first()->streamUrl;
    choose(page, {1, 0}, QStringLiteral("Mark as Played"));
    EXPECT_EQ(GlobalStruct::markedEpisodes, QStringList{beta});
    // The row redraws at once with the "checkmark" tick.
    EXPECT_EQ(row(page, 0)->tick->image().symbolName(), QStringLiteral("checkmark"));
    // The marked list is written to its documents file as a JSON array of stream addresses.
    EXPECT_EQ(QJsonDocument::fromJson(MainScreen::documentsFile(LibraryFiles::markedEpisodesName)).array(),
              QJsonArray{beta});

    // Beta appears twice around another podcast's address. Unmarking must remove both copies and
    // leave the other in place.
    GlobalStruct::markedEpisodes = {beta, QStringLiteral("https://other.test/1.mp3"), beta};
    choose(page, {1, 0}, QStringLiteral("Mark as Unplayed"));
    EXPECT_EQ(GlobalStruct::markedEpisodes, QStringList{QStringLiteral("https://other.test/1.mp3")});
    EXPECT_TRUE(row(page, 0)->tick->image().isNull());
    EXPECT_EQ(QJsonDocument::fromJson(MainScreen::documentsFile(LibraryFiles::markedEpisodesName)).array(),
              QJsonArray{QStringLiteral("https://other.test/1.mp3")});
}

TEST_F(EpisodeRowActions, PlayPostsEachTimeAndSavesNothingAndShareHandsOnTheStreamAddress)
{
    PostRecorder recorder;
    EpisodesViewController* page = open(podcast(QStringLiteral("Maths Hour"), feedUrl()));
    choose(page, {1, 1}, QStringLiteral("Share"));
    auto* sheet = qobject_cast<TextShareSheet*>(page->presentedViewController());
    ASSERT_TRUE(sheet);
    // Share hands on the row's stream address, here Delta's at /audio/delta.mp3, anchored at that
    // row's content view.
    EXPECT_EQ(sheet->text(), server.url(QStringLiteral("/audio/delta.mp3")).toString());
    ASSERT_TRUE(row(page, 1));
    EXPECT_EQ(sheet->sourceView(), row(page, 1)->contentView());
    sheet->select(sheet->actions().size() - 1);

    choose(page, {1, 1}, QStringLiteral("Play"));
    choose(page, {1, 1}, QStringLiteral("Play"));
    // Each Play posts playNew and adds Delta to the requested list, so choosing it twice yields
    // two of each.
    EXPECT_EQ(recorder.posts, MainScreen::texts({"playNew", "playNew"}));
    EXPECT_EQ(PodcastPage::titles(GlobalStruct::requestedEpisodes), MainScreen::texts({"Delta", "Delta"}));
    // The feed title is held once in memory. Play from the row menu does not write the
    // extraDetails file, unlike choosing a row.
    EXPECT_EQ(GlobalStruct::extraDetails, QStringList{QStringLiteral("Maths Hour Feed")});
    EXPECT_TRUE(MainScreen::documentsFile(LibraryFiles::extraDetailsName).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !host.isPresenting(); }, 5000));
}

TEST_F(EpisodeRowActions, AllEpisodesInPodcastSearchesForThePodcastOfTheEpisodeLoadedLastAfterAnActivation)
{
    MainScreen::Screen screen;
    LibraryScreen::LocalDirectory directory(
        [](const HttpTestServer::Request&) { return std::optional(LibraryScreen::directoryAnswer({})); });
    HttpTestServer::Response physics;
    physics.contentType = "application/rss+xml";
    // The same feed under the channel title "Physics Now Feed", so the two pages' episodes differ
    // only by podcast.
    physics.body = sameDateFeed(server.url(QStringLiteral("/audio")).toString()).replace("Maths Hour Feed", "Physics Now Feed");
    server.route(QStringLiteral("/physics.xml"), physics);
    // The window is left and activated again (the library files are read back), then "All
    // Episodes in Podcast" searches the directory.
    int searches = 0;
    // Reloads the library as an activation would, opens the podcast search, waits for the n-th
    // directory request, and returns its "term". value() gives an empty string if that request
    // carried none.
    const auto searchAfterActivation = [&] {
        CloudDataManager::shared().restoreFromCloud();
        screen->viewPod();
        EXPECT_TRUE(directory.waitForAnswers(++searches));
        return directory.sent(QStringLiteral("term")).value(searches - 1);
    };

    // An episode chosen on one podcast's page, then one played from another page's row menu.
    EpisodesViewController* page = open(podcast(QStringLiteral("Maths Hour"), feedUrl()));
    // Choosing Beta on Maths Hour's page plays it and closes the page. The wait below lets the
    // close finish before the next page opens.
    page->didSelectRow(*page->tableView, {1, 0});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.isPresenting(); }, 5000));
    page = open(podcast(QStringLiteral("Physics Now"), server.url(QStringLiteral("/physics.xml")).toString()));
    choose(page, {1, 1}, QStringLiteral("Play"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.isPresenting(); }, 5000));
    // The episode loaded last came from Physics Now, so its feed title is searched rather than
    // Maths Hour's.
    EXPECT_EQ(searchAfterActivation(), QStringLiteral("Physics Now Feed"));

    // A timeline entry: the subscription it was read from.
    GlobalStruct::bookmarkedPodcasts = {podcast(QStringLiteral("Maths Hour"), feedUrl())};
    screen->createTimeline();
    // The timeline is built from the single subscription's four episodes.
    ASSERT_TRUE(QTest::qWaitFor([] { return GlobalStruct::timelineEpisodes.size() == 4; }, 5000));
    GlobalStruct::segmentIndex = 1;
    screen->didSelectRow(*screen->tableView, {0, 0});
    // A timeline entry searches the subscription's own title, "Maths Hour", not the feed's channel
    // title.
    EXPECT_EQ(searchAfterActivation(), QStringLiteral("Maths Hour"));

    // A playlist entry names no podcast: none of an earlier episode is searched for.
    GlobalStruct::queuedEpisodes = {MainScreen::episode(QStringLiteral("Queued"), QStringLiteral("http://127.0.0.1:9/q.mp3"))};
    screen->didSelectRow(*screen->tableView, {1, 0});
    // The queued episode names no podcast, so the term is empty instead of falling back to Physics
    // Now or Maths Hour.
    EXPECT_EQ(searchAfterActivation(), QString());
}
