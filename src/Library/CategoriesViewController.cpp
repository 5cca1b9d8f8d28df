/*
 * Fetches one list of directory podcasts and shows it as a table of ShowCell rows. Loading builds
 * the table, adds the close button unless isCrossHidden is set, empties the list and asks the
 * shared FetchContent once. The reply replaces discoverTopicPodcasts and reloads the table. Row
 * count, cells, selection and the row menu all read that one list, and each checks the row against
 * the list's size. A chosen row writes the podcast into GlobalStruct before the episodes screen is
 * pushed.
 */
#include "Library/CategoriesViewController.h"

#include "Cells/ShowCell.h"
#include "Episodes/EpisodesViewController.h"
#include "Episodes/ModalShell.h"
#include "Library/RowMenus.h"
#include "Model/GlobalStruct.h"
#include "Other/SmallControls.h"
#include "Services/FetchContent.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/NavigationController.h"

#include <QPointer>

CategoriesViewController::CategoriesViewController(QObject* parent)
    : ViewControllerBase(parent)
{
}

void CategoriesViewController::viewDidLoad()
{
    view()->setBackgroundColor(Colors::background());
    styleModalNavigationBar(this);
    setTitle(GlobalStruct::categoryTitle);

    // The table is sized in viewDidLayoutSubviews, not here, so it follows every change of the
    // view's bounds.
    tableView = new TableView(TableViewStyle::Plain, view());
    tableView->registerClass<ShowCell>(QStringLiteral("ShowCell"));
    tableView->setDelegate(this);
    tableView->setDataSource(this);
    tableView->setBackgroundColor(Colors::background());
    tableView->setEstimatedRowHeight(TableViewDelegate::automaticDimension);
    tableView->setShowsVerticalScrollIndicator(false);
    tableView->show();

    btn1 = makeCloseButton([this] { closeTap(); });
    // Owned by the view even when it is not shown, so that it goes with the screen.
    btn1->setParent(view());
    btn1->hide();
    if (!isCrossHidden) {
        navigationItem()->setLeftBarButtonItem(btn1, true);
    }
    // The table starts with zero rows until the reply arrives.
    discoverTopicPodcasts.clear();
    requestPodcasts();
}

void CategoriesViewController::requestPodcasts()
{
    // The answer may come after the screen has closed; then nothing is shown.
    QPointer<CategoriesViewController> guard(this);
    const auto show = [guard](const QList<PodcastPtr>& podcasts) {
        if (guard) {
            guard->discoverTopicPodcasts = podcasts;
            // The reload comes after the assignment, since numberOfRows and cellForRow read the
            // list at reload time.
            guard->tableView->reloadData();
        }
    };
    if (isArtist) {
        FetchContent::shared().searchPodcasts(GlobalStruct::categoryId, show);
    } else {
        // Only the chart takes the country code, which is empty when the region picker's All is
        // chosen.
        FetchContent::shared().fetchTopPodcasts(GlobalStruct::categoryId, QStringLiteral("200"),
                                                GlobalStruct::countryCode, show);
    }
}

void CategoriesViewController::viewDidLayoutSubviews()
{
    tableView->setFrame(view()->bounds());
}

void CategoriesViewController::closeTap()
{
    Haptics::impact();
    dismiss(true);
}

int CategoriesViewController::numberOfRows(TableView&, int)
{
    return int(discoverTopicPodcasts.size());
}

TableViewCell* CategoriesViewController::cellForRow(TableView& table, const IndexPath& indexPath)
{
    // The cast holds because the table was registered with ShowCell under this identifier on load.
    auto* cell = static_cast<ShowCell*>(table.dequeueReusableCell(QStringLiteral("ShowCell"), indexPath));
    // A row past the list keeps whatever a reused cell showed before.
    if (indexPath.row < discoverTopicPodcasts.size()) {
        cell->configure(*discoverTopicPodcasts.at(indexPath.row));
    }
    cell->setBackgroundColor(Colors::clear());
    return cell;
}

void CategoriesViewController::didSelectRow(TableView& table, const IndexPath& indexPath)
{
    table.deselectRow(indexPath, true);
    if (indexPath.row >= discoverTopicPodcasts.size()) {
        return;
    }
    const PodcastPtr& podcast = discoverTopicPodcasts.at(indexPath.row);
    // A podcast without a feed URL stores an empty string.
    GlobalStruct::currentFeedUrl = podcast->feedUrl.value_or(QString());
    GlobalStruct::currentPodcast = {podcast};
    // Outside a navigation controller nothing is pushed, though the globals are already set.
    if (NavigationController* navigation = navigationController()) {
        navigation->pushViewController(new EpisodesViewController, true);
    }
}

std::optional<Menu> CategoriesViewController::contextMenuForRow(TableView&, const IndexPath& indexPath, const QPointF&)
{
    if (indexPath.row >= discoverTopicPodcasts.size()) {
        return std::nullopt;
    }
    return subscribeMenu(indexPath);
}

Menu CategoriesViewController::subscribeMenu(const IndexPath& indexPath)
{
    // The menu keeps the podcast its row showed when it opened.
    return RowMenus::subscribe(discoverTopicPodcasts.value(indexPath.row));
}
