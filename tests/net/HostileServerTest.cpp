// Servers that never stop, crawl, lie about their size, loop, inflate or answer with absurd
// sizes: every read ends within its limit with one console line, and nothing reaches the
// completion.
#include "Services/FetchContent.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ImageLoader.h"
#include "support/ConsoleCapture.h"
#include "support/HostileAnswers.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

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

    static QStringList feedFailure(const QString& error)
    {
        return {QStringLiteral("failure(the feed could not be read: %1)").arg(error),
                QStringLiteral("the feed could not be read: %1").arg(error)};
    }

    HttpTestServer server;
};

std::string joined(const QStringList& lines)
{
    return lines.join(u'\n').toStdString();
}

} // namespace

TEST_F(HostileServerTest, AFeedThatNeverEndsStopsAtTheSizeLimit)
{
    server.route(QStringLiteral("/endless"), HostileAnswers::neverEndingFeed());
    EXPECT_EQ(joined(feedConsole(QStringLiteral("/endless"), 60000)),
              joined(feedFailure(QStringLiteral("the answer is larger than 67108864 bytes"))));
}

TEST_F(HostileServerTest, AFeedSentOneByteASecondStopsAtTheTimeLimit)
{
    HttpClient::transfers().setTimeLimit(3000); // the client that reads feeds
    server.route(QStringLiteral("/slow"), HostileAnswers::oneByteASecond());
    EXPECT_EQ(joined(feedConsole(QStringLiteral("/slow"), 10000)),
              joined(feedFailure(QStringLiteral("no whole answer within 3000 ms"))));
}

TEST_F(HostileServerTest, TwoGigabytesAnnouncedAreRefusedBeforeTheyArrive)
{
    server.route(QStringLiteral("/huge"), HostileAnswers::twoGigabytesThatStopAfterOneMegabyte());
    EXPECT_EQ(joined(feedConsole(QStringLiteral("/huge"), 10000)),
              joined(feedFailure(QStringLiteral("the answer is larger than 67108864 bytes"))));
}

TEST_F(HostileServerTest, AnAnswerThatStopsComingEndsAtTheInactivityTimeout)
{
    HttpClient::transfers().setTimeout(1000);
    HttpTestServer::Response stalled = HostileAnswers::twoGigabytesThatStopAfterOneMegabyte();
    stalled.contentLength = 2 * 1024 * 1024;
    server.route(QStringLiteral("/stalled"), stalled);
    EXPECT_EQ(joined(feedConsole(QStringLiteral("/stalled"), 10000)),
              joined(feedFailure(QStringLiteral("Operation canceled"))));
}

TEST_F(HostileServerTest, ARedirectLoopEndsAfterTenRedirects)
{
    server.redirect(QStringLiteral("/loop"), server.url(QStringLiteral("/loop")).toString());
    EXPECT_EQ(joined(feedConsole(QStringLiteral("/loop"), 10000)),
              joined(feedFailure(QStringLiteral("too many redirects (more than 10)"))));
    EXPECT_EQ(server.requests().size(), 11);
}

TEST_F(HostileServerTest, ACompressionBombIsNotInflatedPastTheLimit)
{
    server.route(QStringLiteral("/bomb"), HostileAnswers::compressionBomb());
    // Qt stops inflating at a ratio no real answer has, and tells nothing more.
    EXPECT_EQ(joined(feedConsole(QStringLiteral("/bomb"), 20000)), joined(feedFailure(QStringLiteral("Decompression failed: "))));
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
    ConsoleCapture console;
    std::optional<QImage> received;
    QObject receiver;
    ImageLoader::shared().load(server.url(QStringLiteral("/huge.png")), &receiver, [&](const QImage& image) { received = image; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, 20000));
    EXPECT_TRUE(received->isNull());
    EXPECT_EQ(joined(console.lines()),
              QStringLiteral("Artwork could not be loaded from %1: not an image").arg(server.url(QStringLiteral("/huge.png")).toString()).toStdString());
}
