// Addresses that outside data names (a directory answer's artwork and feed address, a feed's
// images) are requested only when they are web addresses: a local file, a device, another
// protocol or an address that carries its own data fails at once, with a console line that
// names the scheme, and nothing local is opened.
#include "Services/FeedConversion.h"
#include "Services/FetchContent.h"
#include "platform/net/ImageLoader.h"
#include "support/ConsoleCapture.h"
#include "support/HttpTestServer.h"
#include "support/LocalFileTrap.h"

#include <QBuffer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

std::string joined(const QStringList& lines)
{
    return lines.join(u'\n').toStdString();
}

QString pngDataAddress()
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(4, 4, QImage::Format_RGB32).save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// What outside data gives the program: the directory's one result and a feed whose channel
// and item name the address as their image.
void serveOutsideData(HttpTestServer& server, const QString& address)
{
    HttpTestServer::Response directory;
    directory.contentType = "application/json";
    directory.body = QStringLiteral(R"({"resultCount":1,"results":[{"trackName":"Trap","artworkUrl600":"%1","feedUrl":"%1"}]})")
                         .arg(address)
                         .toUtf8();
    server.route(QStringLiteral("/search"), directory);
    HttpTestServer::Response feed;
    feed.contentType = "application/rss+xml";
    feed.body = QStringLiteral(R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd"><channel><title>Trap</title>
<image><url>%1</url></image><item><title>One</title><itunes:image href="%1"/>
<enclosure url="https://example.com/one.mp3" type="audio/mpeg"/></item></channel></rss>)")
                    .arg(address)
                    .toUtf8();
    server.route(QStringLiteral("/feed.xml"), feed);
    qputenv("VELLORAPH_DIRECTORY_URL", server.url(QString()).toString().toUtf8());
}

PodcastPtr directoryResult()
{
    PodcastPtr found;
    FetchContent::shared().searchPodcasts(QStringLiteral("trap"), [&](const QList<PodcastPtr>& results) { found = results.value(0); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return found != nullptr; }, 10000));
    return found;
}

EpisodePtr feedEpisode(const HttpTestServer& server)
{
    EpisodePtr found;
    FetchContent::shared().parseFeed(server.url(QStringLiteral("/feed.xml")), [&](const QList<RSSFeed>& feeds) {
        found = makeEpisodes(feeds.value(0)).value(0);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return found != nullptr; }, 10000));
    return found;
}

// Loads the address as artwork, as the first ask for it (an address that failed lately is
// answered from the loader's memory, without a console line); true when a picture came.
bool loadsArtwork(const QString& address)
{
    ImageLoader::shared().clearMemory();
    QObject view;
    std::optional<QImage> received;
    ImageLoader::shared().load(QUrl(address, QUrl::StrictMode), &view, [&](const QImage& image) { received = image; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, 10000));
    return received && !received->isNull();
}

} // namespace

TEST(OutsideAddressTest, OnlyWebAddressesAreRequestedAndOthersFailAtOnceNamingTheirScheme)
{
    LocalFileTrap trap;
    const struct {
        QString address;
        QString scheme;
    } cases[] = {
        {QUrl::fromLocalFile(trap.fifoPath).toString(), QStringLiteral("file")},
        {QUrl::fromLocalFile(trap.picturePath).toString(), QStringLiteral("file")},
        {QStringLiteral("ftp://127.0.0.1/art.png"), QStringLiteral("ftp")},
        {pngDataAddress(), QStringLiteral("data")},
        {QStringLiteral("file:///dev/zero"), QStringLiteral("file")},
        {QStringLiteral("qrc:/images/disk.svg"), QStringLiteral("qrc")},
        {QStringLiteral("smb://127.0.0.1/share/art.png"), QStringLiteral("smb")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.left(60).toStdString());
        HttpTestServer server;
        serveOutsideData(server, c.address);
        const PodcastPtr podcast = directoryResult();
        const EpisodePtr episode = feedEpisode(server);
        ASSERT_TRUE(podcast && episode);
        const QString refusal = QStringLiteral("refused a \"%1\" address (only http and https are requested)").arg(c.scheme);
        const QString artworkLine = QStringLiteral("Artwork could not be loaded from %1: %2").arg(c.address, refusal);
        const QString feedError = QStringLiteral("the feed %1 could not be read: %2").arg(c.address, refusal);

        // The directory's artwork and the feed's episode image: one line each, and no picture.
        for (const QString& artwork : {podcast->artworkUrl600.value(), episode->imageUrl.value()}) {
            ASSERT_EQ(artwork, c.address);
            ConsoleCapture console;
            EXPECT_FALSE(loadsArtwork(artwork));
            EXPECT_EQ(joined(console.lines()), artworkLine.toStdString());
        }

        // The directory's feed address: the feed read fails with its two lines, and nothing is listed.
        ConsoleCapture console;
        bool listed = false;
        FetchContent::shared().fetchFeed(podcast->feedUrl.value(), [&](const QList<RSSFeed>&) { listed = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return console.lines().size() >= 2; }, 10000));
        EXPECT_EQ(joined(console.lines()), joined({QStringLiteral("failure(%1)").arg(feedError), feedError}));
        EXPECT_FALSE(listed);
    }
    // Whether anything opened the picture or waited in an open of the FIFO: a refusal that came
    // only after an open had waited would show here, however long the wait took.
    EXPECT_FALSE(trap.fifoOpened());
    EXPECT_FALSE(trap.pictureOpened());
}
