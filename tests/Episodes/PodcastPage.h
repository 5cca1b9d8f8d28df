#pragma once
// The podcast page opened as the main screen opens it, over a feed served by the local HTTP
// server, with the library read from real files first (as the program reads it before it
// saves anything).
#include "Episodes/EpisodesViewController.h"
#include "Episodes/ScreenHost.h"
#include "Model/GlobalStruct.h"
#include "Services/CloudDataManager.h"
#include "Services/LibraryFiles.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/HttpTestServer.h"

#include <QLocale>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace PodcastPage {

// Four episodes; "Alpha" and "Gamma" share a date, so only their feed order tells them apart.
// The channel's description carries markup.
inline QByteArray sameDateFeed(const QString& streamBase)
{
    const auto item = [&](const char* title, const char* date, const char* file) {
        return QStringLiteral("<item><title>%1</title><pubDate>%2</pubDate>"
                              "<description><![CDATA[<p>About %1 &amp; more</p>]]></description>"
                              "<enclosure url=\"%3/%4\" type=\"audio/mpeg\"/>"
                              "<itunes:duration>65</itunes:duration></item>")
            .arg(QLatin1String(title), QLatin1String(date), streamBase, QLatin1String(file));
    };
    return (QStringLiteral("<?xml version=\"1.0\"?><rss version=\"2.0\" "
                           "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"><channel>"
                           "<title>Maths Hour Feed</title><description><![CDATA[<p>All about <b>sums</b></p>]]></description>")
            + item("Alpha", "Mon, 01 Jan 2024 10:00:00 +0000", "alpha.mp3")
            + item("Beta", "Wed, 03 Jan 2024 10:00:00 +0000", "beta.mp3")
            + item("Gamma", "Mon, 01 Jan 2024 10:00:00 +0000", "gamma.mp3")
            + item("Delta", "Tue, 02 Jan 2024 10:00:00 +0000", "delta.mp3") + QStringLiteral("</channel></rss>"))
        .toUtf8();
}

inline HttpTestServer::Response notFound()
{
    HttpTestServer::Response response;
    response.status = 404;
    response.body = "<html>Not Found</html>";
    return response;
}

inline PodcastPtr podcast(std::optional<QString> title, std::optional<QString> feed,
                          std::optional<QString> artist = QStringLiteral("Ada"))
{
    return std::make_shared<Podcast>(std::move(title), std::move(artist), std::nullopt, 4, std::move(feed),
                                     QStringLiteral("Education"), std::nullopt);
}

inline QStringList titles(const QList<EpisodePtr>& episodes)
{
    QStringList list;
    for (const EpisodePtr& episode : episodes) {
        list.append(episode->title);
    }
    return list;
}

// Counts the posts of the notifications the page sends to the main screen, in order.
struct PostRecorder {
    PostRecorder()
    {
        for (const char* name : {"playNew", "refreshTable", "addToQueueNext", "addToQueueLast", "reloadTablesLibrary"}) {
            NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), &context,
                                                            [this](const Notification& n) { posts.append(n.name); });
        }
    }
    QObject context;
    QStringList posts;
};

class PageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        GlobalStruct::currentOrderNormal = true;
        GlobalStruct::bookmarkedPodcasts.clear();
        GlobalStruct::queuedEpisodes.clear();
        GlobalStruct::markedEpisodes.clear();
        GlobalStruct::requestedEpisodes.clear();
        GlobalStruct::extraDetails.clear();
        CloudDataManager::shared().restoreFromCloud(); // the library's first read, as at start
        HttpTestServer::Response feed;
        feed.contentType = "application/rss+xml";
        feed.body = sameDateFeed(server.url(QStringLiteral("/audio")).toString());
        server.route(QStringLiteral("/feed.xml"), feed);
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    QString feedUrl() const { return server.url(QStringLiteral("/feed.xml")).toString(); }

    // Opens the page for the podcast from the main screen; waits for its episode rows when
    // the feed is expected to arrive.
    EpisodesViewController* open(const PodcastPtr& shown, bool waitForRows = true)
    {
        GlobalStruct::currentFeedUrl = shown->feedUrl.value_or(QString());
        GlobalStruct::currentPodcast = {shown};
        auto* page = new EpisodesViewController;
        page->isFromMain = true;
        navigation = host.presentInNavigationController(page);
        if (waitForRows) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return page->tableView->numberOfRows(1) == 4; }, 10000));
        }
        return page;
    }

    HttpTestServer server;
    ScreenHost host;
    NavigationController* navigation = nullptr;
};

} // namespace PodcastPage
