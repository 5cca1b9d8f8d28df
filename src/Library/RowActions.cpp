// Choosing a row of the list panel or of the search results, the rows' menus, and moving
// playlist rows by drag and drop.
#include "Player/ViewController.h"

#include "Episodes/EpisodesViewController.h"
#include "Library/CategoriesViewController.h"
#include "Library/RowMenus.h"
#include "Library/Timeline.h"
#include "Model/GlobalStruct.h"
#include "Other/SmallControls.h"
#include "Services/LibraryFiles.h"
#include "Services/Subscriptions.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AudioPlayer.h"
#include "platform/ui/NavigationController.h"

#include <QTimer>
#include <algorithm>

namespace {

// These are the section numbers of the Library mode; any further section is read as the
// subscriptions.
enum Section { RecentlyUpdated = 0, Playlist = 1 };

bool isLibraryPlaylist(const IndexPath& indexPath)
{
    // Only the Library mode has more than one section, so section 1 in any other mode is not the
    // playlist.
    return GlobalStruct::segmentIndex == 1 && indexPath.section == Playlist;
}

} // namespace

void ViewController::openPodcastPage(const PodcastPtr& podcast)
{
    // The page is made without arguments, so the podcast goes into the shared state first; a
    // missing feed URL becomes an empty string.
    GlobalStruct::currentFeedUrl = podcast->feedUrl.value_or(QString());
    GlobalStruct::currentPodcast = {podcast};
    auto* page = new EpisodesViewController;
    page->isFromMain = true;
    present(new NavigationController(page), true);
}

void ViewController::didSelectRow(TableView& table, const IndexPath& indexPath)
{
    const int row = indexPath.row;
    if (&table == tableViewSearch) {
        // The keyboard closes even when the row is past the results and nothing opens.
        searchTextField->resignFirstResponder();
        table.deselectRow(indexPath, true);
        if (row < podcasts.size()) {
            openPodcastPage(podcasts.at(row));
            // The overlay goes only after a podcast was opened.
            dismissOverlay();
        }
        return;
    }
    table.deselectRow(indexPath, true);
    switch (GlobalStruct::segmentIndex) {
    case 0:
        if (row < GlobalStruct::topPodcasts.size()) {
            openPodcastPage(GlobalStruct::topPodcasts.at(row));
        }
        return;
    case 1:
        if (indexPath.section == RecentlyUpdated) {
            if (row < GlobalStruct::timelineEpisodes.size()) {
                const EpisodePtr entry = GlobalStruct::timelineEpisodes.at(row);
                // The entry goes to the front of the requested episodes and playNew is posted;
                // playing is left to whatever observes that notification.
                GlobalStruct::extraDetails = Timeline::podcastOf(*entry);
                GlobalStruct::requestedEpisodes.insert(0, entry);
                NotificationCenter::defaultCenter().post(QStringLiteral("playNew"), this);
            }
        } else if (indexPath.section == Playlist) {
            if (row < GlobalStruct::queuedEpisodes.size()) {
                // The row number is stored as the queue position before playFromPlaylist is
                // called.
                GlobalStruct::queueIndex = row;
                playFromPlaylist();
            }
        } else if (row < GlobalStruct::bookmarkedPodcasts.size()) {
            openPodcastPage(GlobalStruct::bookmarkedPodcasts.at(row));
        }
        return;
    default:
        // The genre's id and title are stored before the screen is made, since it reads them on
        // load. Presented in its own navigation controller, it keeps isCrossHidden false and so
        // shows its close button.
        if (row < GlobalStruct::categoryIds.size()) {
            GlobalStruct::categoryId = GlobalStruct::categoryIds.at(row);
            GlobalStruct::categoryTitle = GlobalStruct::categoryTitles.at(row);
            present(new NavigationController(new CategoriesViewController), true);
        }
        return;
    }
}

std::optional<Menu> ViewController::contextMenuForRow(TableView& table, const IndexPath& indexPath, const QPointF&)
{
    return rowMenu(table, indexPath);
}

std::optional<Menu> ViewController::rowMenu(TableView& table, const IndexPath& indexPath)
{
    const int row = indexPath.row;
    if (&table == tableViewSearch) {
        // Search results only offer to subscribe.
        return row < podcasts.size() ? std::optional(RowMenus::subscribe(podcasts.at(row))) : std::nullopt;
    }
    switch (GlobalStruct::segmentIndex) {
    case 0:
        if (row < GlobalStruct::topPodcasts.size()) {
            return popularRowMenu(GlobalStruct::topPodcasts.at(row));
        }
        return std::nullopt;
    case 1:
        if (indexPath.section == RecentlyUpdated) {
            // Recently updated rows have no menu, and neither do genre rows below.
            return std::nullopt;
        }
        if (indexPath.section == Playlist) {
            if (row < GlobalStruct::queuedEpisodes.size()) {
                return removeFromPlaylistMenu(GlobalStruct::queuedEpisodes.at(row));
            }
            return std::nullopt;
        }
        if (row < GlobalStruct::bookmarkedPodcasts.size()) {
            return removeFromSubscriptionsMenu(GlobalStruct::bookmarkedPodcasts.at(row));
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

Menu ViewController::popularRowMenu(const PodcastPtr& podcast)
{
    // Whether the podcast is subscribed is checked when the menu is built, so the menu offers the
    // opposite action.
    if (Subscriptions::contains(podcast)) {
        return RowMenus::single("Remove from Subscriptions", "xmark", [this, podcast] { unsubscribeTopPodcast(podcast); });
    }
    return RowMenus::subscribe(podcast);
}

Menu ViewController::removeFromPlaylistMenu(const EpisodePtr& episode)
{
    return RowMenus::single("Remove from Playlist", "xmark", [this, episode] { removeFromPlaylist(episode); });
}

Menu ViewController::removeFromSubscriptionsMenu(const PodcastPtr& podcast)
{
    return RowMenus::single("Remove from Subscriptions", "xmark", [this, podcast] { removeSubscription(podcast); });
}

void ViewController::unsubscribeTopPodcast(const PodcastPtr& podcast)
{
    Subscriptions::unsubscribe(podcast);
}

void ViewController::removeFromPlaylist(const EpisodePtr& episode)
{
    // Every entry holding this same episode pointer leaves the panel's list.
    GlobalStruct::queuedEpisodes.removeAll(episode);
    // The player's queue is a list of its own, which holds the playing episode too: the entry
    // to take out is a queued one with the episode's address, never the one playing.
    bool removed = false;
    // The loop stops at the first removal. The && order means player->remove is called only for a
    // non-current item with a matching stream URL, and its result decides whether the search ends.
    for (int index = 0; index < player->itemCount() && !removed; ++index) {
        const AudioItemPtr item = player->item(index);
        removed = index != player->currentIndex() && item && item->getSourceUrl() == episode->streamUrl &&
                  player->remove(index);
    }
    // A miss is only logged; the panel's list has already changed and is still reloaded and saved.
    if (!removed) {
        Console::print(QStringLiteral("error removing from playlist"));
    }
    reloadListPanel();
    LibraryFiles::save(LibraryFile::QueuedEpisodes);
}

void ViewController::removeSubscription(const PodcastPtr& podcast)
{
    // Every row that stands for the same podcast goes with it, or the podcast would still
    // count as subscribed everywhere else.
    Subscriptions::unsubscribe(podcast);
    reloadListPanel();
}

std::optional<DragItem> ViewController::itemForBeginningDrag(TableView& table, const IndexPath& indexPath)
{
    // Only playlist rows of the main table in Library mode can be dragged.
    if (&table != tableView || !isLibraryPlaylist(indexPath) || indexPath.row >= GlobalStruct::queuedEpisodes.size()) {
        return std::nullopt;
    }
    // The episode pointer itself travels as the local object, so the drop can find it wherever it
    // now stands.
    return DragItem{QVariant::fromValue(GlobalStruct::queuedEpisodes.at(indexPath.row)), std::nullopt};
}

DropProposal ViewController::dropSessionDidUpdate(TableView&, const std::optional<IndexPath>&)
{
    // Every update proposes a move into the position under the drag.
    return {DropOperation::Move, DropIntent::InsertAtDestinationIndexPath};
}

void ViewController::performDrop(TableView& table, const DropCoordinator& coordinator)
{
    IndexPath destination;
    if (coordinator.destinationIndexPath) {
        destination = *coordinator.destinationIndexPath;
    } else {
        // With no destination, the drop goes past the last row of the last section: in Library
        // mode with 5 subscriptions that is section 2, row 5, which the move later clamps to the
        // end of the playlist.
        const int last = table.numberOfSections() - 1;
        destination = IndexPath{last, table.numberOfRows(last)};
    }
    for (const DragItem& item : coordinator.items) {
        if (!item.sourceIndexPath) {
            continue; // not from this table
        }
        const IndexPath source = *item.sourceIndexPath;
        // Each move runs later on the event loop, after the drop has returned, and every item uses
        // the same destination.
        QTimer::singleShot(0, this, [this, item, source, destination] { moveDroppedEpisode(item, source, destination); });
    }
}

void ViewController::moveDroppedEpisode(const DragItem& item, const IndexPath& from, const IndexPath& to)
{
    // Items that carry no episode are ignored.
    if (!item.localObject.canConvert<EpisodePtr>()) {
        return;
    }
    // The episode moves, wherever it stands now (a restore may have changed the list since the
    // drag began); a drop beyond the playlist puts it last.
    const EpisodePtr episode = item.localObject.value<EpisodePtr>();
    QList<EpisodePtr>& queue = GlobalStruct::queuedEpisodes;
    // The source row is used while it still holds the episode; otherwise the list is searched, and
    // a missing episode ends the move.
    qsizetype index = from.row < queue.size() && queue.at(from.row) == episode ? from.row : queue.indexOf(episode);
    if (index < 0) {
        return;
    }
    queue.removeAt(index);
    // The row is clamped into the shortened list: in a queue of 4, a drop at row 9 leaves 3
    // entries after the removal and inserts at 3, the end.
    queue.insert(std::clamp<qsizetype>(to.row, 0, queue.size()), episode);
    reloadListPanel();
    // Saved, or the next read of the library files would bring the old order back.
    LibraryFiles::save(LibraryFile::QueuedEpisodes);
}
