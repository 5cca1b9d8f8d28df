// The podcast page's "more" sheet and the buttons of its rows: subscribing, the artist's and
// the genre's lists, marking every episode, the order of the episodes, sharing the feed and an
// episode's details.
#include "Episodes/EpisodesViewController.h"

#include "Cells/DiscCell.h"
#include "Episodes/SingleEpisodeViewController.h"
#include "Library/CategoriesViewController.h"
#include "Model/GlobalStruct.h"
#include "Other/GlobalExtensions.h"
#include "Services/LibraryFiles.h"
#include "Services/SettingsKeys.h"
#include "Services/Subscriptions.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/system/ShareSheet.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/NavigationController.h"

#include <QSet>

namespace {

// A default-style entry with the named system symbol, its text aligned left.
AlertAction sheetEntry(const QString& title, const char* symbol, std::function<void()> handler)
{
    return AlertAction(title, AlertAction::Style::Default, std::move(handler),
                       Image::systemSymbol(QString::fromLatin1(symbol)), Qt::AlignLeft);
}

} // namespace

void EpisodesViewController::moreTap()
{
    Haptics::impact();
    // An empty list means the podcast is not subscribed. Each entry captures this list, so the
    // entry that is tapped acts on the state from when the sheet was built.
    const QList<PodcastPtr> matches = Subscriptions::matching(m_podcast);
    std::optional<QString> message;
    // The message is the feed's description without its HTML. If the feed has not loaded or has no
    // description, the sheet shows no message.
    if (!episodes.isEmpty() && episodes.first().description) {
        message = strippingHTML(*episodes.first().description);
    }
    auto* sheet = new AlertController(std::nullopt, message, AlertController::Style::ActionSheet, this);
    if (matches.isEmpty()) {
        sheet->addAction(sheetEntry(QStringLiteral("  ") + Localization::tr("Subscribe"), "bookmark",
                                    [this, matches] { toggleSubscriptionFromMenu(matches); }));
    } else {
        sheet->addAction(sheetEntry(QStringLiteral("  Remove from Subscriptions"), "xmark",
                                    [this, matches] { toggleSubscriptionFromMenu(matches); }));
    }
    // Without an artist name, the title ends after "More by ".
    sheet->addAction(sheetEntry(u' ' + Localization::tr("More by") + u' ' + m_podcast->artistName.value_or(QString()),
                                "square.stack", [this] { moreBy(); }));
    sheet->addAction(sheetEntry(u' ' + Localization::tr("Mark All as Played"), "checkmark.circle", [this] { markAllPlayed(); }));
    sheet->addAction(sheetEntry(u' ' + Localization::tr("Mark All as Unplayed"), "xmark.circle", [this] { markAllUnplayed(); }));
    sheet->addAction(sheetEntry(u' ' + Localization::tr("Flip Order"), "arrow.swap", [this] { flipOrder(); }));
    sheet->addAction(sheetEntry(Localization::tr(" Share"), "square.and.arrow.up", [this] { sharePodcast(); }));
    sheet->addAction(AlertAction(Localization::tr("Dismiss"), AlertAction::Style::Cancel, {}));
    sheet->setMessageAlignment(Qt::AlignLeft);
    // The sheet is anchored to the "more" button.
    sheet->setSourceView(btn2, btn2->bounds());
    present(sheet, true);
}

// A non-empty list unsubscribes and posts "refreshTable". An empty list subscribes and posts
// "reloadTablesLibrary".
void EpisodesViewController::toggleSubscriptionFromMenu(const QList<PodcastPtr>& matches)
{
    if (!matches.isEmpty()) {
        Subscriptions::unsubscribe(m_podcast);
        // The Library list must not go on showing the podcast.
        NotificationCenter::defaultCenter().post(QStringLiteral("refreshTable"), this);
    } else {
        Subscriptions::subscribe(m_podcast);
        NotificationCenter::defaultCenter().post(QStringLiteral("reloadTablesLibrary"), this);
    }
    // The header's button shows what the list holds now, whichever of the two was used.
    if (DiscCell* header = visibleHeader()) {
        header->configure(*m_podcast, Subscriptions::contains(m_podcast));
    }
}

void EpisodesViewController::toggleSubscribe()
{
    Haptics::selection();
    // Unlike the sheet, this looks up the subscription state at tap time.
    toggleSubscriptionFromMenu(Subscriptions::matching(m_podcast));
}

DiscCell* EpisodesViewController::visibleHeader() const
{
    // Gives null when row 0 of section 0 is not on screen or is not a DiscCell, and callers then
    // skip the update.
    return qobject_cast<DiscCell*>(tableView->cellForRow(IndexPath{0, 0}));
}

void EpisodesViewController::pushScreen(ViewControllerBase* screen)
{
    // When there is no navigation controller, the new screen is deleted, so this call always takes
    // ownership of it.
    if (NavigationController* navigation = navigationController()) {
        navigation->pushViewController(screen, true);
    } else {
        delete screen;
    }
}

void EpisodesViewController::moreBy()
{
    // The artist name serves as both the id and the title, and is an empty string when there is
    // none.
    GlobalStruct::categoryId = m_podcast->artistName.value_or(QString());
    GlobalStruct::categoryTitle = m_podcast->artistName.value_or(QString());
    auto* list = new CategoriesViewController;
    list->isArtist = true;
    list->isCrossHidden = true;
    pushScreen(list);
}

void EpisodesViewController::genreTap(Button* button)
{
    Haptics::selection();
    // The button's title is looked up among the Topics titles, and the same index is then read
    // from categoryIds. For example, a title at index 3 takes categoryIds[3], so the two lists
    // have to stay in the same order.
    const qsizetype index = GlobalStruct::categoryTitles.indexOf(button->title());
    if (index < 0) {
        return; // a genre of the directory that is not one of the Topics
    }
    GlobalStruct::categoryId = GlobalStruct::categoryIds.at(index);
    GlobalStruct::categoryTitle = GlobalStruct::categoryTitles.at(index);
    auto* list = new CategoriesViewController;
    list->isCrossHidden = true;
    pushScreen(list);
}

void EpisodesViewController::detailTap(Button* button)
{
    Haptics::selection();
    // The button's tag holds the row in episodes1, and a tag out of range pushes nothing.
    const int row = button->tag();
    if (row < 0 || row >= episodes1.size()) {
        return;
    }
    auto* details = new SingleEpisodeViewController;
    // The details screen gets the row's episode, plus the feed once it has loaded.
    details->episodesEp = {episodes1.at(row)};
    if (!episodes.isEmpty()) {
        details->episodes = {episodes.first()};
    }
    pushScreen(details);
}

void EpisodesViewController::markAllPlayed()
{
    if (episodes1.isEmpty()) {
        return;
    }
    // Appending every address and removing the repeats once ends as one episode at a time
    // would, without going over the whole list for each of thousands of episodes.
    for (const EpisodePtr& episode : std::as_const(episodes1)) {
        GlobalStruct::markedEpisodes.append(episode->streamUrl);
    }
    GlobalStruct::markedEpisodes = removingDuplicates(GlobalStruct::markedEpisodes);
    // Redraws the rows on screen so they show the new marks.
    refreshVisibleRows();
    // Saved, or the next activation reads the file back and the marks are gone.
    LibraryFiles::save(LibraryFile::MarkedEpisodes);
}

void EpisodesViewController::markAllUnplayed()
{
    if (episodes1.isEmpty()) {
        return;
    }
    // A set of this page's addresses, so that each mark is checked in constant time instead of by
    // a search through episodes1.
    QSet<QString> addresses;
    for (const EpisodePtr& episode : std::as_const(episodes1)) {
        addresses.insert(episode->streamUrl);
    }
    GlobalStruct::markedEpisodes.removeIf([&addresses](const QString& address) { return addresses.contains(address); });
    refreshVisibleRows();
    LibraryFiles::save(LibraryFile::MarkedEpisodes);
}

void EpisodesViewController::flipOrder()
{
    // The order is global and saved, so it also holds for pages opened later and after a restart.
    GlobalStruct::currentOrderNormal = !GlobalStruct::currentOrderNormal;
    SettingsKeys::write(SettingsKeys::currentOrderNormal, GlobalStruct::currentOrderNormal);
    if (!episodes.isEmpty()) {
        // The sort always starts from feed order, so episodes with the same date keep their feed
        // order whichever way the list has been flipped before.
        QList<EpisodePtr> sorted = m_feedOrder;
        sortEpisodesByDate(sorted, GlobalStruct::currentOrderNormal);
        episodes1 = sorted;
    }
    // The table reloads even before the feed has loaded.
    tableView->reloadData();
}

void EpisodesViewController::sharePodcast()
{
    // Shares the feed address, or an empty text when the podcast has none.
    auto* sheet = new TextShareSheet(m_podcast->feedUrl.value_or(QString()), this);
    sheet->setSourceView(btn2, btn2->bounds());
    present(sheet, true);
}
