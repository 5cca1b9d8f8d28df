#include "platform/net/HttpClient.h"
#include "support/HttpTestServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

HttpClient::Response get(const QUrl& url)
{
    std::optional<HttpClient::Response> received;
    bool onGuiThread = false;
    HttpClient::shared().get(url, [&](const HttpClient::Response& response) {
        onGuiThread = QThread::currentThread() == qApp->thread();
        received = response;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, 10000));
    EXPECT_TRUE(onGuiThread);
    return received.value_or(HttpClient::Response{});
}

HttpClient::DownloadResult download(const QUrl& url, const QString& path)
{
    std::optional<HttpClient::DownloadResult> received;
    HttpClient::shared().download(url, path, [&](const HttpClient::DownloadResult& result) { received = result; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, 10000));
    return received.value_or(HttpClient::DownloadResult{});
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(HttpClient, FollowsUpToTenRedirectsAndNamesTheProgram)
{
    HttpTestServer server;
    HttpTestServer::Response body;
    body.body = "the feed";
    body.contentType = "text/xml; charset=utf-8";
    server.route(QStringLiteral("/hop0"), body);
    for (int i = 1; i <= 11; ++i) {
        server.redirect(QStringLiteral("/hop%1").arg(i), server.url(QStringLiteral("/hop%1").arg(i - 1)).toString(), i % 2 ? 301 : 302);
    }
    const HttpClient::Response ten = get(server.url(QStringLiteral("/hop10")));
    EXPECT_FALSE(ten.failed()) << ten.error.toStdString();
    EXPECT_EQ(ten.body, QByteArray("the feed"));
    EXPECT_EQ(ten.contentType, QByteArray("text/xml; charset=utf-8"));
    EXPECT_EQ(ten.url, server.url(QStringLiteral("/hop0")));
    EXPECT_TRUE(server.requests().value(0).headers.value("user-agent").startsWith("Velloraph/0.1"));

    EXPECT_TRUE(get(server.url(QStringLiteral("/hop11"))).failed());

    // A hop to another host (here: another port) with a relative address after it.
    HttpTestServer other;
    other.redirect(QStringLiteral("/away"), server.url(QStringLiteral("/relative")).toString(), 307);
    server.redirect(QStringLiteral("/relative"), QStringLiteral("hop0"), 308);
    EXPECT_EQ(get(other.url(QStringLiteral("/away"))).body, QByteArray("the feed"));

    // A web answer cannot send the client to a local file.
    QTemporaryDir dir;
    QFile secret(dir.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("private");
    secret.close();
    server.redirect(QStringLiteral("/to-file"), QUrl::fromLocalFile(secret.fileName()).toString());
    const HttpClient::Response refused = get(server.url(QStringLiteral("/to-file")));
    EXPECT_TRUE(refused.failed());
    EXPECT_FALSE(refused.body.contains("private"));
}

TEST(HttpClient, AnErrorStatusIsAnAnswerButNoConnectionOrATimeoutIsAFailure)
{
    HttpTestServer server;
    const HttpClient::Response missing = get(server.url(QStringLiteral("/nothing")));
    EXPECT_FALSE(missing.failed());
    EXPECT_EQ(missing.status, 404);

    EXPECT_TRUE(get(HttpTestServer::refusedUrl(QStringLiteral("/x"))).failed());

    HttpTestServer::Response slow;
    slow.body = "late";
    slow.delayMs = 2000;
    server.route(QStringLiteral("/slow"), slow);
    HttpClient::shared().setTimeout(300);
    const HttpClient::Response timedOut = get(server.url(QStringLiteral("/slow")));
    HttpClient::shared().setTimeout(30000);
    EXPECT_TRUE(timedOut.failed());

    HttpTestServer::Response cut;
    cut.body = QByteArray(100000, 'x');
    cut.truncateAfter = 1000;
    server.route(QStringLiteral("/cut"), cut);
    EXPECT_TRUE(get(server.url(QStringLiteral("/cut"))).failed());
}

TEST(HttpClient, RequestsFromOtherThreadsCompleteOnTheGuiThread)
{
    HttpTestServer server;
    HttpTestServer::Response body;
    body.body = "x";
    server.route(QStringLiteral("/x"), body);
    bool onGuiThread = false;
    bool done = false;
    QThreadPool::globalInstance()->start([&] {
        HttpClient::shared().get(server.url(QStringLiteral("/x")), [&](const HttpClient::Response&) {
            onGuiThread = QThread::currentThread() == qApp->thread();
            done = true;
        });
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    EXPECT_TRUE(onGuiThread);
}

TEST(HttpClient, DownloadsReplaceTheFileOnlyWhenTheWholeBodyArrived)
{
    HttpTestServer server;
    HttpTestServer::Response audio;
    audio.body = QByteArray(300000, 'a');
    audio.chunkDelayMs = 1;
    server.route(QStringLiteral("/audio.mp3"), audio);
    HttpTestServer::Response cut = audio;
    cut.body = QByteArray(300000, 'b');
    cut.truncateAfter = 70000;
    server.route(QStringLiteral("/cut.mp3"), cut);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("downloaded/episode.mp3"));
    EXPECT_TRUE(download(server.url(QStringLiteral("/audio.mp3")), path).succeeded());
    EXPECT_EQ(contents(path), audio.body);

    EXPECT_FALSE(download(server.url(QStringLiteral("/cut.mp3")), path).succeeded());
    EXPECT_FALSE(download(server.url(QStringLiteral("/missing.mp3")), path).succeeded());
    server.route(QStringLiteral("/empty.mp3"), HttpTestServer::Response{});
    EXPECT_FALSE(download(server.url(QStringLiteral("/empty.mp3")), path).succeeded());
    EXPECT_FALSE(download(HttpTestServer::refusedUrl(QStringLiteral("/a.mp3")), path).succeeded());
    EXPECT_EQ(download(QUrl::fromLocalFile(path), path).error.toStdString(),
              "refused a \"file\" address (only http and https are requested)");
    EXPECT_EQ(contents(path), audio.body);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("downloaded"))).entryList(QDir::Files | QDir::Hidden).size(), 1);

    const QString fresh = dir.filePath(QStringLiteral("never.mp3"));
    EXPECT_FALSE(download(server.url(QStringLiteral("/missing.mp3")), fresh).succeeded());
    EXPECT_FALSE(QFile::exists(fresh));
}

// A slow host and a slow but steady line are not a crawl: the low-speed rule counts from the
// answer's headers on, window by window, and lets them finish.
TEST(HttpClient, TheLowSpeedRuleLetsASlowHostAndASteadyLineFinish)
{
    HttpClient::shared().setLowSpeedLimit(16 * 1024, 1000);
    HttpTestServer server;
    HttpTestServer::Response audio;
    audio.body = QByteArray(256 * 1024, 'a');
    audio.delayMs = 1500;     // headers after one and a half windows
    audio.chunkDelayMs = 150; // 16 KiB chunks: about 100 KiB a second
    server.route(QStringLiteral("/audio.mp3"), audio);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("episode.mp3"));
    EXPECT_EQ(download(server.url(QStringLiteral("/audio.mp3")), path).error.toStdString(), "");
    EXPECT_EQ(contents(path), audio.body);
}

TEST(HttpClient, DownloadThatNoLongerFitsOnTheDiskFailsAndKeepsTheOldFile)
{
    HttpTestServer server;
    HttpTestServer::Response audio;
    audio.body = QByteArray(300000, 'a');
    server.route(QStringLiteral("/audio.mp3"), audio);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("episode.mp3"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old episode");
    old.close();

    // No file of this process may grow past 64 KiB for a while: writes beyond fail as on a
    // full disk (EFBIG in place of ENOSPC, by the same path).
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const HttpClient::DownloadResult result = download(server.url(QStringLiteral("/audio.mp3")), path);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result.error.toStdString(), QStringLiteral("cannot write %1: File too large").arg(path).toStdString());
    EXPECT_EQ(contents(path), QByteArray("old episode"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("episode.mp3")});
}
