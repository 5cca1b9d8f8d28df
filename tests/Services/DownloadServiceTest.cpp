#include "Services/DownloadPaths.h"
#include "Services/DownloadService.h"
#include "platform/foundation/AppPaths.h"
#include "support/ConsoleCapture.h"
#include "support/HttpTestServer.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

EpisodePtr episode(const QString& title, const QUrl& stream)
{
    return std::make_shared<Episode>(title, 0.0, QString(), QString(), std::nullopt, stream.toString(), std::nullopt);
}

QString copyPath(const QString& title)
{
    return AppPaths::documentsDir() + u'/' + *DownloadPaths::relativePath(title);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every byte value, in a body long enough to arrive in several pieces.
QByteArray audioBytes()
{
    QByteArray bytes(300000, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bytes[i] = char(i * 7 + i / 256);
    }
    return bytes;
}

// Downloads and waits for the end; nullopt when nothing was started.
std::optional<bool> download(const EpisodePtr& e)
{
    std::optional<bool> written;
    if (!DownloadService::shared().download(*e, [&](bool ok) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            written = ok;
        })) {
        return std::nullopt;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, 10000));
    return written;
}

} // namespace

TEST(DownloadService, WritesOnlyAWholeNonEmpty2xxBodyAndOtherwisePrintsErr)
{
    HttpTestServer server;
    HttpTestServer::Response audio;
    audio.body = audioBytes();
    audio.chunkDelayMs = 1;
    server.route(QStringLiteral("/audio.mp3"), audio);
    ConsoleCapture console;

    ASSERT_EQ(download(episode(QStringLiteral("Whole Episode"), server.url(QStringLiteral("/audio.mp3")))), true);
    EXPECT_EQ(contents(copyPath(QStringLiteral("Whole Episode"))), audio.body);
    EXPECT_EQ(console.count(QStringLiteral("err")), 0);

    HttpTestServer::Response notFound;
    notFound.status = 404;
    notFound.body = "<html>Not Found</html>";
    server.route(QStringLiteral("/404.mp3"), notFound);
    HttpTestServer::Response serverError = notFound;
    serverError.status = 500;
    server.route(QStringLiteral("/500.mp3"), serverError);
    HttpTestServer::Response truncated = audio;
    truncated.truncateAfter = 70000;
    server.route(QStringLiteral("/cut.mp3"), truncated);
    server.route(QStringLiteral("/empty.mp3"), HttpTestServer::Response{});
    const QUrl failing[] = {server.url(QStringLiteral("/404.mp3")), server.url(QStringLiteral("/500.mp3")),
                            server.url(QStringLiteral("/cut.mp3")), server.url(QStringLiteral("/empty.mp3")),
                            HttpTestServer::refusedUrl(QStringLiteral("/audio.mp3"))};
    for (const QUrl& url : failing) {
        console.clear();
        EXPECT_EQ(download(episode(QStringLiteral("Never Here"), url)), false) << url.toString().toStdString();
        EXPECT_FALSE(QFile::exists(copyPath(QStringLiteral("Never Here")))) << url.toString().toStdString();
        EXPECT_EQ(console.count(QStringLiteral("err")), 1) << url.toString().toStdString();

        EXPECT_EQ(download(episode(QStringLiteral("Whole Episode"), url)), false);
        EXPECT_EQ(contents(copyPath(QStringLiteral("Whole Episode"))), audio.body) << url.toString().toStdString();
    }
    // No partial file is left behind either.
    EXPECT_TRUE(QDir(AppPaths::documentsDir() + QStringLiteral("/downloaded"))
                    .entryList({QStringLiteral("Never*"), QStringLiteral("*.mp3.*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

TEST(DownloadService, ARequestForACopyBeingDownloadedJoinsIt)
{
    HttpTestServer server;
    HttpTestServer::Response audio;
    audio.body = "ID3 audio";
    audio.delayMs = 200;
    server.route(QStringLiteral("/one.mp3"), audio);
    server.route(QStringLiteral("/other.mp3"), audio);
    const EpisodePtr first = episode(QStringLiteral("Same Title"), server.url(QStringLiteral("/one.mp3")));
    const EpisodePtr second = episode(QStringLiteral("Same Title"), server.url(QStringLiteral("/other.mp3")));

    QList<bool> ends;
    EXPECT_TRUE(DownloadService::shared().download(*first, [&](bool ok) { ends.append(ok); }));
    EXPECT_TRUE(DownloadService::shared().download(*second, [&](bool ok) { ends.append(ok); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends.size() == 2; }, 10000));
    EXPECT_EQ(ends, (QList<bool>{true, true}));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(contents(copyPath(QStringLiteral("Same Title"))), QByteArray("ID3 audio"));
}

TEST(DownloadService, RunsAtMostTwoDownloadsPerHostAndFourInAll)
{
    // Two host names for the one local server; it counts, as each request arrives, the
    // downloads of that host whose end the test has not heard of yet.
    HttpTestServer server;
    std::atomic<int> arrived[2] = {0, 0};
    std::atomic<int> ended[2] = {0, 0};
    std::atomic<int> mostPerHost = 0;
    std::atomic<int> mostInAll = 0;
    server.setHandler([&](const HttpTestServer::Request& request) {
        const int host = request.headers.value("host").startsWith("localhost") ? 1 : 0;
        const int own = ++arrived[host] - ended[host];
        const int all = arrived[0] + arrived[1] - ended[0] - ended[1];
        mostPerHost = std::max(mostPerHost.load(), own);
        mostInAll = std::max(mostInAll.load(), all);
        HttpTestServer::Response audio;
        audio.body = "audio";
        audio.delayMs = 400;
        return std::optional(audio);
    });
    QUrl other = server.url(QStringLiteral("/"));
    other.setHost(QStringLiteral("localhost"));
    for (int i = 0; i < 12; ++i) {
        const int host = i % 2;
        const QUrl url = (host ? other : server.url(QStringLiteral("/"))).resolved(QUrl(QStringLiteral("e%1.mp3").arg(i)));
        ASSERT_TRUE(DownloadService::shared().download(*episode(QStringLiteral("Bound %1").arg(i), url),
                                                       [&ended, host](bool) { ++ended[host]; }));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended[0] + ended[1] == 12; }, 20000));
    EXPECT_EQ(mostPerHost, 2);
    EXPECT_EQ(mostInAll, 4);
}

TEST(DownloadService, RefusedTitlesAndAddressesOtherThanTheWebStartNothing)
{
    HttpTestServer server;
    QFile local(AppPaths::documentsDir() + QStringLiteral("/../secret.txt"));
    ASSERT_TRUE(QDir().mkpath(AppPaths::documentsDir()));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write("private");
    local.close();

    const struct {
        QString title;
        QString streamUrl;
    } cases[] = {
        {QStringLiteral("../../escape"), server.url(QStringLiteral("/a.mp3")).toString()},
        {QStringLiteral(".."), server.url(QStringLiteral("/a.mp3")).toString()},
        {QStringLiteral("Local File"), QUrl::fromLocalFile(local.fileName()).toString()},
        {QStringLiteral("No Address"), QString()},
        {QStringLiteral("Not An Address"), QStringLiteral("http://exa mple.com/a b.mp3")},
        {QStringLiteral("Relative"), QStringLiteral("audio/a.mp3")},
    };
    for (const auto& c : cases) {
        const Episode e(c.title, 0.0, QString(), QString(), std::nullopt, c.streamUrl, std::nullopt);
        EXPECT_FALSE(DownloadService::shared().download(e, [](bool) { ADD_FAILURE() << "completion ran"; }))
            << c.title.toStdString();
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(QFile::exists(copyPath(QStringLiteral("Local File"))));
}
