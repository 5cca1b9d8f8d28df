/*
 * Tests FetchContent's directory search and feed fetching against local HttpTestServer instances.
 * Directory queries reach the server through an environment variable set by LocalDirectory. The
 * tests check the encoded query, that decoded results arrive on the GUI thread, and that failures
 * print lines without ever calling the completion. Feed tests check that only RSS reaches the
 * completion, exactly once. They also cover malformed or oddly encoded feeds still being read and
 * compressed feeds being read whole or refused with a cause.
 */
#include "Services/FetchContent.h"
#include "support/ConsoleCapture.h"
#include "support/HttpTestServer.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Points the directory at the local server for the test's lifetime.
struct LocalDirectory {
    HttpTestServer server;
    // The member server is built before this body runs, so its URL is valid here. The destructor
    // unsets the variable, so later tests don't reach a dead server.
    LocalDirectory() { qputenv("VELLORAPH_DIRECTORY_URL", server.url(QStringLiteral("/")).toString().toUtf8()); }
    ~LocalDirectory() { qunsetenv("VELLORAPH_DIRECTORY_URL"); }
};

bool waitForLine(const ConsoleCapture& console, const QString& prefix)
{
    // Polls the captured lines for up to 5 s until one starts with the prefix.
    return QTest::qWaitFor([&] {
        return std::any_of(console.lines().cbegin(), console.lines().cend(), [&](const QString& line) { return line.startsWith(prefix); });
    }, 5000);
}

} // namespace

TEST(FetchContent, EncodesDirectoryQueriesInKeyOrder)
{
    LocalDirectory directory;
    FetchContent& fetch = FetchContent::shared();
    // Empty completions: only the requests sent are checked.
    fetch.searchPodcasts(QStringLiteral("rock & roll"), {});
    fetch.searchPodcasts(QString::fromUtf8("caf\u00e9 1+1=2 a/b?c #x"), {});
    fetch.fetchTopPodcasts(QStringLiteral("26"), std::nullopt, QString(), {});
    fetch.fetchTopPodcasts(QStringLiteral("1301"), QStringLiteral("50"), QStringLiteral("de"), {});
    // The four requests may arrive in any order, so their targets are sorted before comparing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return directory.server.requests().size() == 4; }, 5000));

    QByteArrayList targets;
    for (const HttpTestServer::Request& request : directory.server.requests()) {
        targets.append(request.target);
    }
    std::sort(targets.begin(), targets.end());
    // Keys come in alphabetical order. A missing limit becomes 200 and an empty country stays as
    // "country=". Space, &, +, = and # are percent-encoded and é is sent as UTF-8 %C3%A9, while /
    // and ? are left as they are.
    EXPECT_EQ(targets, (QByteArrayList{
                           "/search?country=&genreId=26&limit=200&term=podcast",
                           "/search?country=de&genreId=1301&limit=50&term=podcast",
                           "/search?media=podcast&term=caf%C3%A9%201%2B1%3D2%20a/b?c%20%23x",
                           "/search?media=podcast&term=rock%20%26%20roll",
                       }));
}

TEST(FetchContent, DeliversDecodedResultsOnTheGuiThread)
{
    LocalDirectory directory;
    directory.server.route(QStringLiteral("/search"),
                           HttpTestServer::fixture(QStringLiteral("directory-answer-extra-keys.json"), "text/javascript"));
    QList<PodcastPtr> received;
    int calls = 0;
    FetchContent::shared().searchPodcasts(QStringLiteral("show"), [&](const QList<PodcastPtr>& podcasts) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        received = podcasts;
        ++calls;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 5000));
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0]->trackName, QStringLiteral("First Show"));
    EXPECT_EQ(received[0]->trackCount, 120);
    EXPECT_EQ(received[1]->feedUrl, QStringLiteral("https://example.com/2.xml"));
    // Keys the decoder doesn't know are ignored, and a missing artist name reads as nullopt.
    EXPECT_FALSE(received[1]->artistName);

    HttpTestServer::Response empty;
    empty.body = R"({"resultCount": 0, "results": []})";
    directory.server.route(QStringLiteral("/search"), empty);
    FetchContent::shared().fetchTopPodcasts(QStringLiteral("26"), std::nullopt, QStringLiteral("us"), [&](const QList<PodcastPtr>& podcasts) {
        received = podcasts;
        ++calls;
    });
    // An answer with no results still calls the completion, with an empty list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 2; }, 5000));
    EXPECT_TRUE(received.isEmpty());
}

TEST(FetchContent, FailedDirectoryAnswersPrintALineAndNeverComplete)
{
    LocalDirectory directory;
    HttpTestServer::Response errorPage = HttpTestServer::fixture(QStringLiteral("directory-error-page.html"), "text/html");
    errorPage.status = 502;
    // A 502 with an HTML body ends in a decode failure line.
    directory.server.route(QStringLiteral("/search"), errorPage);
    bool called = false;
    ConsoleCapture console;

    FetchContent::shared().searchPodcasts(QStringLiteral("x"), [&](const QList<PodcastPtr>&) { called = true; });
    ASSERT_TRUE(waitForLine(console, QStringLiteral("Failed to decode: ")));

    HttpTestServer::Response wrongType;
    // A wrong value type for one field fails the whole answer.
    wrongType.body = R"({"resultCount": 1, "results": [{"trackCount": "many"}]})";
    directory.server.route(QStringLiteral("/search"), wrongType);
    console.clear();
    FetchContent::shared().searchPodcasts(QStringLiteral("x"), [&](const QList<PodcastPtr>&) { called = true; });
    ASSERT_TRUE(waitForLine(console, QStringLiteral("Failed to decode: ")));

    // Pointed at an address that refuses, without restoring; the LocalDirectory destructor unsets
    // the variable at the end.
    qputenv("VELLORAPH_DIRECTORY_URL", HttpTestServer::refusedUrl(QStringLiteral("/")).toString().toUtf8());
    FetchContent::shared().searchPodcasts(QStringLiteral("x"), [&](const QList<PodcastPtr>&) { called = true; });
    ASSERT_TRUE(waitForLine(console, QStringLiteral("iTunes search failed ")));
    EXPECT_FALSE(called);
    // Two lines since the clear: the second decode failure and the search failure.
    EXPECT_EQ(console.lines().size(), 2);
}

TEST(FetchContent, OnlyRssFeedsReachTheCompletionOnceOnTheGuiThread)
{
    HttpTestServer server;
    server.route(QStringLiteral("/rss"), HttpTestServer::fixture(QStringLiteral("feed-items-missing-values.xml"), "application/rss+xml"));
    server.route(QStringLiteral("/atom"), HttpTestServer::fixture(QStringLiteral("feed-atom.xml"), "application/atom+xml"));
    server.route(QStringLiteral("/json"), HttpTestServer::fixture(QStringLiteral("feed-json.json"), "application/feed+json"));
    server.route(QStringLiteral("/html"), HttpTestServer::fixture(QStringLiteral("not-a-feed.html"), "text/html"));
    ConsoleCapture console;
    int calls = 0;
    QList<RSSFeed> feeds;
    auto record = [&](const QList<RSSFeed>& received) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        feeds = received;
        ++calls;
    };

    FetchContent::shared().fetchFeed(server.url(QStringLiteral("/rss")).toString(), record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 5000));
    ASSERT_EQ(feeds.size(), 1);
    EXPECT_EQ(feeds[0].title, QStringLiteral("Gaps"));

    // parseFeed takes a QUrl where fetchFeed takes a string; both lead to the same completion.
    FetchContent::shared().parseFeed(server.url(QStringLiteral("/atom")), record);
    FetchContent::shared().fetchFeed(server.url(QStringLiteral("/json")).toString(), record);
    FetchContent::shared().fetchFeed(server.url(QStringLiteral("/html")).toString(), record);
    FetchContent::shared().fetchFeed(HttpTestServer::refusedUrl(QStringLiteral("/feed")).toString(), record);
    ASSERT_TRUE(waitForLine(console, QStringLiteral("success(atom")));
    ASSERT_TRUE(waitForLine(console, QStringLiteral("success(JSON")));
    // The RSS result, two dropped formats, two failures each followed by the parser's error.
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.lines().size() == 1 + 2 + 2 * 2; }, 5000));
    EXPECT_EQ(console.lines().filter(QStringLiteral("failure(")).size(), 2);

    // Addresses that are empty or no URL are refused before any request, so they print nothing.
    // A slow answer asked for after them is waited for: had either been read, its failure
    // lines would be in by then.
    HttpTestServer::Response slow = HttpTestServer::fixture(QStringLiteral("not-a-feed.html"), "text/html");
    slow.delayMs = 300;
    server.route(QStringLiteral("/slow"), slow);
    console.clear();
    // The empty address and the invalid one are refused before any request and print nothing.
    FetchContent::shared().fetchFeed(QString(), record);
    FetchContent::shared().fetchFeed(QStringLiteral("http://exa mple.com/feed"), record);
    FetchContent::shared().fetchFeed(server.url(QStringLiteral("/slow")).toString(), record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.lines().size() >= 2; }, 5000));
    const QString slowFailure = QStringLiteral("the feed %1 could not be read: not an RSS, Atom or JSON feed (root element <html>)")
                                    .arg(server.url(QStringLiteral("/slow")).toString());
    // Only the slow failure's two lines appear, so neither refused address was read; calls stays 1
    // from the RSS feed.
    EXPECT_EQ(console.lines().join(u'\n').toStdString(), QStringLiteral("failure(%1)\n%1").arg(slowFailure).toStdString());
    EXPECT_EQ(calls, 1);
}

TEST(FetchContent, MalformedFeedsServedOverHttpStillArriveReadable)
{
    HttpTestServer server;
    const struct {
        const char* fixture;
        QByteArray contentType;
        const char* title;
    } cases[] = {
        {"feed-html-entities.xml", "application/rss+xml", "Caf\u00e9\u00a0Talk & Friends"},
        {"feed-whitespace-before-declaration.xml", "text/xml", "Leading Junk"},
        {"feed-unclosed-cdata.xml", "text/xml", "Cut Off"},
        {"feed-truncated-mid-item.xml", "text/xml", "Broken Host"},
        {"feed-itunes-namespace-case.xml", "text/xml", "Odd Prefix"},
        {"feed-encoding-windows-1252.xml", "text/xml; charset=utf-8", "Price \u20ac5 \u2013 \u201cquoted\u201d"},
        {"feed-encoding-gb2312.xml", "text/xml", "\u4e2d\u6587\u64ad\u5ba2"},
        {"feed-encoding-utf-16.xml", "text/xml", "\u00dcn\u00efc\u00f6d\u00e9 \u64ad\u5ba2"},
    };
    for (const auto& c : cases) {
        const QString path = u'/' + QString::fromUtf8(c.fixture);
        server.route(path, HttpTestServer::fixture(QString::fromUtf8(c.fixture), c.contentType));
        std::optional<QString> title;
        bool called = false;
        FetchContent::shared().fetchFeed(server.url(path).toString(), [&](const QList<RSSFeed>& feeds) {
            // value(0) yields a default feed on an empty list, so an empty result gives an empty
            // title instead of a crash.
            title = feeds.value(0).title;
            called = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return called; }, 5000)) << c.fixture;
        EXPECT_EQ(title, QString::fromUtf8(c.title)) << c.fixture;
    }
}

// A feed sent compressed is read whole, also when it comes in two gzip members one after the
// other; cut short, it is refused with its cause, not read as far as it came.
TEST(FetchContent, ACompressedFeedIsReadWholeOrRefusedNeverInPart)
{
    QByteArray feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Three Hundred</title>\n";
    for (int i = 1; i <= 300; ++i) {
        const QByteArray n = QByteArray::number(i);
        // 300 items, each with an enclosure and notes, so the feed is large enough for a partial
        // read to be noticed.
        feed += "<item><title>Episode " + n + "</title><enclosure url=\"https://example.com/" + n +
            ".mp3\" type=\"audio/mpeg\"/><description>The notes of episode " + n + ".</description></item>\n";
    }
    feed += "</channel></rss>\n";
    HttpTestServer server;
    HttpTestServer::Response whole;
    whole.body = feed;
    whole.contentType = "application/rss+xml";
    whole = HttpTestServer::compressed(whole, "gzip");
    HttpTestServer::Response cut = whole;
    // Cut at half the compressed bytes, so the transfer stops early.
    cut.truncateAfter = cut.body.size() / 2;
    HttpTestServer::Response firstHalf;
    firstHalf.body = feed.left(feed.size() / 2);
    firstHalf.contentType = "application/rss+xml";
    HttpTestServer::Response twoMembers = HttpTestServer::compressed(firstHalf, "gzip");
    HttpTestServer::Response secondHalf;
    secondHalf.body = feed.mid(feed.size() / 2);
    // Two complete gzip members, one after the other, which together hold the whole feed.
    twoMembers.body += HttpTestServer::compressed(secondHalf, "gzip").body;
    server.route(QStringLiteral("/whole"), whole);
    server.route(QStringLiteral("/two-members"), twoMembers);
    server.route(QStringLiteral("/cut"), cut);

    ConsoleCapture console;
    std::optional<qsizetype> items;
    for (const QString& path : {QStringLiteral("/whole"), QStringLiteral("/two-members")}) {
        items.reset();
        FetchContent::shared().parseFeed(server.url(path), [&](const QList<RSSFeed>& feeds) {
            items = feeds.value(0).items.value_or(QList<RSSFeedItem>()).size();
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return items.has_value(); }, 5000)) << path.toStdString();
        // Both the single member and the two members must yield all 300 items.
        EXPECT_EQ(*items, 300) << path.toStdString();
    }

    items.reset();
    console.clear();
    FetchContent::shared().parseFeed(server.url(QStringLiteral("/cut")), [&](const QList<RSSFeed>& feeds) {
        items = feeds.value(0).items.value_or(QList<RSSFeedItem>()).size();
    });
    // Waits for either a completion or the two failure lines, so the check below can tell a
    // partial read from a refusal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return items.has_value() || console.lines().size() >= 2; }, 5000));
    // The failure names the cause: the bytes that arrived against the Content-Length the server
    // announced.
    EXPECT_EQ(console.lines().join(u'\n').toStdString(),
              QStringLiteral("failure(the feed %1 could not be read: %2)\nthe feed %1 could not be read: %2")
                  .arg(server.url(QStringLiteral("/cut")).toString(),
                       QStringLiteral("the answer ended after %1 of the %2 bytes its Content-Length announced")
                           .arg(cut.truncateAfter)
                           .arg(cut.body.size()))
                  .toStdString());
    // The cut feed never reaches the completion.
    EXPECT_FALSE(items.has_value());
}
