// The chapters screen: its loading, chapters and empty states over a reader the test drives,
// the real reader on generated MP3 and M4A files from the local server and from a downloaded
// copy, choosing a chapter, and closing while the chapters still load.
#include "Episodes/ChaptersViewController.h"
#include "Episodes/ScreenHost.h"
#include "Model/GlobalStruct.h"
#include "Services/DownloadPaths.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/SubtitleCell.h"
#include "support/AudioFixtures.h"
#include "support/ConsoleCapture.h"
#include "support/HttpTestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The only row shown when there is no loaded episode or the read found no chapters.
const QString noChapters = QStringLiteral("This episode doesn't contain any chapter markers");

// No duration is given, since the chapters screen does not use one.
EpisodePtr episode(const QString& title, const QString& streamUrl)
{
    return std::make_shared<Episode>(title, 0.0, QString(), QString(), std::nullopt, streamUrl, std::nullopt);
}

// Hands every read to the test; like the real reader it drops the result of a receiver that
// is gone.
struct FakeReader {
    struct Read {
        QUrl address;
        QPointer<QObject> receiver;
        std::function<void(const ChapterList&)> completion;
    };

    ChaptersViewController::Reader reader()
    {
        return [this](const QUrl& address, QObject* receiver, std::function<void(const ChapterList&)> completion) {
            // Only queues the read; nothing answers until a test calls deliver.
            reads.append({address, receiver, std::move(completion)});
        };
    }
    void deliver(const ChapterList& list)
    {
        // Delivery expects exactly one read, so a screen that read twice fails here.
        ASSERT_EQ(reads.size(), 1);
        if (reads[0].receiver) {
            reads[0].completion(list);
        }
    }

    QList<Read> reads;
};

class ChaptersViewControllerTest : public ::testing::Test {
protected:
    // No test starts or ends with a current episode left by another.
    void SetUp() override { GlobalStruct::currentEpisode.clear(); }
    void TearDown() override { GlobalStruct::currentEpisode.clear(); }

    static ChaptersViewController* open(ScreenHost& host, FakeReader* fake = nullptr)
    {
        auto* screen = new ChaptersViewController;
        if (fake) {
            // Without a fake, the screen keeps its own readChapters, the real reader used by the
            // last test.
            screen->readChapters = fake->reader();
        }
        host.presentInNavigationController(screen);
        return screen;
    }

    // The rows as shown: the title, and the time under it when there is one.
    static QStringList rows(ChaptersViewController* screen)
    {
        QStringList shown;
        const int count = screen->tableView->numberOfRows(0);
        // Waits, up to the default five seconds, until every row has a visible cell; a row still
        // lacking one is shown as "(no cell)".
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->tableView->visibleCells().size() == count; }));
        for (int row = 0; row < count; ++row) {
            const auto* cell = static_cast<SubtitleCell*>(screen->tableView->cellForRow({0, row}));
            if (!cell) {
                shown.append(QStringLiteral("(no cell)"));
                continue;
            }
            QString text = cell->textLabel()->text();
            // The message row hides its detail label, so it appears as the bare sentence with no "
            // | ".
            if (!cell->detailTextLabel()->isHidden()) {
                text += QStringLiteral(" | ") + cell->detailTextLabel()->text();
            }
            shown.append(text);
        }
        return shown;
    }

    // The leading true marks a successful read; the second chapter has no title and starts at 59
    // s, and 3725.9 s shows as 01:02:05.
    static ChapterList loadedChapters() { return {true, {{QStringLiteral("Intro"), 0.0}, {std::nullopt, 59.0}, {QStringLiteral("Long"), 3725.9}}}; }
};

} // namespace

TEST_F(ChaptersViewControllerTest, TimeTextIsHoursMinutesAndSecondsOfTheWholeSeconds)
{
    struct Case {
        double seconds;
        QString expected;
    };
    // Fractions are dropped (59.999 gives 00:00:59), hours run past 99 (360000 gives 100:00:00),
    // and NaN gives zeros.
    const Case cases[] = {
        {0.0, QStringLiteral("00:00:00")},
        {59.0, QStringLiteral("00:00:59")},
        {59.999, QStringLiteral("00:00:59")},
        {3725.9, QStringLiteral("01:02:05")},
        {360000.0, QStringLiteral("100:00:00")},
        {std::nan(""), QStringLiteral("00:00:00")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChaptersViewController::timeText(c.seconds), c.expected) << c.seconds;
    }
    // A chapter without a title is shown as "Title", with its start kept.
    EXPECT_EQ(ChaptersViewController::chapter({std::nullopt, 4.5}), std::make_pair(QStringLiteral("Title"), 4.5));
    EXPECT_EQ(ChaptersViewController::chapter({QStringLiteral("Named"), 1.0}), std::make_pair(QStringLiteral("Named"), 1.0));
}

TEST_F(ChaptersViewControllerTest, WithoutALoadedEpisodeTheMessageRowShowsAtOnceAndChoosingItDoesNothing)
{
    ScreenHost host;
    FakeReader fake;
    int posts = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("chapterSelected"), &observer, [&](const Notification&) { ++posts; });
    ChaptersViewController* screen = open(host, &fake);

    EXPECT_EQ(screen->title(), QStringLiteral("Chapters"));
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem(), screen->btn1);
    // Without an episode, the screen is empty from the start: no read is made, the spinner never
    // turns and the message row appears at once.
    EXPECT_TRUE(screen->isEmp);
    EXPECT_FALSE(screen->activityView->isAnimating());
    EXPECT_TRUE(fake.reads.isEmpty());
    EXPECT_EQ(rows(screen), QStringList{noChapters});

    const QRectF row = screen->tableView->rectForRow({0, 0});
    // Clicking the message row posts no chapterSelected and leaves the screen open.
    QTest::mouseClick(screen->tableView->viewport(), Qt::LeftButton, {}, row.center().toPoint());
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(host.isPresenting());
}

TEST_F(ChaptersViewControllerTest, StatesFollowWhatTheReaderGives)
{
    struct Case {
        const char* name;
        QString streamUrl;
        std::optional<ChapterList> delivered; // none: the reader has not answered
        QStringList expectedRows;
        bool expectedTurning;
        int expectedErrorLines;
    };
    const QString stream = QStringLiteral("https://cdn.test/show/ep%201.mp3");
    // A failed read leaves no rows and the spinner still turning, and prints one "error" line; a
    // stream address that QUrl rejects is never read, so the screen stays loading.
    const Case cases[] = {
        {"still loading", stream, std::nullopt, {}, true, 0},
        {"chapters", stream, loadedChapters(),
         {QStringLiteral("Intro | 00:00:00"), QStringLiteral("Title | 00:00:59"), QStringLiteral("Long | 01:02:05")}, false, 0},
        {"no chapters", stream, ChapterList{true, {}}, {noChapters}, false, 0},
        {"read failed", stream, ChapterList{false, {}}, {}, true, 1},
        {"stream address that forms none", QStringLiteral("http://[::1"), std::nullopt, {}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Host, reader and console capture are made anew for each case and go out of scope with
        // it.
        ScreenHost host;
        FakeReader fake;
        ConsoleCapture console;
        GlobalStruct::currentEpisode = {episode(QStringLiteral("Ep 1"), c.streamUrl)};
        ChaptersViewController* screen = open(host, &fake);
        // A read is expected only for addresses QUrl accepts, and it must be for the stream
        // address itself.
        if (QUrl(c.streamUrl).isValid()) {
            ASSERT_EQ(fake.reads.size(), 1);
            EXPECT_EQ(fake.reads[0].address, QUrl(c.streamUrl));
        } else {
            EXPECT_TRUE(fake.reads.isEmpty());
        }
        if (c.delivered) {
            fake.deliver(*c.delivered);
        }
        EXPECT_EQ(rows(screen), c.expectedRows);
        EXPECT_EQ(screen->activityView->isAnimating(), c.expectedTurning);
        EXPECT_EQ(console.count(QStringLiteral("error")), c.expectedErrorLines);
    }
}

TEST_F(ChaptersViewControllerTest, ChoosingAChapterPostsItsStartOnceAndCloses)
{
    ScreenHost host;
    FakeReader fake;
    GlobalStruct::currentEpisode = {episode(QStringLiteral("Ep 1"), QStringLiteral("https://cdn.test/ep1.mp3"))};
    QList<double> starts;
    QList<QObject*> senders;
    QObject observer;
    // Reads GlobalStruct::chapterStartTime inside the observer, so the start must already be
    // stored when the notification is posted.
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("chapterSelected"), &observer, [&](const Notification& n) {
        starts.append(GlobalStruct::chapterStartTime);
        senders.append(n.object);
    });
    ChaptersViewController* screen = open(host, &fake);
    fake.deliver(loadedChapters());
    ASSERT_EQ(rows(screen).size(), 3);

    // The row's rectangle is shifted by the scroll offset so the click lands on the third row,
    // "Long", even after the table has scrolled.
    const QRectF row = screen->tableView->rectForRow({0, 2}).translated(0, -screen->tableView->contentOffset().y());
    QTest::mouseClick(screen->tableView->viewport(), Qt::LeftButton, {}, row.center().toPoint());
    // Exactly one post, carrying 3725.9 with the screen as its sender, after which the host is no
    // longer presenting.
    EXPECT_EQ(starts, QList<double>{3725.9});
    EXPECT_EQ(senders, QList<QObject*>{screen});
    EXPECT_FALSE(host.isPresenting());
}

TEST_F(ChaptersViewControllerTest, ClosingWhileTheChaptersLoadDropsTheLateResult)
{
    struct Case {
        const char* name;
        std::function<void(NavigationController*)> close;
        QStringList expectedHaptics;
    };
    // Escape and the close button give impact feedback; closing the sheet window directly gives
    // none.
    const Case cases[] = {
        {"Escape key", [](NavigationController* navigation) { QTest::keyClick(navigation->sheetWindow(), Qt::Key_Escape); },
         {QStringLiteral("impact:medium")}},
        {"close button", [](NavigationController* navigation) {
             // The first view controller of the navigation is the chapters screen.
             static_cast<ChaptersViewController*>(navigation->viewControllers().first())->btn1->sendActions();
         },
         {QStringLiteral("impact:medium")}},
        {"sheet window closed", [](NavigationController* navigation) { navigation->sheetWindow()->close(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenHost host;
        FakeReader fake;
        Haptics::Recorder haptics;
        GlobalStruct::currentEpisode = {episode(QStringLiteral("Ep 1"), QStringLiteral("https://cdn.test/ep1.mp3"))};
        auto* screen = new ChaptersViewController;
        screen->readChapters = fake.reader();
        NavigationController* navigation = host.presentInNavigationController(screen);
        const QPointer<ChaptersViewController> alive(screen);
        ASSERT_EQ(fake.reads.size(), 1);

        c.close(navigation);
        EXPECT_FALSE(host.isPresenting());
        // The screen itself still exists right after closing, yet the receiver given with its read
        // is already gone, so any late result is dropped before the screen is deleted.
        EXPECT_TRUE(alive); // not deleted yet, yet its read has no receiver any more
        EXPECT_FALSE(fake.reads[0].receiver);
        EXPECT_EQ(haptics.events(), c.expectedHaptics);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !alive; }));
    }
}

TEST_F(ChaptersViewControllerTest, RealReaderListsTheChaptersOfServedAndDownloadedAudio)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The MP3 gets its chapters out of order, with an untitled one at 0 s; the rows must come out
    // sorted by start, with "Title" for the untitled one.
    const QList<AudioFixtures::Chapter> unordered = {
        {QStringLiteral("Second"), 3.0, 5.0}, {std::nullopt, 0.0, 3.0}, {QStringLiteral("Dritte Étape"), 5.5, 8.0}};
    const QList<AudioFixtures::Chapter> ordered = {
        {QStringLiteral("First"), 0.0, 3.0}, {QStringLiteral("Second"), 3.0, 5.5}, {QStringLiteral("Dritte Étape"), 5.5, 8.0}};
    const QString mp3 = dir.filePath(QStringLiteral("chapters.mp3"));
    const QString m4a = dir.filePath(QStringLiteral("chapters.m4a"));
    QString error;
    ASSERT_TRUE(AudioFixtures::encode(mp3, "mp3", AudioFixtures::toneSilenceTone(), unordered, 4, &error)) << error.toStdString();
    // "ipod" writes the M4A container, with titled chapters already in order.
    ASSERT_TRUE(AudioFixtures::encode(m4a, "ipod", AudioFixtures::toneSilenceTone(), ordered, 4, &error)) << error.toStdString();

    HttpTestServer server;
    server.routeFile(QStringLiteral("/ep.mp3"), mp3, "audio/mpeg");
    server.routeFile(QStringLiteral("/ep.m4a"), m4a, "audio/mp4");
    // The downloaded copy of an episode whose stream can no longer be reached.
    const QString downloaded = AppPaths::documentsDir() + u'/' + *DownloadPaths::relativePath(QStringLiteral("Kept Episode"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(downloaded).path()));
    ASSERT_TRUE(QFile::copy(mp3, downloaded));

    struct Case {
        const char* name;
        EpisodePtr loaded;
        QStringList expectedRows;
    };
    const QStringList fromMp3 = {QStringLiteral("Title | 00:00:00"), QStringLiteral("Second | 00:00:03"),
                                 QStringLiteral("Dritte Étape | 00:00:05")};
    const Case cases[] = {
        {"MP3 over HTTP", episode(QStringLiteral("Served MP3"), server.url(QStringLiteral("/ep.mp3")).toString()), fromMp3},
        {"M4A over HTTP", episode(QStringLiteral("Served M4A"), server.url(QStringLiteral("/ep.m4a")).toString()),
         {QStringLiteral("First | 00:00:00"), QStringLiteral("Second | 00:00:03"), QStringLiteral("Dritte Étape | 00:00:05")}},
        {"downloaded copy", episode(QStringLiteral("Kept Episode"), HttpTestServer::refusedUrl(QStringLiteral("/gone.mp3")).toString()),
         fromMp3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenHost host;
        GlobalStruct::currentEpisode = {c.loaded};
        ChaptersViewController* screen = open(host);
        // Real reads over HTTP and from disk get up to 20 s for the spinner to stop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->activityView->isAnimating(); }, 20000));
        EXPECT_EQ(rows(screen), c.expectedRows);
    }
}
