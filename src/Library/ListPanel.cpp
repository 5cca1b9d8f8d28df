// The list panel's sections, rows and headers, for the main list in its three modes and for
// the search overlay's results.
#include "Player/ViewController.h"

#include "Cells/CategoryCell.h"
#include "Cells/ShowCell.h"
#include "Model/GlobalStruct.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <QPointer>
#include <algorithm>

namespace {

constexpr double headerHeight = 40;

// The Library's sections; a section index other than 0 and 1 is served as the subscriptions.
enum class LibrarySection { RecentlyUpdated, Playlist, Subscriptions };

LibrarySection librarySection(int section)
{
    return section == 0 ? LibrarySection::RecentlyUpdated
        : section == 1  ? LibrarySection::Playlist
                        : LibrarySection::Subscriptions;
}

int libraryRowCount(LibrarySection section)
{
    switch (section) {
    case LibrarySection::RecentlyUpdated:
        return int(GlobalStruct::timelineEpisodes.size());
    case LibrarySection::Playlist:
        return int(GlobalStruct::queuedEpisodes.size());
    case LibrarySection::Subscriptions:
        break;
    }
    return int(GlobalStruct::bookmarkedPodcasts.size());
}

bool isTopGenreRow(int row)
{
    static constexpr int rows[] = {0, 7, 13, 14, 20, 26, 31, 36, 37, 38, 39, 47, 51, 56, 61, 66};
    return std::find(std::begin(rows), std::end(rows), row) != std::end(rows);
}

// The row's colour, also while it is selected: a chosen row shows no highlight.
void setRowBackground(TableViewCell* cell, const Color& color)
{
    cell->setBackgroundColor(color);
    if (!cell->selectedBackgroundView()) {
        cell->setSelectedBackgroundView(new View);
    }
    cell->selectedBackgroundView()->setBackgroundColor(color);
}

void fillPodcastRow(TableViewCell* cell, const QList<PodcastPtr>& podcasts, int row)
{
    auto* show = qobject_cast<ShowCell*>(cell);
    if (show && row < podcasts.size()) {
        show->configure(*podcasts.at(row));
    }
}

void fillEpisodeRow(TableViewCell* cell, const QList<EpisodePtr>& episodes, int row, bool showDate)
{
    auto* show = qobject_cast<ShowCell*>(cell);
    if (show && row < episodes.size()) {
        show->configure(*episodes.at(row), showDate);
    }
}

void fillGenreRow(TableViewCell* cell, int row)
{
    auto* category = qobject_cast<CategoryCell*>(cell);
    if (!category || row >= GlobalStruct::categoryTitles.size()) {
        return;
    }
    const bool topGenre = isTopGenreRow(row);
    category->titleLabel->setText(GlobalStruct::categoryTitles.at(row));
    category->titleLabel->setTextColor(topGenre ? Colors::label() : Colors::secondaryLabel());
    category->podcastImageView->setImage(
        topGenre ? Image::systemSymbol(QStringLiteral("cube.box"), {16, SymbolWeight::Regular}).tinted(Colors::secondaryLabel())
                 : Image());
    category->podcastImageView->setContentMode(ContentMode::AspectFit);
    category->layoutIfNeeded();
}

// By title, a missing one counting as empty, in plain character order (no case folding, no
// locale: every upper-case Latin initial before every lower-case one). Sorted again only when
// the list has changed since its last sort, so that the many reloads that leave it alone (a
// refresh of the timeline asks for one after every feed it merges) cost the same however many
// subscriptions there are. The copy kept of the sorted list shares its storage until the list
// is changed in any way (Qt's copy on write), and the records and their titles never change.
void sortSubscriptions()
{
    static QList<PodcastPtr> lastSorted;
    QList<PodcastPtr>& podcasts = GlobalStruct::bookmarkedPodcasts;
    if (podcasts.isSharedWith(lastSorted)) {
        return;
    }
    std::stable_sort(podcasts.begin(), podcasts.end(), [](const PodcastPtr& a, const PodcastPtr& b) {
        return a->trackName.value_or(QString()) < b->trackName.value_or(QString());
    });
    lastSorted = podcasts;
}

// A Library section header. The section's "more" button is one object that moves into each
// new header; it moves out again before the header goes (the table drops headers that leave
// the screen), so it is never deleted with one.
class LibraryHeader : public View {
public:
    explicit LibraryHeader(QWidget* keeper)
        : m_keeper(keeper)
    {
    }
    ~LibraryHeader() override
    {
        if (m_more && m_keeper && m_more->parentWidget() == this) {
            m_more->hide();
            m_more->setParent(m_keeper);
        }
    }
    void hold(Button* more)
    {
        m_more = more;
        more->setParent(this);
        more->show();
    }

private:
    QPointer<QWidget> m_keeper; // gone when the whole screen goes
    QPointer<Button> m_more;
};

} // namespace

int ViewController::numberOfSections(TableView& table)
{
    return &table != tableViewSearch && GlobalStruct::segmentIndex == 1 ? 3 : 1;
}

int ViewController::numberOfRows(TableView& table, int section)
{
    if (&table == tableViewSearch) {
        return int(podcasts.size());
    }
    switch (GlobalStruct::segmentIndex) {
    case 0:
        return int(GlobalStruct::topPodcasts.size());
    case 1:
        return libraryRowCount(librarySection(section));
    default:
        return int(GlobalStruct::categoryTitles.size());
    }
}

TableViewCell* ViewController::cellForRow(TableView& table, const IndexPath& indexPath)
{
    const int row = indexPath.row;
    if (&table == tableViewSearch) {
        TableViewCell* cell = table.dequeueReusableCell(QStringLiteral("ShowCell0"), indexPath);
        fillPodcastRow(cell, podcasts, row);
        setRowBackground(cell, Colors::tertiarySystemBackground());
        return cell;
    }
    TableViewCell* cell = nullptr;
    switch (GlobalStruct::segmentIndex) {
    case 0:
        cell = table.dequeueReusableCell(QStringLiteral("ShowCell"), indexPath);
        fillPodcastRow(cell, GlobalStruct::topPodcasts, row);
        break;
    case 1:
        switch (librarySection(indexPath.section)) {
        case LibrarySection::RecentlyUpdated:
            cell = table.dequeueReusableCell(QStringLiteral("ShowCellT"), indexPath);
            fillEpisodeRow(cell, GlobalStruct::timelineEpisodes, row, true);
            break;
        case LibrarySection::Playlist:
            cell = table.dequeueReusableCell(QStringLiteral("ShowCell2"), indexPath);
            fillEpisodeRow(cell, GlobalStruct::queuedEpisodes, row, false);
            break;
        case LibrarySection::Subscriptions:
            cell = table.dequeueReusableCell(QStringLiteral("ShowCell3"), indexPath);
            fillPodcastRow(cell, GlobalStruct::bookmarkedPodcasts, row);
            break;
        }
        break;
    default:
        cell = table.dequeueReusableCell(QStringLiteral("CategoryCell"), indexPath);
        fillGenreRow(cell, row);
        break;
    }
    setRowBackground(cell, Colors::background());
    return cell;
}

View* ViewController::viewForHeader(TableView& table, int section)
{
    if (&table == tableViewSearch || GlobalStruct::segmentIndex != 1) {
        return nullptr;
    }
    return makeLibraryHeader(table, section);
}

View* ViewController::makeLibraryHeader(TableView& table, int section)
{
    static const char* const titles[] = {"Recently Updated", "Playlist", "Subscriptions"};
    const LibrarySection kind = librarySection(section);
    const bool filled = libraryRowCount(kind) > 0;
    // The table's width, not the screen's: the buttons must lie inside the table to be reached.
    const double width = Views::bounds(&table).width();

    auto* header = new LibraryHeader(m_unplaced.get());
    header->setFrame(QRectF(0, 0, width, headerHeight));
    header->setBackgroundColor(Colors::background());
    auto* label = new Label(header);
    label->setFrame(QRectF(20, 0, width, headerHeight));
    label->setBackgroundColor(Colors::clear());
    label->setTextColor(Colors::secondaryLabel());
    label->setFont(Fonts::preferred(TextStyle::Title3));
    label->setText(filled ? Localization::tr(titles[int(kind)]) : QString());

    Button* more = kind == LibrarySection::RecentlyUpdated ? moreButton0
        : kind == LibrarySection::Subscriptions            ? moreButton
                                                           : nullptr;
    if (more && filled) {
        more->setFrame(QRectF(width - 60, 4, 40, 36));
        header->hold(more);
    }
    return header;
}

double ViewController::heightForHeader(TableView& table, int section)
{
    if (&table == tableViewSearch || GlobalStruct::segmentIndex != 1) {
        return 0;
    }
    return libraryRowCount(librarySection(section)) > 0 ? headerHeight : 0;
}

void ViewController::reloadListPanel()
{
    // The subscriptions take their order here, before any row is built, so the rows and the
    // row numbers of the selection and the menus always refer to one order.
    if (GlobalStruct::segmentIndex == 1) {
        sortSubscriptions();
    }
    if (tableView) {
        tableView->reloadData();
    }
    // Every change of the mode or of the lists reloads the panel, so the notice is decided
    // here and nowhere else: it always speaks of the lists the panel shows.
    updateEmptyLibraryNotice();
}

void ViewController::updateEmptyLibraryNotice()
{
    const bool empty = GlobalStruct::bookmarkedPodcasts.isEmpty() && GlobalStruct::queuedEpisodes.isEmpty();
    nothingHere->setAlpha(GlobalStruct::segmentIndex == 1 && empty ? 1 : 0);
}
