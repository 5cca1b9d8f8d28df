// The podcast page: its views, the feed and the order of its episodes, the table, the record's
// animations, choosing an episode and closing.
#include "Episodes/EpisodesViewController.h"

#include "Cells/DiscCell.h"
#include "Cells/EpisodeTableViewCell.h"
#include "Episodes/ModalShell.h"
#include "Model/GlobalStruct.h"
#include "Other/SmallControls.h"
#include "Player/DiscStackView.h"
#include "Player/PlayerViews.h"
#include "Services/FeedConversion.h"
#include "Services/FetchContent.h"
#include "Services/LibraryFiles.h"
#include "Services/Subscriptions.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/ImageLoader.h"
#include "platform/net/UrlText.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollIndicator.h"
#include "platform/ui/SmallViews.h"

#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

namespace {

// Section 0 holds the single DiscCell with the record; section 1 holds one row per entry of
// episodes1.
enum Section { Header = 0, Episodes = 1 };

// spinDisc looks for a running turn under this key and this property before it adds one.
const QString kRotationKey = QStringLiteral("rotationanimationkey");
const QString kRotationKeyPath = QStringLiteral("transform.rotation");
constexpr double kRecordSide = 180;
constexpr double kSleeveSide = 200;
constexpr int kCloseDelayMs = 700; // the record is on its way out before the page goes

// Sized first, then centred at (x, 0), then its top edge moved to y.
void place(QWidget* view, double side, double centreX, double top)
{
    // For example, with width 400 the record's centre x is 240. The 180 square is first set at the
    // origin, then centred at (240, 0), which makes x 150. Its top then moves to y, keeping x at
    // 150.
    Views::setFrame(view, QRectF(0, 0, side, side));
    Views::setCenter(view, QPointF(centreX, 0));
    Views::setFrame(view, QRectF(QPointF(Views::frame(view).x(), top), QSizeF(side, side)));
}

// Rows show no selection and let the record reach past them.
void styleRow(TableViewCell* cell)
{
    cell->setBackgroundColor(Colors::clear());
    // Reused cells already carry the clear view from their first use, so it is made only once per
    // cell.
    if (!cell->selectedBackgroundView()) {
        auto* selected = new View;
        selected->setBackgroundColor(Colors::clear());
        cell->setSelectedBackgroundView(selected);
    }
}

} // namespace

EpisodesViewController::EpisodesViewController(QObject* parent)
    : ViewControllerBase(parent)
    , playerSleeve(new ImageView)
    , playingArtworkShadow(new DiscStackView)
    , playingArtwork(new ImageView)
    , playingArtworkImage(new ImageView)
    , playingArtworkHighlight(new ImageView)
    , m_unplaced(std::make_unique<QWidget>())
{
    // The five record views wait, hidden, under m_unplaced until buildRecord moves them into the
    // header cell.
    for (QWidget* view : std::initializer_list<QWidget*>{playerSleeve, playingArtworkShadow, playingArtwork,
                                                         playingArtworkImage, playingArtworkHighlight}) {
        view->setParent(m_unplaced.get());
    }
}

EpisodesViewController::~EpisodesViewController() = default;

void EpisodesViewController::sortEpisodesByDate(QList<EpisodePtr>& list, bool newestFirst)
{
    if (newestFirst) {
        // The sort is stable, so episodes with equal dates keep their feed order either way.
        std::stable_sort(list.begin(), list.end(), [](const EpisodePtr& a, const EpisodePtr& b) { return a->pubDate > b->pubDate; });
    } else {
        std::stable_sort(list.begin(), list.end(), [](const EpisodePtr& a, const EpisodePtr& b) { return a->pubDate < b->pubDate; });
    }
}

void EpisodesViewController::viewDidLoad()
{
    view()->setBackgroundColor(Colors::background());
    // Lets viewDidAppear run the record's entrance once for this page.
    GlobalStruct::episodesAppearAnimationPending = true;
    // Without a current podcast, an all-empty Podcast stands in, so the later calls on m_podcast
    // always have one.
    m_podcast = GlobalStruct::currentPodcast.isEmpty()
        ? std::make_shared<Podcast>(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                    std::nullopt)
        : GlobalStruct::currentPodcast.first();
    m_feedUrl = GlobalStruct::currentFeedUrl;
    styleModalNavigationBar(this);
    setUpBarButtons();

    tableView = new TableView(TableViewStyle::Plain, view());
    tableView->registerClass<EpisodeTableViewCell>(QStringLiteral("cell"));
    tableView->registerClass<DiscCell>(QStringLiteral("DiscCell"));
    tableView->setDelegate(this);
    tableView->setDataSource(this);
    tableView->setBackgroundColor(Colors::background());
    tableView->setEstimatedRowHeight(89);
    ScrollIndicator::install(*tableView);
    // Gives the table its frame before the view's first layout pass.
    viewDidLayoutSubviews();
    tableView->show();

    activityView = new ActivityIndicator(ActivityIndicator::Style::Medium, view());
    activityView->startAnimating();
    activityView->show();
    // The indicator is made first, because finishLoading stops it when the feed's lists arrive.
    requestFeed();
}

void EpisodesViewController::setUpBarButtons()
{
    btn1 = makeCloseButton([this] { closeTap(); });
    btn1->setParent(view());
    btn1->hide();
    // Otherwise the close button stays hidden and the bar has no left item.
    if (isFromMain) {
        navigationItem()->setLeftBarButtonItem(btn1, true);
    }
    btn2 = new Button(view());
    btn2->hide();
    btn2->setImage(Image::systemSymbol(QStringLiteral("ellipsis"), {22, SymbolWeight::Semibold})
                       .tinted(Colors::label().withAlphaComponent(0.5)));
    btn2->setFrame(QRectF(0, 0, 30, 30));
    btn2->setAccessibleName(Localization::tr("More"));
    btn2->addAction([this] { moreTap(); });
    navigationItem()->setRightBarButtonItem(btn2, true);
}

void EpisodesViewController::viewDidLayoutSubviews()
{
    const QRectF bounds = view()->bounds();
    // Whole pixels: a width of 375.6 becomes 375.
    tableView->setFrame(QRectF(0, 0, std::floor(bounds.width()), std::floor(bounds.height())));
    if (activityView) {
        const QSizeF size = activityView->sizeHint();
        activityView->setFrame(QRectF(QPointF(0, 0), size));
        activityView->setCenter(tableView->frame().center());
        // Centred across the table, then its top moved to two thirds of the height: 400 for a
        // height of 600.
        activityView->setFrame(QRectF(QPointF(activityView->frame().x(), bounds.height() / 3 * 2), size));
    }
    // A window can change its width at any time: the record keeps its place in the page.
    if (doneOnce) {
        placeRecord();
    }
}

void EpisodesViewController::requestFeed()
{
    if (!urlFromString(m_feedUrl)) {
        // The page stays as it is, its indicator turning; the console says why.
        Console::print(QStringLiteral("no feed address to read: \"%1\"").arg(m_feedUrl));
        return;
    }
    QPointer<EpisodesViewController> page(this);
    // Results that arrive after the page is destroyed are dropped by the QPointer check.
    FetchContent::shared().fetchFeed(m_feedUrl, [page](const QList<RSSFeed>& feeds) {
        if (page) {
            page->applyFeed(feeds);
        }
    });
}

void EpisodesViewController::applyFeed(const QList<RSSFeed>& feeds)
{
    // The raw feeds are kept for rememberPodcastTitle. An empty answer leaves the indicator
    // turning and no episode rows.
    episodes = feeds;
    if (feeds.isEmpty()) {
        return;
    }
    // Thousands of items take a while to convert and sort: that happens on the pool, and
    // the page only takes the finished lists.
    const bool newestFirst = GlobalStruct::currentOrderNormal;
    QPointer<EpisodesViewController> page(this);
    // Only the first feed becomes episodes.
    QThreadPool::globalInstance()->start([page, feed = feeds.first(), newestFirst] {
        const QList<EpisodePtr> feedOrder = makeEpisodes(feed);
        // feedOrder stays in feed order so showEpisodes can sort again if the order flag changes
        // meanwhile.
        QList<EpisodePtr> sorted = feedOrder;
        sortEpisodesByDate(sorted, newestFirst);
        // The lambda is mutable so the sorted list can be moved into showEpisodes instead of
        // copied.
        MainQueue::async([page, feedOrder, sorted = std::move(sorted), newestFirst]() mutable {
            if (page) {
                page->showEpisodes(feedOrder, std::move(sorted), newestFirst);
            }
        });
    });
}

void EpisodesViewController::showEpisodes(const QList<EpisodePtr>& feedOrder, QList<EpisodePtr> sorted, bool newestFirst)
{
    m_feedOrder = feedOrder;
    if (newestFirst != GlobalStruct::currentOrderNormal) { // flipped while the feed was converted
        sorted = feedOrder;
        sortEpisodesByDate(sorted, GlobalStruct::currentOrderNormal);
    }
    episodes1 = std::move(sorted);
    finishLoading();
}

void EpisodesViewController::finishLoading()
{
    activityView->stopAnimating();
    // Only the episode section reloads; the header cell and the record in it stay as they are.
    tableView->reloadSections({Episodes}, RowAnimation::Fade);
}

int EpisodesViewController::numberOfSections(TableView&)
{
    return 2;
}

int EpisodesViewController::numberOfRows(TableView&, int section)
{
    return section == Header ? 1 : int(episodes1.size());
}

TableViewCell* EpisodesViewController::cellForRow(TableView& table, const IndexPath& indexPath)
{
    if (indexPath.section == Header) {
        auto* cell = static_cast<DiscCell*>(table.dequeueReusableCell(QStringLiteral("DiscCell"), indexPath));
        // The record goes into the first header cell once. doneOnce also lets
        // viewDidLayoutSubviews re-place it from then on.
        if (!doneOnce) {
            buildRecord(cell);
            doneOnce = true;
        }
        cell->configure(*m_podcast, Subscriptions::contains(m_podcast));
        // The genre button carries the row number.
        cell->genre->setTag(indexPath.row);
        // Reused cells still hold the old handlers; without removing them, one tap would run
        // several.
        cell->genre->removeAllActions();
        cell->genre->addAction([this, button = cell->genre] { genreTap(button); });
        cell->subscribe->removeAllActions();
        cell->subscribe->addAction([this] { toggleSubscribe(); });
        styleRow(cell);
        return cell;
    }
    auto* cell = static_cast<EpisodeTableViewCell*>(table.dequeueReusableCell(QStringLiteral("cell"), indexPath));
    // Rows beyond the list keep the cell's earlier contents.
    if (indexPath.row < episodes1.size()) {
        cell->configure(*episodes1.at(indexPath.row));
    }
    cell->details->setTag(indexPath.row);
    cell->details->removeAllActions();
    cell->details->addAction([this, button = cell->details] { detailTap(button); });
    styleRow(cell);
    return cell;
}

void EpisodesViewController::placeRecord()
{
    NavigationController* navigation = navigationController();
    // Zero without a navigation controller, so the record then sits just below the page's top.
    const double safeTop = navigation ? navigation->safeAreaInsets().top() : 0;
    const double width = view()->bounds().width();
    // With width 400, the record and its sheen are centred at 240, right of the sleeve's centre at
    // 200. Their tops are 20 below the safe top, against the sleeve's 10.
    place(playingArtworkShadow, kRecordSide, width / 5 * 3, safeTop + 20);
    place(playingArtworkHighlight, kRecordSide, width / 5 * 3, safeTop + 20);
    place(playerSleeve, kSleeveSide, width * 0.5, safeTop + 10);
}

void EpisodesViewController::buildRecord(DiscCell* cell)
{
    // The shadow disc, the vinyl and the label are painted as one by the record view, which
    // turns the label; the sheen is painted over them from the colours of the view above.
    playingArtworkShadow->setParent(cell);
    playingArtworkShadow->setCornerRadius(kRecordSide / 2);
    playingArtworkShadow->setBackgroundColor(Colors::systemBackground());
    playingArtworkShadow->setRecordShadow({Qt::black, 0.18, QPointF(0, 40), 34});

    playingArtwork->setParent(playingArtworkShadow);
    playingArtwork->setFrame(QRectF(0, 0, kRecordSide, kRecordSide));
    playingArtwork->setCornerRadius(kRecordSide / 2);
    playingArtwork->setBackgroundColor(Colors::black());
    playingArtwork->setImage(Image::named(QStringLiteral("disk")));
    playingArtwork->setContentMode(ContentMode::AspectFill);
    playingArtwork->setMasksToBounds(true);

    playingArtworkImage->setParent(playingArtworkShadow);
    // A 90 square inset by 45 on each side of the 180 record (45 + 90 + 45), rounded into a circle
    // by the 45 radius.
    playingArtworkImage->setFrame(QRectF(45, 45, 90, 90));
    playingArtworkImage->setCornerRadius(45);
    playingArtworkImage->setContentMode(ContentMode::AspectFill);
    playingArtworkImage->setBorder(14, Color::fixed(QColor(0, 0, 0, 255)));
    playingArtworkImage->setMasksToBounds(true);
    playingArtworkShadow->setLayers(playingArtwork, nullptr, playingArtworkImage);
    playingArtwork->show();
    playingArtworkImage->show();
    playingArtworkShadow->show();

    playingArtworkHighlight->setParent(cell);
    playingArtworkHighlight->setCornerRadius(kRecordSide / 2);
    playingArtworkHighlight->setBackgroundColor(Colors::clear());
    playingArtworkHighlight->setContentMode(ContentMode::AspectFill);
    playingArtworkHighlight->setMasksToBounds(true);
    playingArtworkHighlight->setAttribute(Qt::WA_TransparentForMouseEvents);
    playingArtworkShadow->setSheenView(playingArtworkHighlight);
    playingArtworkShadow->setSheenColors({Colors::white().withAlphaComponent(0.2), Colors::white().withAlphaComponent(0.08)});
    playingArtworkHighlight->show();

    playerSleeve->setParent(cell);
    playerSleeve->setBackgroundColor(Colors::black());
    playerSleeve->setContentMode(ContentMode::AspectFill);
    playerSleeve->setShadow({Qt::black, 0.18, QPointF(0, 22), 16});
    auto* sleeveSheen = new GradientLayer(playerSleeve);
    sleeveSheen->setFrame(QRectF(0, 0, kSleeveSide, kSleeveSide));
    sleeveSheen->setColors({Colors::white().withAlphaComponent(0.28), Colors::white().withAlphaComponent(0)});
    sleeveSheen->show();
    playerSleeve->show();
    // Placed only after the views are in the cell, then the artwork is requested.
    placeRecord();
    loadArtwork();
}

void EpisodesViewController::loadArtwork()
{
    const QString text = m_podcast->artworkUrl600.value_or(QString());
    const QUrl address(text, QUrl::StrictMode);
    // An empty, malformed or relative address loads nothing.
    if (text.isEmpty() || !address.isValid() || address.isRelative()) {
        return; // the label and the sleeve keep their black
    }
    // One picture, at the sleeve's size, serves the sleeve and the label.
    const QSize pixels = (QSizeF(kSleeveSide, kSleeveSide) * playerSleeve->devicePixelRatioF()).toSize();
    ImageLoader::shared().load(
        address, playerSleeve,
        [sleeve = playerSleeve, label = playingArtworkImage](const QImage& image) {
            // A picture that failed to load leaves both views black.
            if (!image.isNull()) {
                sleeve->setImage(Image::fromImage(image));
                label->setImage(Image::fromImage(image));
            }
        },
        pixels);
}

void EpisodesViewController::viewDidAppear(bool)
{
    // Only the first appearance after viewDidLoad sets the flag, so returning to the page does not
    // replay the entrance.
    if (!GlobalStruct::episodesAppearAnimationPending) {
        return;
    }
    spinDisc();
    // The spring moves the sleeve 40 left and the record 15 right.
    Animation::animateSpring(1.0, 0, 0.8, 0.3, {}, [this] { slideDisc(-40, 15); });
    GlobalStruct::episodesAppearAnimationPending = false;
}

void EpisodesViewController::spinDisc()
{
    LayerTiming& layer = playingArtworkShadow->labelLayer();
    // A turn already stored with a live value is left running, so a second call adds none.
    if (layer.animation(kRotationKey) && layer.presentationValue(kRotationKeyPath)) {
        return; // still turning
    }
    // -30 degrees as the single-precision value the turn was made with.
    layer.addAnimation(kRotationKey, {kRotationKeyPath, double(-0.5235987f), 0.0, 0.4, 1});
}

void EpisodesViewController::slideDisc(double sleeve, double disc)
{
    Views::setTransform(playerSleeve, Transform::translation(sleeve, 0));
    // The sheen moves with the record, so it stays over it.
    for (QWidget* view : std::initializer_list<QWidget*>{playingArtworkShadow, playingArtworkHighlight}) {
        Views::setTransform(view, Transform::translation(disc, 0));
    }
}

void EpisodesViewController::didSelectRow(TableView& table, const IndexPath& indexPath)
{
    table.deselectRow(indexPath, true);
    const EpisodePtr episode = episodeAt(indexPath);
    if (!episode) {
        return;
    }
    // The title is stored before playNew is posted.
    rememberPodcastTitle();
    // A second choice while the page closes plays nothing more.
    if (onlyOnce) {
        // onlyOnce is cleared on the first choice, so later choices only repeat the slide and the
        // close.
        onlyOnce = false;
        GlobalStruct::requestedEpisodes.insert(0, episode);
        NotificationCenter::defaultCenter().post(QStringLiteral("playNew"), this);
    }
    slideOffAndClose();
    // The title stored by rememberPodcastTitle is written to its file.
    LibraryFiles::save(LibraryFile::ExtraDetails);
}

void EpisodesViewController::rememberPodcastTitle()
{
    // The channel's own title, else the shown record's: never the podcast of an earlier episode.
    std::optional<QString> title = episodes.isEmpty() ? std::nullopt : episodes.first().title;
    if (!title) {
        title = m_podcast->trackName;
    }
    // With neither title, the list is emptied rather than left from an earlier page.
    GlobalStruct::extraDetails = title ? QStringList{*title} : QStringList();
}

void EpisodesViewController::slideOffAndClose()
{
    // The sleeve slides 400 left and the record 400 right; the dismiss waits kCloseDelayMs so the
    // slide shows.
    Animation::animateSpring(0.6, 0, 0.8, 0.3, {}, [this] { slideDisc(-400, 400); });
    MainQueue::asyncAfter(kCloseDelayMs, [this] { dismiss(true); }, this);
}

EpisodePtr EpisodesViewController::episodeAt(const IndexPath& indexPath) const
{
    // Null for the header section and for rows outside episodes1; every caller then does nothing.
    if (indexPath.section != Episodes || indexPath.row < 0 || indexPath.row >= episodes1.size()) {
        return nullptr;
    }
    return episodes1.at(indexPath.row);
}

void EpisodesViewController::closeTap()
{
    // The close button does the same as the dismiss key: haptic, then dismiss.
    dismissTap();
}

void EpisodesViewController::dismissTap()
{
    Haptics::impact();
    dismiss(true);
}

QList<KeyCommand> EpisodesViewController::keyCommands() const
{
    // keyCommands is const, while dismissTap is not.
    return {dismissKeyCommand([this] { const_cast<EpisodesViewController*>(this)->dismissTap(); })};
}
