#include "platform/net/ImageLoader.h"
#include "support/ConsoleCapture.h"
#include "support/HttpTestServer.h"
#include "support/PngResponse.h"

#include <QBuffer>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

int requestsFor(const HttpTestServer& server, const QString& path)
{
    int count = 0;
    for (const HttpTestServer::Request& request : server.requests()) {
        count += request.path == path ? 1 : 0;
    }
    return count;
}

} // namespace

TEST(ImageLoader, CachesInMemoryAndOnDiskAndClearsBoth)
{
    HttpTestServer server;
    server.route(QStringLiteral("/art.png"), pngResponse(40, 30));
    const QUrl url = server.url(QStringLiteral("/art.png"));
    ImageLoader& loader = ImageLoader::shared();
    QObject view;
    QList<QSize> sizes;
    auto record = [&](const QImage& image) { sizes.append(image.size()); };

    loader.load(url, &view, record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sizes.size() == 1; }, 5000));
    EXPECT_EQ(sizes[0], QSize(40, 30));
    EXPECT_EQ(QDir(loader.diskCacheDir()).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(loader.diskCacheDir().startsWith(qEnvironmentVariable("XDG_CACHE_HOME")));

    loader.load(url, &view, record); // from memory, at once
    EXPECT_EQ(sizes.size(), 2);

    ASSERT_TRUE(loader.clearMemory());
    loader.load(url, &view, record); // from disk
    ASSERT_TRUE(QTest::qWaitFor([&] { return sizes.size() == 3; }, 5000));
    EXPECT_EQ(requestsFor(server, QStringLiteral("/art.png")), 1);

    ASSERT_TRUE(loader.clearMemory());
    ASSERT_TRUE(loader.clearDisk());
    EXPECT_FALSE(QDir(loader.diskCacheDir()).exists());
    loader.load(url, &view, record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sizes.size() == 4; }, 5000));
    EXPECT_EQ(requestsFor(server, QStringLiteral("/art.png")), 2);
    EXPECT_EQ(sizes.last(), QSize(40, 30));
}

TEST(ImageLoader, LateResultsNeverReachAReceiverThatMovedOn)
{
    HttpTestServer server;
    server.route(QStringLiteral("/slow.png"), pngResponse(10, 10, 300));
    server.route(QStringLiteral("/fast.png"), pngResponse(20, 20));
    ImageLoader& loader = ImageLoader::shared();

    QObject view;
    QList<QSize> shown;
    loader.load(server.url(QStringLiteral("/slow.png")), &view, [&](const QImage& image) { shown.append(image.size()); });
    loader.load(server.url(QStringLiteral("/fast.png")), &view, [&](const QImage& image) { shown.append(image.size()); });

    QObject cancelled;
    bool cancelledCalled = false;
    loader.load(server.url(QStringLiteral("/slow.png")), &cancelled, [&](const QImage&) { cancelledCalled = true; });
    loader.cancel(&cancelled);

    auto gone = std::make_unique<QObject>();
    bool goneCalled = false;
    loader.load(server.url(QStringLiteral("/slow.png")), gone.get(), [&](const QImage&) { goneCalled = true; });
    gone.reset();

    // A third receiver asks for the slow image too; once it has it, the slow answer is in, and
    // every request for it has been answered in the same go.
    QObject witness;
    bool witnessed = false;
    loader.load(server.url(QStringLiteral("/slow.png")), &witness, [&](const QImage&) { witnessed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return witnessed; }, 5000));
    EXPECT_EQ(shown, QList<QSize>{QSize(20, 20)});
    EXPECT_FALSE(goneCalled);
    EXPECT_FALSE(cancelledCalled);
}

TEST(ImageLoader, FailedLoadsGiveANullImageAndAConsoleLine)
{
    HttpTestServer server;
    HttpTestServer::Response notImage;
    notImage.body = "<html>oops</html>";
    server.route(QStringLiteral("/page"), notImage);
    QObject view;
    ConsoleCapture console;
    for (const QUrl& url : {server.url(QStringLiteral("/page")), server.url(QStringLiteral("/missing.png")),
                            HttpTestServer::refusedUrl(QStringLiteral("/x.png"))}) {
        bool called = false;
        bool null = false;
        ImageLoader::shared().load(url, &view, [&](const QImage& image) {
            called = true;
            null = image.isNull();
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return called; }, 5000)) << url.toString().toStdString();
        EXPECT_TRUE(null);
    }
    EXPECT_EQ(console.lines().size(), 3);
    EXPECT_TRUE(QDir(ImageLoader::shared().diskCacheDir()).entryList(QDir::Files).isEmpty());
}

TEST(ImageLoader, RequestsForAPictureOnItsWayShareOneLoad)
{
    HttpTestServer server;
    server.route(QStringLiteral("/shared.png"), pngResponse(600, 600, 200));
    const QUrl url = server.url(QStringLiteral("/shared.png"));
    QObject first;
    QObject second;
    QList<QSize> sizes;
    ImageLoader::shared().load(url, &first, [&](const QImage& image) { sizes.append(image.size()); }, QSize(50, 50));
    ImageLoader::shared().load(url, &second, [&](const QImage& image) { sizes.append(image.size()); }, QSize(50, 50));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sizes.size() == 2; }, 10000));
    EXPECT_EQ(sizes, QList<QSize>({QSize(50, 50), QSize(50, 50)}));
    EXPECT_EQ(requestsFor(server, QStringLiteral("/shared.png")), 1);
}
