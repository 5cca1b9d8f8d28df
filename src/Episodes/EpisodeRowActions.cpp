// The context menu of an episode row: play it, download it or remove its download, queue it
// first or last, mark it played or unplayed, share its address. Downloads go through the
// program's download service, so they outlive the page and write only whole answers.
#include "Episodes/EpisodesViewController.h"

#include "Cells/EpisodeTableViewCell.h"
#include "Model/GlobalStruct.h"
#include "Other/GlobalExtensions.h"
#include "Services/CloudDataManager.h"
#include "Services/DownloadPaths.h"
#include "Services/DownloadService.h"
#include "Services/LibraryFiles.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/system/ShareSheet.h"

#include <QFile>
#include <QPointer>
#include <QThreadPool>

namespace {

MenuAction menuEntry(const char* title, const char* symbol, std::function<void()> handler)
{
    return MenuAction{Localization::tr(title), Image::systemSymbol(QString::fromLatin1(symbol)), false, false,
                      std::move(handler)};
}

// The queue changed: the main screen's lists and its player hear of it, and the file follows.
void announceQueued(QObject* page, const char* queueNotification)
{
    NotificationCenter::defaultCenter().post(QStringLiteral("refreshTable"), page);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(queueNotification), page);
    LibraryFiles::save(LibraryFile::QueuedEpisodes);
}

} // namespace

std::optional<Menu> EpisodesViewController::contextMenuForRow(TableView&, const IndexPath& indexPath, const QPointF&)
{
    return episodeMenu(indexPath);
}

std::optional<Menu> EpisodesViewController::episodeMenu(const IndexPath& indexPath)
{
    const EpisodePtr episode = episodeAt(indexPath);
    if (!episode) {
        return std::nullopt; // the header row has no menu
    }
    const bool downloaded = DownloadPaths::isDownloaded(*episode);
    const bool played = GlobalStruct::markedEpisodes.contains(episode->streamUrl);
    Menu menu;
    menu.children = {
        menuEntry("Play", "play", [this, indexPath] { playEpisode(indexPath); }),
        downloaded ? menuEntry("Remove Download", "xmark.circle", [this, indexPath] { toggleDownload(indexPath); })
                   : menuEntry("Download", "arrow.down.circle", [this, indexPath] { toggleDownload(indexPath); }),
        menuEntry("Play Next", "text.insert", [this, indexPath] { playNext(indexPath); }),
        menuEntry("Play Later", "text.append", [this, indexPath] { playLater(indexPath); }),
        played ? menuEntry("Mark as Unplayed", "xmark.circle", [this, indexPath] { togglePlayed(indexPath); })
               : menuEntry("Mark as Played", "checkmark.circle", [this, indexPath] { togglePlayed(indexPath); }),
        menuEntry("Share", "square.and.arrow.up", [this, indexPath] { shareEpisode(indexPath); }),
    };
    return menu;
}

void EpisodesViewController::playEpisode(const IndexPath& indexPath)
{
    const EpisodePtr episode = episodeAt(indexPath);
    if (!episode) {
        return;
    }
    rememberPodcastTitle();
    GlobalStruct::requestedEpisodes.insert(0, episode);
    NotificationCenter::defaultCenter().post(QStringLiteral("playNew"), this);
    slideOffAndClose();
}

void EpisodesViewController::toggleDownload(const IndexPath& indexPath)
{
    const EpisodePtr episode = episodeAt(indexPath);
    if (!episode) {
        return;
    }
    QPointer<EpisodesViewController> page(this);
    // The menu showed the state of its opening; the file decides now, off the GUI thread.
    QThreadPool::globalInstance()->start([page, episode, indexPath] {
        if (const std::optional<QString> copy = DownloadPaths::existingCopy(*episode)) {
            if (!QFile::remove(*copy)) {
                Console::print(QStringLiteral("error removing file"));
                return;
            }
            CloudDataManager::shared().copyToCloud();
            MainQueue::async([page, indexPath] {
                if (page) {
                    page->refreshEpisodeCell(indexPath);
                }
            });
            return;
        }
        MainQueue::async([page, episode] {
            // The queue takes the episode once the download has ended, however it ended.
            DownloadService::shared().download(*episode, [page, episode](bool) {
                GlobalStruct::queuedEpisodes.append(episode);
                announceQueued(page, "addToQueueLast");
            });
        });
    });
}

void EpisodesViewController::refreshEpisodeCell(const IndexPath& indexPath)
{
    auto* cell = qobject_cast<EpisodeTableViewCell*>(tableView->cellForRow(indexPath));
    if (const EpisodePtr episode = episodeAt(indexPath); cell && episode) {
        cell->configure(*episode);
    }
}

void EpisodesViewController::playNext(const IndexPath& indexPath)
{
    queueAndDownload(indexPath, true);
}

void EpisodesViewController::playLater(const IndexPath& indexPath)
{
    queueAndDownload(indexPath, false);
}

void EpisodesViewController::queueAndDownload(const IndexPath& indexPath, bool next)
{
    const EpisodePtr episode = episodeAt(indexPath);
    if (!episode) {
        return;
    }
    GlobalStruct::queuedEpisodes.insert(next ? 0 : GlobalStruct::queuedEpisodes.size(), episode);
    announceQueued(this, next ? "addToQueueNext" : "addToQueueLast");
    // Also when a copy exists: a whole answer replaces it.
    DownloadService::shared().download(*episode);
}

void EpisodesViewController::togglePlayed(const IndexPath& indexPath)
{
    const EpisodePtr episode = episodeAt(indexPath);
    if (!episode) {
        return;
    }
    QStringList& marked = GlobalStruct::markedEpisodes;
    if (marked.contains(episode->streamUrl)) {
        marked.removeAll(episode->streamUrl);
    } else {
        marked.append(episode->streamUrl);
        marked = removingDuplicates(marked);
    }
    refreshVisibleRows();
    LibraryFiles::save(LibraryFile::MarkedEpisodes);
}

void EpisodesViewController::refreshVisibleRows()
{
    // Filling the rows on screen again shows the new marks; a whole reload would forget
    // the measured heights of thousands of rows and move the list under the pointer.
    for (const IndexPath& indexPath : tableView->indexPathsForVisibleRows()) {
        refreshEpisodeCell(indexPath);
    }
}

void EpisodesViewController::shareEpisode(const IndexPath& indexPath)
{
    const EpisodePtr episode = episodeAt(indexPath);
    if (!episode) {
        return;
    }
    auto* sheet = new TextShareSheet(episode->streamUrl, this);
    if (auto* cell = qobject_cast<EpisodeTableViewCell*>(tableView->cellForRow(indexPath))) {
        sheet->setSourceView(cell->contentView(), cell->contentView()->bounds());
    }
    present(sheet, true);
}
