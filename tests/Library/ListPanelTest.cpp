// The list panel's data source in its three modes and for the search results, the empty-library
// notice, the Library headers with their "more" buttons, and switching sections.
#include "Cells/CategoryCell.h"
#include "Cells/ShowCell.h"
#include "Library/LibraryScreen.h"
#include "Services/SettingsKeys.h"
#include "Other/SmallControls.h"
#include "Player/DiscStackView.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/FloatSlider.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "support/ConsoleCapture.h"
#include "support/PngResponse.h"

#include <QHash>
#include <QMutex>
#include <QTest>
#include <limits>
#include <memory>
#include <numbers>
#include <gtest/gtest.h>

using namespace MainScreen;
using namespace LibraryScreen;

namespace {

void fillLists()
{
    GlobalStruct::topPodcasts = {podcast(QStringLiteral("Top A")), podcast(QStringLiteral("Top B"))};
    GlobalStruct::timelineEpisodes = {episode(QStringLiteral("New 1"), QStringLiteral("http://h/1.mp3")),
                                      episode(QStringLiteral("New 2"), QStringLiteral("http://h/2.mp3")),
                                      episode(QStringLiteral("New 3"), QStringLiteral("http://h/3.mp3"))};
    GlobalStruct::queuedEpisodes = {};
    GlobalStruct::bookmarkedPodcasts = {podcast(QStringLiteral("Sub"))};
}

QString cellSummary(ViewController& screen, TableView& table, const IndexPath& indexPath)
{
    TableViewCell* cell = screen.cellForRow(table, indexPath);
    if (auto* show = qobject_cast<ShowCell*>(cell)) {
        return cell->reuseIdentifier() + u'|' + show->titleLabel->text();
    }
    auto* category = qobject_cast<CategoryCell*>(cell);
    return cell->reuseIdentifier() + u'|' + (category ? category->titleLabel->text() : QString());
}

} // namespace

TEST(ListPanelTest, SectionsRowsCellsAndHeadersFollowTheModeAndTheTable)
{
    Screen screen;
    TableView& search = *addSearchTable(*screen.controller);
    TableView& main = *screen->tableView;
    fillLists();
    screen->podcasts = {podcast(QStringLiteral("Found"))};

    struct Case {
        int mode;
        bool searchTable;
        int sections;
        QList<int> rows;          // per section
        QList<double> headers;    // header heights per section
        QString firstCell;        // reuse identifier | title of row 0 of the first non-empty section
    };
    const Case cases[] = {
        {0, false, 1, {2}, {0}, QStringLiteral("ShowCell|Top A")},
        {1, false, 3, {3, 0, 1}, {40, 0, 40}, QStringLiteral("ShowCellT|New 1")},
        {2, false, 1, {67}, {0}, QStringLiteral("CategoryCell|Arts")},
        {7, false, 1, {67}, {0}, QStringLiteral("CategoryCell|Arts")}, // any other value is Topics
        {1, true, 1, {1}, {0}, QStringLiteral("ShowCell0|Found")},    // the search table ignores the mode
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.searchTable ? " search" : ""));
        GlobalStruct::segmentIndex = c.mode;
        TableView& table = c.searchTable ? search : main;
        ASSERT_EQ(screen->numberOfSections(table), c.sections);
        for (int s = 0; s < c.sections; ++s) {
            EXPECT_EQ(screen->numberOfRows(table, s), c.rows[s]);
            EXPECT_EQ(screen->heightForHeader(table, s), c.headers[s]);
            const std::unique_ptr<View> header(screen->viewForHeader(table, s)); // the table would own it
            EXPECT_EQ(header != nullptr, c.mode == 1 && !c.searchTable);
        }
        EXPECT_EQ(cellSummary(*screen.controller, table, {0, 0}), c.firstCell);
    }

    GlobalStruct::segmentIndex = 1;
    GlobalStruct::queuedEpisodes = {episode(QStringLiteral("Queued"), QStringLiteral("http://h/q.mp3"))};
    EXPECT_EQ(cellSummary(*screen.controller, main, {1, 0}), QStringLiteral("ShowCell2|Queued"));
    EXPECT_EQ(cellSummary(*screen.controller, main, {2, 0}), QStringLiteral("ShowCell3|Sub"));
    EXPECT_EQ(cellSummary(*screen.controller, main, {5, 0}), QStringLiteral("ShowCell3|Sub")); // beyond 2: subscriptions
    // A row beyond its list gives a cell with nothing in it.
    EXPECT_EQ(cellSummary(*screen.controller, main, {1, 9}), QStringLiteral("ShowCell2|"));

    // Rows show no highlight: the selected background has the row's own colour.
    TableViewCell* searchCell = screen->cellForRow(search, {0, 0});
    EXPECT_EQ(searchCell->backgroundColor(), Colors::tertiarySystemBackground());
    EXPECT_EQ(searchCell->selectedBackgroundView()->backgroundColor(), Colors::tertiarySystemBackground());
    TableViewCell* mainCell = screen->cellForRow(main, {2, 0});
    EXPECT_EQ(mainCell->selectedBackgroundView()->backgroundColor(), Colors::background());
}

TEST(ListPanelTest, LibraryHeadersNameTheirSectionAndCarryTheirMoreButton)
{
    Screen screen;
    fillLists();
    GlobalStruct::segmentIndex = 1;
    screen->tableView->setFrame(QRectF(0, 0, 420, 700));

    struct Case {
        int section;
        QString title;
        Button* more;
    };
    GlobalStruct::queuedEpisodes = {episode(QStringLiteral("Queued"), QStringLiteral("http://h/q.mp3"))};
    const Case cases[] = {
        {0, QStringLiteral("Recently Updated"), screen->moreButton0},
        {1, QStringLiteral("Playlist"), nullptr},
        {2, QStringLiteral("Subscriptions"), screen->moreButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        std::unique_ptr<View> header(screen->viewForHeader(*screen->tableView, c.section));
        EXPECT_EQ(header->frame(), QRectF(0, 0, 420, 40)); // the table's width
        const auto labels = header->findChildren<Label*>();
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.first()->text(), c.title);
        EXPECT_EQ(labels.first()->frame().left(), 20);
        if (c.more) {
            EXPECT_EQ(c.more->parentWidget(), header.get());
            EXPECT_EQ(c.more->frame(), QRectF(360, 4, 40, 36));
            EXPECT_EQ(c.more->image().symbolName(), QStringLiteral("ellipsis"));
        }
        header.reset();
        if (c.more) {
            EXPECT_NE(c.more->parentWidget(), nullptr); // the button outlives the header
        }
    }

    // An empty section's header has no title and no button.
    GlobalStruct::timelineEpisodes.clear();
    std::unique_ptr<View> empty(screen->viewForHeader(*screen->tableView, 0));
    EXPECT_EQ(empty->findChildren<Label*>().first()->text(), QString());
    EXPECT_NE(screen->moreButton0->parentWidget(), empty.get());
}

TEST(ListPanelTest, HeaderMoreButtonsOpenTheirSheetsByARealClick)
{
    Screen screen;
    fillLists();
    screen->view()->resize(1280, 800);
    screen->view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen->view()));
    screen->reloadTablesLibrary();
    QCoreApplication::processEvents();

    for (Button* more : {screen->moreButton0, screen->moreButton}) {
        ASSERT_TRUE(more->isVisible());
        const QPoint inWindow = more->mapTo(screen->view(), more->rect().center());
        ASSERT_TRUE(screen->view()->rect().contains(inWindow));
        QWidget* hit = screen->view()->childAt(inWindow);
        ASSERT_EQ(hit, more);
        QTest::mouseClick(hit, Qt::LeftButton, {}, more->rect().center());
        auto* sheet = qobject_cast<AlertController*>(screen->presentedViewController());
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->actions().first().title,
                  more == screen->moreButton0 ? QStringLiteral("Flip Order") : QStringLiteral("Enable Automatic Downloads"));
        sheet->select(sheet->indexOf(QStringLiteral("Dismiss")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->presentedViewController(); }, 5000));
    }
}

TEST(ListPanelTest, APinnedHeadersMoreButtonKeepsToTheRightEdgeWhenTheWindowChangesWidth)
{
    struct Case {
        int from;
        int to;
    };
    for (const Case& c : {Case{900, 1280}, Case{1280, 900}}) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        Screen screen;
        fillLists();
        for (int i = 4; i <= 30; ++i) {
            GlobalStruct::timelineEpisodes.append(episode(QStringLiteral("New %1").arg(i), QStringLiteral("http://h/%1.mp3").arg(i)));
        }
        screen->view()->resize(c.from, 800);
        screen->view()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen->view()));
        screen->reloadTablesLibrary();
        TableView* table = screen->tableView;
        table->setContentOffset(QPointF(0, 300));
        ASSERT_EQ(table->headerView(0), screen->moreButton0->parentWidget()) << "Recently Updated is pinned";
        ASSERT_EQ(table->headerView(0)->frame().top(), 0.0);

        screen->view()->resize(c.to, 800);
        QCoreApplication::processEvents();

        Button* more = screen->moreButton0;
        ASSERT_TRUE(more->isVisible());
        EXPECT_EQ(more->mapTo(table, QPoint(more->width(), 0)).x(), table->width() - 20) << "20 points in from the right";
        const QPoint centre = more->mapTo(screen->view(), more->rect().center());
        EXPECT_EQ(screen->view()->childAt(centre), more);
    }
}

namespace {

// Thirty subscriptions in the Library on a shown window, their covers from a local server that
// answers the first `failures` requests for each cover with 503 and the rest with a blue picture.
// The media clock stands still until the test moves it.
struct FailingCovers {
    static constexpr int stayed = 7; // a row shown all along

    explicit FailingCovers(int failures)
    {
        Clock::setNowSource([this] { return now; });
        server.setHandler([this, failures](const HttpTestServer::Request& request) -> std::optional<HttpTestServer::Response> {
            QMutexLocker lock(&mutex);
            if (asked[request.path]++ < failures) {
                HttpTestServer::Response unavailable;
                unavailable.status = 503;
                return unavailable;
            }
            return pngResponse(100, 100, 0, Qt::blue);
        });
        GlobalStruct::segmentIndex = 1;
        GlobalStruct::timelineEpisodes = {};
        GlobalStruct::queuedEpisodes = {};
        GlobalStruct::bookmarkedPodcasts = {};
        for (int i = 0; i < 30; ++i) {
            GlobalStruct::bookmarkedPodcasts.append(podcast(QStringLiteral("Show %1").arg(i, 2, 10, QLatin1Char('0')), QString(),
                                                            server.url(coverPath(i)).toString()));
        }
    }
    ~FailingCovers() { Clock::setNowSource({}); }

    // Shows the Library and waits until the covers of the first row and of the row shown all
    // along have failed.
    void show()
    {
        screen->view()->resize(1280, 800);
        screen->view()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen->view()));
        screen->reloadTablesLibrary();
        ASSERT_GE(screen->tableView->visibleCells().size(), 8);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureLines(0) == 1 && failureLines(stayed) == 1; }, 10000));
    }

    static QString coverPath(int row) { return QStringLiteral("/cover/%1.png").arg(row); }

    int requests(int row)
    {
        QMutexLocker lock(&mutex);
        return asked.value(coverPath(row));
    }

    int failureLines(int row) const
    {
        return int(console.lines().filter(coverPath(row) + QStringLiteral(": HTTP status 503")).size());
    }

    // The colour drawn at the middle of the cover of a row of the subscriptions.
    QColor coverColour(int row) const
    {
        auto* cell = static_cast<ShowCell*>(screen->tableView->cellForRow(IndexPath{2, row}));
        if (!cell) {
            return QColor();
        }
        const QPoint middle = cell->podcastImageView->mapTo(screen->view(), cell->podcastImageView->rect().center());
        return screen->view()->grab().toImage().pixelColor(middle);
    }

    double now = 1000;
    HttpTestServer server;
    QMutex mutex;
    QHash<QString, int> asked; // requests by path
    ConsoleCapture console;
    Screen screen;
};

} // namespace

// A cover that failed (a passing network fault) is asked for again when its row is configured
// again once the loader's first back-off of two seconds has passed.
TEST(ListPanelTest, ARowWhoseCoverFailedToLoadAsksForItAgainWhenScrolledBackOrReloadedTwoSecondsLater)
{
    FailingCovers covers(1);
    ASSERT_NO_FATAL_FAILURE(covers.show());
    TableView* table = covers.screen->tableView;
    EXPECT_NE(covers.coverColour(0), QColor(Qt::blue));
    covers.now += 2;

    // Scrolled just out of sight and back (it gets back the cell it had): the first row asks again.
    table->setContentOffset(QPointF(0, table->cellForRow(IndexPath{2, 0})->frame().bottom() + 1));
    QCoreApplication::processEvents();
    ASSERT_EQ(table->cellForRow(IndexPath{2, 0}), nullptr);
    table->setContentOffset(QPointF(0, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return covers.coverColour(0) == QColor(Qt::blue); }, 10000));

    // Reloaded: a row shown all along asks again too.
    EXPECT_NE(covers.coverColour(FailingCovers::stayed), QColor(Qt::blue));
    covers.screen->reloadTablesLibrary();
    EXPECT_TRUE(QTest::qWaitFor([&] { return covers.coverColour(FailingCovers::stayed) == QColor(Qt::blue); }, 10000));
}

// A picture that was moved or deleted fails for good, and a refresh reloads the rows on screen up
// to once a frame; each reload asks again for every failed cover, which the loader answers from
// its memory of the failure.
TEST(ListPanelTest, ARowWhoseCoverAlwaysFailsAsksTheServerAtMostTwiceInFiftyReloadsWithinASecond)
{
    FailingCovers covers(std::numeric_limits<int>::max());
    ASSERT_NO_FATAL_FAILURE(covers.show());
    for (int reload = 0; reload < 50; ++reload) {
        covers.now += 0.02;
        covers.screen->reloadTablesLibrary();
        // A frame apart, so that a request no reload should make is mostly answered before the
        // next would join it; nothing below waits on it.
        QTest::qWait(20);
    }
    for (int row : {0, FailingCovers::stayed}) {
        SCOPED_TRACE(row);
        // A request of the last reloads may still be on its way back: its line comes with its answer.
        EXPECT_TRUE(QTest::qWaitFor([&] { return covers.failureLines(row) == covers.requests(row); }, 10000))
            << covers.failureLines(row) << " lines for " << covers.requests(row)
            << " requests: one line per request that reached the server";
        EXPECT_LE(covers.requests(row), 2);
    }
}

TEST(ListPanelTest, TopGenresShowTheCubeInTheLabelColourSubGenresNothing)
{
    Screen screen;
    GlobalStruct::segmentIndex = 2;
    const QList<int> topRows = {0, 7, 13, 14, 20, 26, 31, 36, 37, 38, 39, 47, 51, 56, 61, 66};
    for (int row = 0; row < 67; ++row) {
        SCOPED_TRACE(row);
        auto* cell = qobject_cast<CategoryCell*>(screen->cellForRow(*screen->tableView, {0, row}));
        ASSERT_TRUE(cell);
        const bool top = topRows.contains(row);
        EXPECT_EQ(cell->titleLabel->textColor(), top ? Colors::label() : Colors::secondaryLabel());
        EXPECT_EQ(cell->podcastImageView->image().symbolName(), top ? QStringLiteral("cube.box") : QString());
        if (top) {
            EXPECT_EQ(cell->podcastImageView->image().fixedColor(), Colors::secondaryLabel());
            EXPECT_FALSE(cell->podcastImageView->image().isTemplate());
        }
    }
}

TEST(ListPanelTest, SubscriptionsAreSortedByPlainTitleOrderWhenTheLibraryIsReloaded)
{
    Screen screen;
    seedLibrary({podcast(QStringLiteral("apple")), podcast(QStringLiteral("Zebra")), podcast(QString()),
                 podcast(QStringLiteral("Bee"))},
                {});
    GlobalStruct::bookmarkedPodcasts.append(
        std::make_shared<Podcast>(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt)); // no title at all: sorts as the empty text
    GlobalStruct::segmentIndex = 1;
    // Building rows does not reorder the list; reloading the Library does.
    screen->cellForRow(*screen->tableView, {2, 0});
    EXPECT_EQ(titles(GlobalStruct::bookmarkedPodcasts), texts({"apple", "Zebra", "", "Bee", ""}));
    screen->reloadTablesLibrary();
    EXPECT_EQ(titles(GlobalStruct::bookmarkedPodcasts), texts({"", "", "Bee", "Zebra", "apple"}));
    EXPECT_EQ(savedTitles(LibraryFiles::bookmarkedPodcastsName, "trackName"), texts({"apple", "Zebra", "", "Bee"}));
}

TEST(ListPanelTest, EmptyLibraryNoticeShowsOnlyInTheLibraryWithoutSubscriptionsAndPlaylist)
{
    Screen screen;
    struct Case {
        int subscriptions;
        int queued;
        int timeline;
        int mode;
        double alpha;
    };
    const Case cases[] = {
        {0, 0, 0, 1, 1},
        {0, 0, 3, 1, 1}, // the timeline does not count
        {1, 0, 0, 1, 0},
        {0, 1, 0, 1, 0},
        {0, 0, 0, 0, 0},
        {0, 0, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.subscriptions << c.queued << c.timeline << " mode " << c.mode);
        GlobalStruct::bookmarkedPodcasts = QList<PodcastPtr>(c.subscriptions, podcast(QStringLiteral("P")));
        GlobalStruct::queuedEpisodes = QList<EpisodePtr>(c.queued, episode(QStringLiteral("E"), QStringLiteral("http://h/e.mp3")));
        GlobalStruct::timelineEpisodes = QList<EpisodePtr>(c.timeline, episode(QStringLiteral("T"), QStringLiteral("http://h/t.mp3")));
        GlobalStruct::segmentIndex = c.mode;
        screen->segChanged();
        EXPECT_EQ(screen->nothingHere->alpha(), c.alpha);
    }
}

TEST(ListPanelTest, SegmentedControlStoresTheSectionTheOtherSwitchesDoNot)
{
    Screen screen;
    Haptics::Recorder haptics;
    for (const auto& [index, stored] : {std::pair{1, 1}, {2, 2}, {0, 0}}) {
        screen->segmentChanged(index);
        EXPECT_EQ(GlobalStruct::segmentIndex, stored);
        EXPECT_EQ(screen->segment->selectedSegmentIndex(), stored);
        EXPECT_EQ(screen->segmentL->selectedSegmentIndex(), stored);
        EXPECT_EQ(SettingsKeys::read(SettingsKeys::segseg), stored);
    }
    EXPECT_EQ(haptics.events().size(), 3);

    screen->segmentChanged(2);
    screen->reloadTablesLibrary();
    EXPECT_EQ(GlobalStruct::segmentIndex, 1);
    EXPECT_EQ(screen->segmentL->selectedSegmentIndex(), 1);
    EXPECT_EQ(screen->nothingHere->alpha(), 1);
    EXPECT_EQ(SettingsKeys::read(SettingsKeys::segseg), 2);
}

TEST(ListPanelTest, QuickActionsShowAHiddenPanelOnlyOutsideLandscape)
{
    for (const bool landscape : {false, true}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        ViewControllerBase::setLandscapeOverride(landscape);
        Screen screen;
        NotificationCenter::defaultCenter().post(QStringLiteral("topP"));
        EXPECT_EQ(GlobalStruct::segmentIndex, 2);
        EXPECT_EQ(screen->isList, !landscape);
        NotificationCenter::defaultCenter().post(QStringLiteral("libP")); // shown already: stays shown
        EXPECT_EQ(screen->isList, !landscape);
        EXPECT_EQ(screen->nothingHere->alpha(), 1);
        EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("segseg")));
    }
    ViewControllerBase::setLandscapeOverride(std::nullopt);
}

TEST(ListPanelTest, PanelAnimationsMoveThePlayerAndStandTheRecordStillUnlessPlaying)
{
    ViewControllerBase::setIdiomOverride(UserInterfaceIdiom::Pad);
    ViewControllerBase::setSplitScreenOverride(false);
    Screen screen;
    LayerTiming& label = screen->playingArtworkShadow->labelLayer();
    const double H = screen->view()->height();

    screen->showsTap(); // the panel comes
    EXPECT_TRUE(screen->isList);
    EXPECT_EQ(label.speed(), 1.0); // turning while the panel moves
    ASSERT_TRUE(QTest::qWaitFor([&] { return label.speed() == 0.0; }, 5000));
    EXPECT_EQ(screen->playButton->center().y(), H / 5 * 4.55);
    EXPECT_EQ(screen->slider->alpha(), 0);
    EXPECT_EQ(Views::alpha(screen->tableView), 1);
    EXPECT_EQ(screen->playerArm->transform().rotation, -std::numbers::pi / 4);

    screen->showsTap(); // and goes, on a wide window
    EXPECT_FALSE(screen->isList);
    ASSERT_TRUE(QTest::qWaitFor([&] { return label.speed() == 0.0; }, 5000));
    EXPECT_EQ(screen->playButton->center().y(), H / 5 * 4.2);
    EXPECT_EQ(screen->slider->frame().top(), H / 5 * 3.6);
    EXPECT_EQ(screen->playingArtworkShadow->center().y(), H / 5 * 1.85);
    EXPECT_EQ(screen->slider->alpha(), 1);
    EXPECT_EQ(screen->search->alpha(), 0);

    // A swipe with the gesture off, or while the panel shows, does nothing.
    Haptics::Recorder haptics;
    GlobalStruct::swipeUpEnabled = false;
    screen->flickedView(screen->flickGesture);
    EXPECT_FALSE(screen->isList);
    GlobalStruct::swipeUpEnabled = true;
    ViewControllerBase::setLandscapeOverride(false);
    screen->flickedView(screen->flickGesture);
    EXPECT_TRUE(screen->isList);
    screen->flickedView(screen->flickGesture);
    EXPECT_TRUE(screen->isList);
    EXPECT_EQ(haptics.events(), QStringList{QStringLiteral("selection")});
    ViewControllerBase::setIdiomOverride(std::nullopt);
    ViewControllerBase::setSplitScreenOverride(std::nullopt);
    ViewControllerBase::setLandscapeOverride(std::nullopt);
}
