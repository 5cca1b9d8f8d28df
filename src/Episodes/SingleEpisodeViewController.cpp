/*
 * The "Details" screen shows one episode in a plain list with one row. viewDidLoad builds the
 * close button, which goes into the bar only when isFromMain is set, and a table sized to the
 * whole view. Each time the screen appears, it schedules a store review request two seconds later,
 * unless this version has already been asked. The wait runs through a scheduler shared by every
 * instance; it is the main queue unless a function has been set. Links tapped in the row's label
 * go through openTappedLink to the browser.
 */
#include "Episodes/SingleEpisodeViewController.h"

#include "Cells/SingleEpisodeTableViewCell.h"
#include "Episodes/ModalShell.h"
#include "Other/SmallControls.h"
#include "Services/SettingsKeys.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/MainQueue.h"
#include "platform/system/Browser.h"
#include "platform/system/StoreReview.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Haptics.h"

#include <QCoreApplication>
#include <cmath>

namespace {

constexpr int reviewDelayMilliseconds = 2000;

SingleEpisodeViewController::Scheduler& reviewScheduler()
{
    // A function-local static shared by every instance. It starts empty, which selects the main
    // queue.
    static SingleEpisodeViewController::Scheduler scheduler;
    return scheduler;
}

} // namespace

SingleEpisodeViewController::SingleEpisodeViewController(QObject* parent)
    : ViewControllerBase(parent)
{
}

void SingleEpisodeViewController::setReviewScheduler(Scheduler scheduler)
{
    reviewScheduler() = std::move(scheduler);
}

void SingleEpisodeViewController::viewDidLoad()
{
    view()->setBackgroundColor(Colors::background());
    styleModalNavigationBar(this);
    setTitle(Localization::tr("Details"));

    btn1 = makeCloseButton([this] { closeTap(); });
    // The button is parented to the view and hidden, so it has an owner even when it is not placed
    // in the bar.
    btn1->setParent(view());
    btn1->hide();
    if (isFromMain) {
        navigationItem()->setLeftBarButtonItem(btn1, true);
    }

    tableView = new TableView(TableViewStyle::Plain, view());
    tableView->registerClass<SingleEpisodeTableViewCell>(QStringLiteral("cell"));
    tableView->setDelegate(this);
    tableView->setDataSource(this);
    tableView->setBackgroundColor(Colors::background());
    tableView->setEstimatedRowHeight(89);
    // Called directly so the table has a frame before the first layout pass.
    viewDidLayoutSubviews();
    tableView->show();
}

void SingleEpisodeViewController::viewDidLayoutSubviews()
{
    const QRectF bounds = view()->bounds();
    // The size is rounded down, so a width of 375.5 gives a frame 375 wide.
    tableView->setFrame(QRectF(0, 0, std::floor(bounds.width()), std::floor(bounds.height())));
}

void SingleEpisodeViewController::viewDidAppear(bool)
{
    scheduleReviewRequest();
}

void SingleEpisodeViewController::scheduleReviewRequest()
{
    // The version is the build's; a build without one never asks.
    const QString version = QCoreApplication::applicationVersion();
    // The key is written only when the request runs, so this compares against the version that was
    // last actually asked.
    if (version.isEmpty() || SettingsKeys::read(SettingsKeys::lastVersionPromptedForReviewKey) == version) {
        return;
    }
    // The request does not depend on the screen: it is made also when the screen has closed.
    const auto request = [version] {
        StoreReview::requestReview();
        SettingsKeys::write(SettingsKeys::lastVersionPromptedForReviewKey, version);
    };
    if (reviewScheduler()) {
        reviewScheduler()(reviewDelayMilliseconds, request);
    } else {
        MainQueue::asyncAfter(reviewDelayMilliseconds, request);
    }
}

int SingleEpisodeViewController::numberOfRows(TableView&, int)
{
    return 1;
}

TableViewCell* SingleEpisodeViewController::cellForRow(TableView& table, const IndexPath& indexPath)
{
    auto* cell = static_cast<SingleEpisodeTableViewCell*>(table.dequeueReusableCell(QStringLiteral("cell"), indexPath));
    // With no episode the cell is returned unconfigured.
    if (!episodesEp.isEmpty()) {
        if (!episodes.isEmpty()) {
            cell->configure(*episodesEp.first(), episodes.first());
        } else {
            cell->configure(*episodesEp.first());
        }
    }
    cell->artistNameLabel->setOnTap([this](const MarkupElement& element) { openTappedLink(element); });
    cell->setBackgroundColor(Colors::background());
    // The selected background has the same colour as the cell, so a tap shows no highlight.
    auto* selected = new View;
    selected->setBackgroundColor(Colors::background());
    cell->setSelectedBackgroundView(selected);
    return cell;
}

void SingleEpisodeViewController::didSelectRow(TableView& table, const IndexPath& indexPath)
{
    // The row has no action, so the selection is cleared at once.
    table.deselectRow(indexPath, true);
}

void SingleEpisodeViewController::openTappedLink(const MarkupElement& element)
{
    QUrl address;
    if (const auto* tag = std::get_if<MarkupTag>(&element)) {
        // Other tags, and "a" tags without an "href", open nothing.
        if (tag->name != u"a" || !tag->attributes.contains(QStringLiteral("href"))) {
            return;
        }
        address = QUrl(tag->attributes.value(QStringLiteral("href")).trimmed());
    } else {
        QString text = std::get<QUrl>(element).toString();
        if (!text.contains(QStringLiteral("http"))) {
            text.prepend(QStringLiteral("http://"));
        }
        address = QUrl(text);
    }
    Browser::open(address); // web pages only; any other address opens nothing
}

void SingleEpisodeViewController::closeTap()
{
    dismiss(true);
}

void SingleEpisodeViewController::dismissTap()
{
    Haptics::impact();
    dismiss(true);
}

QList<KeyCommand> SingleEpisodeViewController::keyCommands() const
{
    // keyCommands is const, so the const is cast away to reach the non-const dismissTap.
    return {dismissKeyCommand([this] { const_cast<SingleEpisodeViewController*>(this)->dismissTap(); })};
}
