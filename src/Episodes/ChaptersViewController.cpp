/*
 * Builds the chapter screen and fills it from one read of the loaded episode's chapters.
 * viewDidLoad makes the table and the indicator, then loadChapters picks the address and hands it
 * to readChapters, whose result goes to showChapters. The isEmp flag switches every table method
 * to a single message row, and didSelectRow stores the chosen start before posting. The read's
 * receiver, m_read, is deleted when the presentation closes.
 */
#include "Episodes/ChaptersViewController.h"

#include "Episodes/ModalShell.h"
#include "Model/GlobalStruct.h"
#include "Services/DownloadPaths.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/SubtitleCell.h"

#include <cmath>

namespace {

// Registered in viewDidLoad and dequeued in cellForRow; the two must match.
const QString cellIdentifier = QStringLiteral("settingsCell");

} // namespace

ChaptersViewController::ChaptersViewController(QObject* parent)
    : ViewControllerBase(parent)
{
}

void ChaptersViewController::viewDidLoad()
{
    view()->setBackgroundColor(Colors::background());
    styleModalNavigationBar(this);
    setTitle(Localization::tr("Chapters"));

    btn1 = addDismissButton(this, [this] { dismissTap(); });

    tableView = addInsetGroupedTable(this, this, this);
    tableView->registerClass<SubtitleCell>(cellIdentifier);
    // Before any result, isEmp is false and chapters is empty, so the table shows no rows while
    // the indicator turns.
    tableView->reloadData();

    activityView = new ActivityIndicator(ActivityIndicator::Style::Medium, view());
    activityView->startAnimating();
    loadChapters();
}

void ChaptersViewController::loadChapters()
{
    // No loaded episode: the message row shows at once and no read starts.
    if (GlobalStruct::currentEpisode.isEmpty()) {
        isEmp = true;
        activityView->stopAnimating();
        tableView->reloadData();
        return;
    }
    const EpisodePtr& episode = GlobalStruct::currentEpisode.first();
    // The downloaded copy holds the same bytes as the stream and reads without the network.
    const std::optional<QString> copy = DownloadPaths::existingCopy(*episode);
    const QUrl address = copy ? QUrl::fromLocalFile(*copy) : QUrl(episode->streamUrl);
    // An address that is not valid leaves the indicator turning and the table empty.
    if (!address.isValid()) {
        return;
    }
    // Parented to the screen and deleted in presentationClosed, so results arriving after that are
    // dropped.
    m_read = new QObject(this);
    readChapters(address, m_read, [this](const ChapterList& list) {
        // A failed read only prints; the indicator keeps turning and no rows appear.
        if (!list.loaded) {
            Console::print(QStringLiteral("error"));
            return;
        }
        showChapters(list);
    });
}

void ChaptersViewController::presentationClosed()
{
    // The QPointer is null if the receiver is already gone, and deleting null does nothing.
    delete m_read;
}

void ChaptersViewController::showChapters(const ChapterList& list)
{
    // Cleared first, so a second result replaces the list rather than adding to it.
    chapters.clear();
    for (const AudioChapter& marker : list.chapters) {
        chapters.append(chapter(marker));
    }
    if (chapters.isEmpty()) {
        isEmp = true;
    }
    activityView->stopAnimating();
    tableView->reloadData();
}

ChaptersViewController::Chapter ChaptersViewController::chapter(const AudioChapter& marker)
{
    // A marker without a title shows "Title".
    return {marker.title.value_or(QStringLiteral("Title")), marker.start};
}

QString ChaptersViewController::timeText(double seconds)
{
    // Single precision, as the times were always shown; beyond the range of whole numbers the
    // nearest one stands in.
    const float single = float(seconds);
    // The clamp keeps the cast in range, and infinities land on the bounds. For example, 3725.4
    // becomes 3725, hours 1, minutes 62 − 60 = 2 and seconds 5, which gives "01:02:05".
    const qint64 whole = std::isnan(single) ? 0 : qint64(std::clamp(double(single), -9.2e18, 9.2e18));
    const qint64 hours = whole / 3600;
    const qint64 minutes = whole / 60 - hours * 60;
    return QString::asprintf("%02lld:%02lld:%02lld", hours, minutes, whole % 60);
}

void ChaptersViewController::viewDidLayoutSubviews()
{
    fitTableBetweenSafeAreaSides(this, tableView);
    // Sized to its own hint, then centred on the table.
    activityView->setFrame(QRectF(QPointF(), activityView->sizeHint()));
    activityView->setCenter(tableView->frame().center());
}

int ChaptersViewController::numberOfRows(TableView&, int)
{
    return isEmp ? 1 : int(chapters.size());
}

TableViewCell* ChaptersViewController::cellForRow(TableView& table, const IndexPath& indexPath)
{
    auto* cell = static_cast<SubtitleCell*>(table.dequeueReusableCell(cellIdentifier, indexPath));
    cell->setBackgroundColor(Colors::grayInDark2());
    if (isEmp) {
        cell->textLabel()->setText(QStringLiteral("This episode doesn't contain any chapter markers"));
        cell->textLabel()->setNumberOfLines(0);
        cell->detailTextLabel()->hide();
        return cell;
    }
    // The row indexes chapters directly; numberOfRows keeps it in range.
    const Chapter& shown = chapters[indexPath.row];
    cell->textLabel()->setText(shown.first);
    cell->textLabel()->setNumberOfLines(1);
    cell->detailTextLabel()->setText(timeText(shown.second));
    cell->detailTextLabel()->setNumberOfLines(0);
    cell->detailTextLabel()->show();
    return cell;
}

void ChaptersViewController::didSelectRow(TableView& table, const IndexPath& indexPath)
{
    table.deselectRow(indexPath, true);
    if (isEmp) {
        return; // the message row stands for no chapter
    }
    // Stored before the post, so a listener reading it on the notice sees the new start.
    GlobalStruct::chapterStartTime = chapters[indexPath.row].second;
    NotificationCenter::defaultCenter().post(QStringLiteral("chapterSelected"), this);
    dismiss(true);
}

void ChaptersViewController::dismissTap()
{
    Haptics::impact();
    dismiss(true);
}

QList<KeyCommand> ChaptersViewController::keyCommands() const
{
    // keyCommands is const, while dismissTap changes the screen.
    return {dismissKeyCommand([this] { const_cast<ChaptersViewController*>(this)->dismissTap(); })};
}
