// The car display's content tree served by the main screen: counts, items and identifiers,
// episodes filled when their feed arrives from the local server, paths beyond the lists,
// and playback from the display while playing and while paused.
#include "Model/GlobalStruct.h"
#include "Services/DownloadPaths.h"
#include "support/ConsoleCapture.h"
#include "support/MainScreen.h"

#include "platform/ui/Haptics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

using namespace MainScreen;

namespace {

// An RSS feed of `count` episodes "Episode 0" … by "Host N", streamed from the server.
HttpTestServer::Response feed(const HttpTestServer& server, int count)
{
    QByteArray xml = "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">"
                     "<channel><title>Show</title>";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        xml += "<item><title>Episode " + n + "</title><itunes:author>Host " + n +
               "</itunes:author><pubDate>1 Jul 2020 10:00:00 GMT</pubDate><enclosure url=\"" +
               server.url(QStringLiteral("/ep") + QString::number(i) + QStringLiteral(".mp3")).toEncoded() +
               "\"/></item>";
    }
    HttpTestServer::Response response;
    response.body = xml + "</channel></rss>";
    response.contentType = "application/rss+xml";
    return response;
}

PodcastPtr podcast(const QString& title, const std::optional<QString>& artist, const std::optional<QString>& feedUrl)
{
    return std::make_shared<Podcast>(title, artist, std::nullopt, 0, feedUrl, std::nullopt, std::nullopt);
}

class CarDisplayTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        GlobalStruct::topPodcasts.clear();
        GlobalStruct::bookmarkedPodcasts.clear();
        GlobalStruct::searchFeedEpisodes.clear();
        GlobalStruct::currentEpisode.clear();
        GlobalStruct::isPlaying = false;
        PlayableContentManager::shared().nowPlayingIdentifiers.clear();
    }

    // Subscriptions: "Three" serves a feed of six episodes.
    void subscribe(const HttpTestServer& server)
    {
        GlobalStruct::topPodcasts = {podcast(QStringLiteral("Top"), QStringLiteral("Charts"), std::nullopt)};
        GlobalStruct::bookmarkedPodcasts = {
            podcast(QStringLiteral("One"), QStringLiteral("Ann"), std::nullopt),
            podcast(QStringLiteral("Two"), std::nullopt, std::nullopt),
            podcast(QStringLiteral("Three"), QStringLiteral("Cy"), server.url(QStringLiteral("/feed.xml")).toString()),
        };
    }

    // The episode item, once its feed has arrived.
    static PlayableContentItemPtr filledEpisode(ViewController& screen, const QList<int>& path)
    {
        PlayableContentItemPtr item = screen.contentItem(path);
        EXPECT_TRUE(item);
        EXPECT_TRUE(QTest::qWaitFor([] { return !GlobalStruct::searchFeedEpisodes.isEmpty(); }));
        return item;
    }

    // Starts playback from the display and waits for its completion.
    static std::optional<QString> play(ViewController& screen, const QList<int>& path)
    {
        std::optional<std::optional<QString>> result;
        screen.initiatePlayback(path, [&](const std::optional<QString>& error) { result = error; });
        EXPECT_FALSE(result); // it runs later, on the main queue
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }));
        return result.value_or(QStringLiteral("no completion"));
    }
};

} // namespace

TEST_F(CarDisplayTest, TabsAndPodcastsFollowTheTwoLists)
{
    Screen screen;
    ViewController& display = *screen.controller;
    EXPECT_EQ(display.numberOfChildItems({}), 2);
    EXPECT_EQ(display.numberOfChildItems({0}), 0);
    EXPECT_EQ(display.numberOfChildItems({1}), 0);
    EXPECT_EQ(display.contentItem({}), nullptr);

    HttpTestServer server;
    subscribe(server);
    EXPECT_EQ(display.numberOfChildItems({0}), 1);
    EXPECT_EQ(display.numberOfChildItems({1}), 3);
    EXPECT_EQ(display.numberOfChildItems({4}), 3); // every tab but the first is the library

    struct Case {
        QList<int> path;
        QString identifier;
        QString title;
        QString subtitle;
        bool streaming;
    };
    const Case cases[] = {
        {{0}, QStringLiteral("[0] Item"), QStringLiteral("Popular"), QString(), false},
        {{1}, QStringLiteral("[1] Item"), QStringLiteral("Library"), QString(), false},
        {{0, 0}, QStringLiteral("[0, 0] Item"), QStringLiteral("Top"), QStringLiteral("Charts"), true},
        {{1, 1}, QStringLiteral("[1, 1] Item"), QStringLiteral("Two"), QString(), true},
        {{2, 2}, QStringLiteral("[2, 2] Item"), QStringLiteral("Three"), QStringLiteral("Cy"), true},
    };
    for (const Case& c : cases) {
        const PlayableContentItemPtr item = display.contentItem(c.path);
        ASSERT_TRUE(item) << c.identifier.toStdString();
        EXPECT_EQ(item->identifier, c.identifier);
        EXPECT_EQ(item->title, c.title);
        EXPECT_EQ(item->subtitle, c.subtitle);
        EXPECT_TRUE(item->isContainer);
        EXPECT_FALSE(item->isPlayable);
        EXPECT_EQ(item->isStreamingContent, c.streaming);
        // The artwork comes on the main queue: a symbol for a tab, an empty image for a podcast
        // without artwork.
        EXPECT_TRUE(QTest::qWaitFor([&] { return item->artwork.has_value(); })) << c.identifier.toStdString();
        EXPECT_EQ(item->artwork->isNull(), c.path.size() == 2);
    }

    // Paths beyond the lists give no item and no children.
    for (const QList<int>& path : {QList<int>{0, 1}, QList<int>{1, 3}, QList<int>{1, -1}, QList<int>{0, 5, 0}}) {
        EXPECT_EQ(display.contentItem(path), nullptr);
        EXPECT_EQ(display.numberOfChildItems(path), 0);
    }
}

TEST_F(CarDisplayTest, EpisodeItemsAreFilledWhenTheFeedArrives)
{
    HttpTestServer server;
    server.setHandler([&server](const HttpTestServer::Request& request) -> std::optional<HttpTestServer::Response> {
        if (request.path == QStringLiteral("/feed.xml")) {
            return feed(server, 6);
        }
        return std::nullopt;
    });
    subscribe(server);
    Screen screen;
    ViewController& display = *screen.controller;

    // Before its feed, a podcast has one child, so the display asks for it.
    EXPECT_EQ(display.numberOfChildItems({1, 2}), 1);
    PlayableContentItemPtr item = display.contentItem({1, 2, 5});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identifier, QStringLiteral("[1, 2, 5] Item a"));
    EXPECT_EQ(item->title, QString()); // bare until the feed arrives
    EXPECT_FALSE(item->isPlayable);

    ASSERT_TRUE(QTest::qWaitFor([&] { return item->isPlayable; }));
    EXPECT_EQ(item->title, QStringLiteral("Episode 5"));
    EXPECT_EQ(item->subtitle, QStringLiteral("Host 5"));
    EXPECT_EQ(item->playbackProgress, 0.0);
    EXPECT_TRUE(item->isStreamingContent);
    EXPECT_FALSE(item->isContainer);
    EXPECT_EQ(display.numberOfChildItems({1, 2}), 6);
    EXPECT_EQ(display.numberOfChildItems({1, 2, 5}), 6);
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->artwork.has_value(); }));
    EXPECT_TRUE(item->artwork->isNull());

    // Asking for any podcast empties the episode list again.
    display.contentItem({0, 0});
    EXPECT_EQ(display.numberOfChildItems({1, 2}), 1);

    // An index beyond the feed's episodes leaves its item bare; the feed is read again.
    const int readsBefore = int(server.requests().size());
    item = filledEpisode(display, {1, 2, 6});
    EXPECT_EQ(server.requests().size(), readsBefore + 1);
    EXPECT_EQ(GlobalStruct::searchFeedEpisodes.size(), 6);
    EXPECT_EQ(item->title, QString());
    EXPECT_FALSE(item->isPlayable);
}

TEST_F(CarDisplayTest, PodcastWithoutAReadableFeedLeavesItsEpisodeBare)
{
    HttpTestServer server;
    HttpTestServer::Response broken;
    broken.status = 500;
    server.route(QStringLiteral("/broken.xml"), broken);
    GlobalStruct::bookmarkedPodcasts = {podcast(QStringLiteral("No feed"), std::nullopt, std::nullopt),
                                        podcast(QStringLiteral("Broken"), std::nullopt,
                                                server.url(QStringLiteral("/broken.xml")).toString())};
    Screen screen;
    ConsoleCapture console;
    const PlayableContentItemPtr withoutAddress = screen->contentItem({1, 0, 0});
    const PlayableContentItemPtr broken500 = screen->contentItem({1, 1, 0});
    // The failed read prints its result, and hands nothing to the main queue.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console.lines().filter(QStringLiteral("failure(")).isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests().size(), 1);
    for (const PlayableContentItemPtr& item : {withoutAddress, broken500}) {
        ASSERT_TRUE(item);
        EXPECT_EQ(item->title, QString());
        EXPECT_FALSE(item->isPlayable);
    }
    EXPECT_TRUE(GlobalStruct::searchFeedEpisodes.isEmpty());
}

TEST_F(CarDisplayTest, PlaybackStreamsTheEpisodeAndStartsPlayingOnlyWhenPaused)
{
    HttpTestServer server;
    server.setHandler([&server](const HttpTestServer::Request& request) -> std::optional<HttpTestServer::Response> {
        if (request.path == QStringLiteral("/feed.xml")) {
            return feed(server, 3);
        }
        return std::nullopt;
    });
    subscribe(server);
    struct Case {
        const char* name;
        bool playing;
        QStringList expectedHaptics; // the play/pause toggle gives one
    };
    const Case cases[] = {
        {"while paused", false, {QStringLiteral("impact:medium")}},
        {"while playing", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        GlobalStruct::currentEpisode = {episode(QStringLiteral("Before"), QStringLiteral("http://127.0.0.1:1/before.mp3"))};
        GlobalStruct::currentEpisodeTime = 321;
        // The podcast of the episode chosen before, as the library's read left it.
        FileStorage::save(LibraryFiles::extraDetailsName, QJsonArray{QStringLiteral("Before Show")});
        ASSERT_TRUE(LibraryFiles::read(LibraryFile::ExtraDetails));
        GlobalStruct::isPlaying = c.playing;
        filledEpisode(*screen.controller, {1, 2, 1});
        // A downloaded copy of the episode is not used here.
        createDownload(QStringLiteral("downloaded/Episode%201.mp3"), "ID3");
        Haptics::Recorder haptics;
        screen.fake->media.rateChanges.clear();

        EXPECT_EQ(play(*screen.controller, {1, 2, 1}), std::nullopt);

        const QString stream = server.url(QStringLiteral("/ep1.mp3")).toString();
        ASSERT_EQ(screen.fake->items.size(), 1);
        EXPECT_EQ(screen.fake->currentItem()->getSourceUrl(), stream);
        EXPECT_EQ(screen.fake->currentItem()->getSourceType(), SourceType::Stream);
        EXPECT_TRUE(screen.fake->media.playing);
        EXPECT_EQ(screen.fake->media.rateChanges.value(0), 1.0);
        EXPECT_TRUE(GlobalStruct::isPlaying);
        EXPECT_EQ(haptics.events(), c.expectedHaptics);
        EXPECT_EQ(PlayableContentManager::shared().nowPlayingIdentifiers, QStringList{QStringLiteral("[1, 2, 1] Item a")});
        ASSERT_EQ(GlobalStruct::currentEpisode.size(), 1);
        EXPECT_EQ(GlobalStruct::currentEpisode.first()->title, QStringLiteral("Episode 1"));
        // Saved as a start saves it, its position reset: the next start restores this one at 0.
        const QJsonArray saved = QJsonDocument::fromJson(documentsFile(LibraryFiles::currentEpisodeName)).array();
        EXPECT_EQ(saved.first().toObject().value(QStringLiteral("streamUrl")).toString(), stream);
        EXPECT_EQ(savedPosition(), 0.0);
        // The episode's podcast comes with it: "All Episodes in Podcast" finds this one's.
        EXPECT_EQ(GlobalStruct::extraDetails.join(u'|').toStdString(), "Three");
        EXPECT_EQ(QJsonDocument::fromJson(documentsFile(LibraryFiles::extraDetailsName)).toJson(QJsonDocument::Compact).toStdString(),
                  R"(["Three"])");
        QFile::remove(AppPaths::documentsDir() + QStringLiteral("/downloaded/Episode%201.mp3"));
    }
}

TEST_F(CarDisplayTest, PlaybackThatCannotStartReportsItsError)
{
    ConsoleCapture console;
    Screen screen;
    GlobalStruct::searchFeedEpisodes = {episode(QStringLiteral("Unplayable"), QStringLiteral("not an address"))};

    EXPECT_EQ(play(*screen.controller, {1, 0, 3}), QStringLiteral("no episode at [1, 0, 3]"));
    EXPECT_EQ(play(*screen.controller, {1, 0}), QStringLiteral("no episode at [1, 0]"));
    EXPECT_TRUE(GlobalStruct::currentEpisode.isEmpty());
    EXPECT_TRUE(PlayableContentManager::shared().nowPlayingIdentifiers.isEmpty());

    EXPECT_EQ(play(*screen.controller, {1, 0, 0}), QStringLiteral("refused"));
    EXPECT_EQ(console.count(QStringLiteral("error")), 1);
    EXPECT_TRUE(screen.fake->items.isEmpty());
    EXPECT_FALSE(GlobalStruct::isPlaying);
}
