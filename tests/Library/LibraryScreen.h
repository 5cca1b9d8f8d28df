#pragma once
// The main screen with its library read from real files, for the tests of the list panel.
#include "Cells/ShowCell.h"
#include "Services/LibraryFiles.h"
#include "platform/net/HttpClient.h"
#include "support/MainScreen.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>
#include <QThreadPool>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace LibraryScreen {

inline PodcastPtr podcast(const QString& title, const QString& feed = QString(), const QString& artwork = QString())
{
    return std::make_shared<Podcast>(title, QStringLiteral("Artist of ") + title,
                                     artwork.isEmpty() ? std::nullopt : std::optional(artwork), 3,
                                     feed.isEmpty() ? std::nullopt : std::optional(feed), QStringLiteral("Technology"),
                                     std::nullopt);
}

// The search overlay's results table, with its cells registered as an opening does.
inline TableView* addSearchTable(ViewController& screen)
{
    screen.tableViewSearch->registerClass<ShowCell>(QStringLiteral("ShowCell0"));
    return screen.tableViewSearch;
}

// The directory served by the local server, answering with `handler`, and the number of its
// answers that the program has received.
struct LocalDirectory {
    HttpTestServer server;
    int answered = 0;
    QMetaObject::Connection counting;

    explicit LocalDirectory(HttpTestServer::Handler handler)
    {
        server.setHandler(std::move(handler));
        qputenv("VELLORAPH_DIRECTORY_URL", server.url(QStringLiteral("/")).toString().toUtf8());
        auto* manager = HttpClient::shared().findChild<QNetworkAccessManager*>();
        counting = QObject::connect(manager, &QNetworkAccessManager::finished, [this](QNetworkReply* reply) {
            answered += reply->url().port() == server.port() ? 1 : 0;
        });
    }
    ~LocalDirectory()
    {
        QObject::disconnect(counting);
        qunsetenv("VELLORAPH_DIRECTORY_URL");
    }
    LocalDirectory(const LocalDirectory&) = delete;
    LocalDirectory& operator=(const LocalDirectory&) = delete;

    // Waits until `count` answers are taken in: received, decoded on the thread pool and handed
    // to their completions on the GUI thread.
    bool waitForAnswers(int count)
    {
        const bool decoded = QTest::qWaitFor([&] { return answered >= count && QThreadPool::globalInstance()->activeThreadCount() == 0; },
                                             10000);
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        return decoded;
    }
    // The values of one query key, in the order the requests arrived.
    QStringList sent(const QString& key) const
    {
        QStringList values;
        for (const HttpTestServer::Request& request : server.requests()) {
            values.append(request.query.queryItemValue(key, QUrl::FullyDecoded));
        }
        return values;
    }
};

// A directory answer listing podcasts by title, after `delayMs`.
inline HttpTestServer::Response directoryAnswer(const QStringList& titles, int delayMs = 0)
{
    QJsonArray results;
    for (const QString& title : titles) {
        results.append(QJsonObject{{QStringLiteral("trackName"), title}});
    }
    HttpTestServer::Response response;
    response.body = QJsonDocument(QJsonObject{{QStringLiteral("resultCount"), int(results.size())},
                                              {QStringLiteral("results"), results}})
                        .toJson();
    response.contentType = "text/javascript";
    response.delayMs = delayMs;
    return response;
}

inline void writeDocument(const QString& name, const QJsonArray& array)
{
    QDir().mkpath(AppPaths::documentsDir());
    QFile file(AppPaths::documentsDir() + u'/' + name);
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(array).toJson());
}

// Writes the two library lists as a previous run would have left them and reads them back,
// as the program does before it shows or saves them.
inline void seedLibrary(const QList<PodcastPtr>& subscriptions, const QList<EpisodePtr>& queue)
{
    writeDocument(LibraryFiles::bookmarkedPodcastsName, Podcast::toJsonArray(subscriptions));
    writeDocument(LibraryFiles::queuedEpisodesName, Episode::toJsonArray(queue));
    LibraryFiles::read(LibraryFile::BookmarkedPodcasts);
    LibraryFiles::read(LibraryFile::QueuedEpisodes);
}

inline QStringList titles(const QList<PodcastPtr>& podcasts)
{
    QStringList list;
    for (const PodcastPtr& p : podcasts) {
        list.append(p->trackName.value_or(QString()));
    }
    return list;
}

inline QStringList titles(const QList<EpisodePtr>& episodes)
{
    QStringList list;
    for (const EpisodePtr& e : episodes) {
        list.append(e->title);
    }
    return list;
}

// The titles in a saved library file, in order.
inline QStringList savedTitles(const QString& name, const char* key)
{
    QStringList list;
    for (const QJsonValue& value : QJsonDocument::fromJson(MainScreen::documentsFile(name)).array()) {
        list.append(value.toObject().value(QLatin1String(key)).toString());
    }
    return list;
}

inline QStringList menuTitles(const std::optional<Menu>& menu)
{
    QStringList list;
    if (menu) {
        for (const MenuAction& action : menu->children) {
            list.append(action.title + u'|' + action.image.symbolName());
        }
    }
    return list;
}

} // namespace LibraryScreen
