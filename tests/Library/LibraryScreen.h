#pragma once
// The main screen with its library read from real files, for the tests of the list panel.
#include "Cells/ShowCell.h"
#include "Services/LibraryFiles.h"
#include "support/MainScreen.h"

#include <QFile>
#include <QJsonDocument>

namespace LibraryScreen {

inline PodcastPtr podcast(const QString& title, const QString& feed = QString(), const QString& artwork = QString())
{
    return std::make_shared<Podcast>(title, QStringLiteral("Artist of ") + title,
                                     artwork.isEmpty() ? std::nullopt : std::optional(artwork), 3,
                                     feed.isEmpty() ? std::nullopt : std::optional(feed), QStringLiteral("Technology"),
                                     std::nullopt);
}

// The search overlay's results table, as the overlay makes it.
inline TableView* addSearchTable(ViewController& screen)
{
    screen.tableViewSearch = new TableView(TableViewStyle::Plain, screen.view());
    screen.tableViewSearch->registerClass<ShowCell>(QStringLiteral("ShowCell0"));
    return screen.tableViewSearch;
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
