// Servers that never stop, crawl, lie about their size, loop, inflate or answer with absurd
// sizes: every read and every download ends within its limit with its console lines, nothing
// reaches the completion, and no download leaves a file.
#include "Services/DownloadService.h"
#include "Services/FetchContent.h"
#include "platform/foundation/AppPaths.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ImageLoader.h"
#include "platform/net/TransferQueue.h"
#include "support/AudioFixtures.h"
#include "support/ConsoleCapture.h"
#include "support/HostileAnswers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

namespace {

class HostileServerTest : public testing::Test {
protected:

    // Reads the feed at the path and waits for the parse's two console lines.
    QStringList feedConsole(const QString& path, int withinMs)
    {
        ConsoleCapture console;
        bool completed = false;
        QElapsedTimer elapsed;
        elapsed.start();
        FetchContent::shared().parseFeed(server.url(path), [&](const QList<RSSFeed>&) { completed = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return console.lines().size() >= 2; }, withinMs)) << path.toStdString();
        EXPECT_LT(elapsed.elapsed(), withinMs);
        EXPECT_FALSE(completed);
        return console.lines();
    }

    // Loads the artwork at the path, which gives no picture, and returns the console lines.
    QStringList artworkConsole(const QString& path)
    {
        ConsoleCapture console;
        std::optional<QImage> received;
        QObject receiver;
        ImageLoader::shared().load(server.url(path), &receiver, [&](const QImage& image) { received = image; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, 20000)) << path.toStdString();
        EXPECT_TRUE(received && received->isNull());
        return console.lines();
    }

    // The two lines of a feed read that fails: the parse result, then its error.
    QStringList feedFailure(const QString& path, const QString& error) const
    {
        const QString line = QStringLiteral("the feed %1 could not be read: %2").arg(server.url(path).toString(), error);
        return {QStringLiteral("failure(%1)").arg(line), line};
    }

    HttpTestServer server;
};

std::string joined(const QStringList& lines)
{
    return lines.join(u'\n').toStdString();
}

Episode episode(const QString& title, const QUrl& stream)
{
    return Episode(title, 0.0, QString(), QString(), std::nullopt, stream.toString(), std::nullopt);
}

// Everything in the downloads folder, temporary files included.
QStringList downloadedFiles()
{
    return QDir(AppPaths::documentsDir() + QStringLiteral("/downloaded")).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

TEST_F(HostileServerTest, AFeedThatNeverEndsStopsAtTheSizeLimit)
{
    server.route(QStringLiteral("/endless"), HostileAnswers::neverEndingFeed());
    EXPECT_EQ(joined(feedConsole(QStringLiteral("/endless"), 60000)),
              joined(feedFailure(QStringLiteral("/endless"), QStringLiteral("the answer is larger than 67108864 bytes"))));
}

TEST_F(HostileServerTest, AFeedSentOneByteASecondStopsAtTheTimeLimit)
{
    HttpClient::transfers().setTimeLimit(3000); // the client that reads feeds
    server.route(QStringLiteral("/slow"), HostileAnswers::oneByteASecond());
    EXPECT_EQ(joined(feedConsole(QStringLiteral("/slow"), 10000)),
              joined(feedFailure(QStringLiteral("/slow"), QStringLiteral("no whole answer within 3000 ms"))));
}

TEST_F(HostileServerTest, TwoGigabytesAnnouncedAreRefusedBeforeTheyArrive)
{
    server.route(QStringLiteral("/huge"), HostileAnswers::twoGigabytesThatStopAfterOneMegabyte());
    EXPECT_EQ(joined(feedConsole(QStringLiteral("/huge"), 10000)),
              joined(feedFailure(QStringLiteral("/huge"), QStringLiteral("the answer is larger than 67108864 bytes"))));
}

TEST_F(HostileServerTest, AnAnswerThatStopsComingEndsAtTheInactivityTimeout)
{
    HttpClient::transfers().setTimeout(1000);
    HttpTestServer::Response stalled = HostileAnswers::twoGigabytesThatStopAfterOneMegabyte();
    stalled.contentLength = 2 * 1024 * 1024;
    server.route(QStringLiteral("/stalled"), stalled);
    EXPECT_EQ(joined(feedConsole(QStringLiteral("/stalled"), 10000)),
              joined(feedFailure(QStringLiteral("/stalled"), QStringLiteral("Operation canceled"))));
}

TEST_F(HostileServerTest, ARedirectLoopEndsAfterTenRedirects)
{
    server.redirect(QStringLiteral("/loop"), server.url(QStringLiteral("/loop")).toString());
    EXPECT_EQ(joined(feedConsole(QStringLiteral("/loop"), 10000)),
              joined(feedFailure(QStringLiteral("/loop"), QStringLiteral("too many redirects (more than 10)"))));
    EXPECT_EQ(server.requests().size(), 11);
}

// Inflation stops at a ratio no real answer has, long before the size limit, and the answer ends
// with its cause, and without a complaint of Qt's.
TEST_F(HostileServerTest, ACompressionBombEndsAtOnceWithItsCauseNamedOnce)
{
    const HttpTestServer::Response bomb = HostileAnswers::compressionBomb();
    server.route(QStringLiteral("/bomb"), bomb);
    server.route(QStringLiteral("/endless-bomb"), HostileAnswers::thatNeverEnds(bomb));
    static std::mutex mutex;
    static QStringList qtWarnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        std::lock_guard lock(mutex);
        qtWarnings.append(message);
    });
    for (const QString& path : {QStringLiteral("/bomb"), QStringLiteral("/endless-bomb")}) {
        EXPECT_EQ(joined(feedConsole(path, 20000)),
                  joined(feedFailure(path, QStringLiteral("the answer compressed as \"gzip\" inflates out of all proportion"))));
    }
    qInstallMessageHandler(previous);
    std::lock_guard lock(mutex);
    EXPECT_EQ(joined(qtWarnings), "");
}

TEST_F(HostileServerTest, AFiftyMegabyteDirectoryAnswerIsRefused)
{
    server.route(QStringLiteral("/search"), HostileAnswers::fiftyMegabyteDirectoryAnswer());
    qputenv("VELLORAPH_DIRECTORY_URL", server.url(QString()).toString().toUtf8());
    ConsoleCapture console;
    bool completed = false;
    FetchContent::shared().searchPodcasts(QStringLiteral("big"), [&](const QList<PodcastPtr>&) { completed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console.lines().isEmpty(); }, 20000));
    qunsetenv("VELLORAPH_DIRECTORY_URL");
    EXPECT_EQ(joined(console.lines()), "iTunes search failed the answer is larger than 8388608 bytes");
    EXPECT_FALSE(completed);
}

TEST_F(HostileServerTest, ATwentyThousandPixelSquareImageIsNotDecoded)
{
    server.route(QStringLiteral("/huge.png"), HostileAnswers::hugeImage());
    EXPECT_EQ(joined(artworkConsole(QStringLiteral("/huge.png"))),
              QStringLiteral("Artwork could not be loaded from %1: not an image").arg(server.url(QStringLiteral("/huge.png")).toString()).toStdString());
}

TEST_F(HostileServerTest, ArtworkThatNeverEndsStopsAtTheArtworkLimit)
{
    server.route(QStringLiteral("/endless.png"), HostileAnswers::endlessArtwork());
    EXPECT_EQ(joined(artworkConsole(QStringLiteral("/endless.png"))),
              QStringLiteral("Artwork could not be loaded from %1: the answer is larger than 8388608 bytes")
                  .arg(server.url(QStringLiteral("/endless.png")).toString())
                  .toStdString());
}

TEST_F(HostileServerTest, ATimelineFeedReadThatNeverEndsGivesItsSlotToTheNextFeed)
{
    server.route(QStringLiteral("/endless"), HostileAnswers::neverEndingFeed());
    server.route(QStringLiteral("/feed.xml"), HttpTestServer::fixture(QStringLiteral("feed-items-missing-values.xml"), "application/rss+xml"));
    TransferQueue reads(1, 1); // the endless feed holds the one slot until its read ends
    ConsoleCapture console;
    std::atomic<bool> endlessCompleted = false;
    std::atomic<int> episodes = -1;
    FetchContent::shared().readFeedEpisodes(server.url(QStringLiteral("/endless")), reads,
                                            [&](const QList<EpisodePtr>&) { endlessCompleted = true; });
    FetchContent::shared().readFeedEpisodes(server.url(QStringLiteral("/feed.xml")), reads,
                                            [&](const QList<EpisodePtr>& read) { episodes = int(read.size()); });
    // The next feed is parsed beside the endless one, whose slot is free once its bytes are in:
    // its line may come between the endless feed's two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return episodes >= 0 && console.lines().size() >= 3; }, 60000));
    EXPECT_EQ(episodes, 3);
    EXPECT_FALSE(endlessCompleted);
    QStringList lines = console.lines();
    EXPECT_TRUE(lines.removeOne(QStringLiteral("success(RSS feed \"Gaps\", 3 items)"))) << joined(lines);
    EXPECT_EQ(joined(lines), joined(feedFailure(QStringLiteral("/endless"), QStringLiteral("the answer is larger than 67108864 bytes"))));
}

TEST_F(HostileServerTest, HostileDownloadsEndWithinTheirLimitsAndLeaveNoFile)
{
    HttpTestServer::Response stalled = HostileAnswers::twoGigabytesThatStopAfterOneMegabyte();
    stalled.contentLength = 2 * 1024 * 1024;
    server.route(QStringLiteral("/huge.mp3"), HostileAnswers::twoGigabytesThatStopAfterOneMegabyte());
    server.route(QStringLiteral("/stalled.mp3"), stalled);
    server.route(QStringLiteral("/crawling.mp3"), HostileAnswers::crawlingAudio());
    server.route(QStringLiteral("/endless.mp3"), HostileAnswers::endlessAudio());
    server.redirect(QStringLiteral("/loop.mp3"), server.url(QStringLiteral("/loop.mp3")).toString());
    server.route(QStringLiteral("/bomb.mp3"), HostileAnswers::compressionBomb());
    HttpClient& client = HttpClient::transfers(); // the client that downloads
    constexpr qint64 defaultLimit = HttpClient::defaultDownloadLimitBytes;
    const struct {
        QString path;
        int timeoutMs;        // without any data
        int lowSpeedWindowMs; // for 1000 bytes
        qint64 downloadLimit;
        QString error;
        int withinMs;
    } cases[] = {
        // 2 GB is a size a long video episode may have: the stall ends it, not the size.
        {QStringLiteral("/huge.mp3"), 1000, 60000, defaultLimit, QStringLiteral("Operation canceled"), 10000},
        {QStringLiteral("/stalled.mp3"), 1000, 60000, defaultLimit, QStringLiteral("Operation canceled"), 10000},
        {QStringLiteral("/crawling.mp3"), 30000, 2000, defaultLimit, QStringLiteral("fewer than 1000 bytes arrived within 2000 ms"), 10000},
        {QStringLiteral("/endless.mp3"), 30000, 60000, 4 * 1024 * 1024, QStringLiteral("the answer is larger than 4194304 bytes"), 20000},
        {QStringLiteral("/loop.mp3"), 30000, 60000, defaultLimit, QStringLiteral("too many redirects (more than 10)"), 10000},
        // Sent compressed although not asked to: it would fill the disk long before the size limit.
        {QStringLiteral("/bomb.mp3"), 30000, 60000, defaultLimit, QStringLiteral("the answer compressed as \"gzip\" inflates out of all proportion"), 20000},
    };
    for (const auto& c : cases) {
        client.setTimeout(c.timeoutMs);
        client.setLowSpeedLimit(1000, c.lowSpeedWindowMs);
        client.setDownloadLimit(c.downloadLimit);
        ConsoleCapture console;
        std::optional<bool> written;
        QElapsedTimer elapsed;
        elapsed.start();
        ASSERT_TRUE(DownloadService::shared().download(episode(QStringLiteral("Hostile"), server.url(c.path)),
                                                       [&](bool ok) { written = ok; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, c.withinMs)) << c.path.toStdString();
        EXPECT_LT(elapsed.elapsed(), c.withinMs) << c.path.toStdString();
        EXPECT_FALSE(*written) << c.path.toStdString();
        EXPECT_EQ(joined(console.lines()),
                  joined({QStringLiteral("err"),
                          QStringLiteral("download of %1 failed: %2").arg(server.url(c.path).toDisplayString(), c.error)}));
        EXPECT_EQ(downloadedFiles(), QStringList()) << c.path.toStdString();
    }
}

TEST_F(HostileServerTest, CrawlingDownloadsGiveTheirHostsSlotsToTheNextEpisode)
{
    HttpClient::transfers().setLowSpeedLimit(1000, 2000);
    server.route(QStringLiteral("/crawling.mp3"), HostileAnswers::crawlingAudio());
    HttpTestServer::Response audio;
    audio.body = AudioFixtures::encoded("mp3");
    server.route(QStringLiteral("/episode.mp3"), audio);
    // Two downloads from one host take both of its slots; the third waits for one of them.
    QList<std::pair<QString, bool>> ends;
    for (const QString& title : {QStringLiteral("Crawling One"), QStringLiteral("Crawling Two")}) {
        ASSERT_TRUE(DownloadService::shared().download(episode(title, server.url(QStringLiteral("/crawling.mp3"))),
                                                       [&ends, title](bool ok) { ends.append({title, ok}); }));
    }
    ASSERT_TRUE(DownloadService::shared().download(episode(QStringLiteral("Whole"), server.url(QStringLiteral("/episode.mp3"))),
                                                   [&ends](bool ok) { ends.append({QStringLiteral("Whole"), ok}); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends.size() == 3; }, 20000));
    // The whole episode waits for the first crawler to be let go (the second may end before
    // or after it).
    EXPECT_NE(ends.first().first, QStringLiteral("Whole"));
    EXPECT_TRUE(ends.contains(std::pair(QStringLiteral("Whole"), true)));
    EXPECT_EQ(downloadedFiles(), QStringList{QStringLiteral("Whole.mp3")});
}
