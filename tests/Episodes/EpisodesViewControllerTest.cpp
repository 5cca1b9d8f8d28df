// The podcast page: its feed and the order of its rows, the page before and without a feed,
// choosing an episode, the record's opening animation and closing.
#include "Cells/DiscCell.h"
#include "Cells/EpisodeTableViewCell.h"
#include "Episodes/PodcastPage.h"
#include "Player/DiscStackView.h"
#include "platform/net/FeedParser.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SmallViews.h"
#include "support/ConsoleCapture.h"
#include "support/MainScreen.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace PodcastPage;

namespace {

using PageOpening = PageTest;

} // namespace

TEST_F(PageOpening, EpisodesAreSortedByDateBothWaysAndEpisodesOfOneDateKeepTheirFeedOrder)
{
    EpisodesViewController* newestFirst = open(podcast(QStringLiteral("Maths Hour"), feedUrl()));
    EXPECT_EQ(titles(newestFirst->episodes1), MainScreen::texts({"Beta", "Delta", "Alpha", "Gamma"}));
    EXPECT_FALSE(newestFirst->activityView->isAnimating());
    ASSERT_EQ(newestFirst->episodes.size(), 1);
    EXPECT_EQ(newestFirst->episodes.first().title, QStringLiteral("Maths Hour Feed"));
    auto* row = qobject_cast<EpisodeTableViewCell*>(newestFirst->cellForRow(*newestFirst->tableView, {1, 0}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->trackNameLabel->text(), QStringLiteral("Beta"));
    EXPECT_EQ(row->date->text(), QStringLiteral("03-Jan-2024"));
    EXPECT_EQ(row->details->tag(), 0);
    host.root.dismiss(false);

    GlobalStruct::currentOrderNormal = false;
    EpisodesViewController* oldestFirst = open(podcast(QStringLiteral("Maths Hour"), feedUrl()));
    EXPECT_EQ(titles(oldestFirst->episodes1), MainScreen::texts({"Alpha", "Gamma", "Delta", "Beta"}));
}

TEST_F(PageOpening, AnOrderFlippedWhileTheFeedIsConvertedIsTheOrderShown)
{
    ConsoleCapture console;
    EpisodesViewController* page = open(podcast(QStringLiteral("Maths Hour"), QString()), false);
    const FeedParseResult read = FeedParser::parse(sameDateFeed(server.url(QStringLiteral("/audio")).toString()));
    // The conversion runs on the pool and its result waits for the event loop: the flip
    // comes between the read and the display.
    page->applyFeed({read.rss});
    page->flipOrder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->tableView->numberOfRows(1) == 4; }, 10000));
    EXPECT_EQ(titles(page->episodes1), MainScreen::texts({"Alpha", "Gamma", "Delta", "Beta"}));
}

TEST_F(PageOpening, BeforeAndWithoutAFeedTheHeaderShowsAndTheIndicatorTurns)
{
    ConsoleCapture console;
    server.route(QStringLiteral("/gone.xml"), notFound());
    const struct {
        const char* name;
        QString feed;
        QString consoleLine;
    } cases[] = {
        {"no address", QString(), QStringLiteral("no feed address to read: \"\"")},
        {"no feed there", server.url(QStringLiteral("/gone.xml")).toString(), QString()},
    };
    for (const auto& c : cases) {
        console.clear();
        EpisodesViewController* page = open(podcast(QStringLiteral("Maths Hour"), c.feed), false);
        // Before (and without) the feed: the header alone, the indicator turning.
        EXPECT_EQ(page->tableView->numberOfSections(), 2) << c.name;
        EXPECT_EQ(page->tableView->numberOfRows(0), 1) << c.name;
        EXPECT_EQ(page->tableView->numberOfRows(1), 0) << c.name;
        EXPECT_TRUE(page->activityView->isAnimating()) << c.name;
        auto* header = qobject_cast<DiscCell*>(page->tableView->cellForRow({0, 0}));
        ASSERT_TRUE(header) << c.name;
        EXPECT_EQ(header->titleLabel->text(), QStringLiteral("Maths Hour")) << c.name;
        if (!c.consoleLine.isEmpty()) {
            EXPECT_EQ(console.count(c.consoleLine), 1) << c.name;
        } else {
            // The failed read says why on the console, and the page waits on.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !console.lines().isEmpty(); }, 10000)) << c.name;
            QTest::qWait(50); // the failure hands the page nothing: time for a wrong step to show
            EXPECT_TRUE(page->activityView->isAnimating()) << c.name;
        }
        // Without a feed the sheet has no message and Mark All changes nothing.
        page->markAllPlayed();
        EXPECT_TRUE(GlobalStruct::markedEpisodes.isEmpty()) << c.name;
        host.root.dismiss(false);
    }
}

TEST_F(PageOpening, ChoosingAnEpisodePlaysItOnceRemembersThePodcastAndClosesThePage)
{
    PostRecorder recorder;
    EpisodesViewController* page = open(podcast(QStringLiteral("Maths Hour"), feedUrl()));
    QPointer<EpisodesViewController> guard(page);

    page->didSelectRow(*page->tableView, {0, 0});
    EXPECT_TRUE(recorder.posts.isEmpty()); // the header row is only deselected

    page->didSelectRow(*page->tableView, {1, 2});
    page->didSelectRow(*page->tableView, {1, 0});
    EXPECT_EQ(recorder.posts, QStringList{QStringLiteral("playNew")});
    ASSERT_EQ(GlobalStruct::requestedEpisodes.size(), 1);
    EXPECT_EQ(GlobalStruct::requestedEpisodes.first()->title, QStringLiteral("Alpha"));
    EXPECT_EQ(GlobalStruct::extraDetails, QStringList{QStringLiteral("Maths Hour Feed")});
    EXPECT_EQ(QJsonDocument::fromJson(MainScreen::documentsFile(LibraryFiles::extraDetailsName)).array(),
              QJsonArray{QStringLiteral("Maths Hour Feed")});
    // The record and its sleeve leave to opposite sides, then the page closes.
    EXPECT_EQ(page->playerSleeve->transform(), Transform::translation(-400, 0));
    EXPECT_EQ(Views::transform(page->playingArtworkShadow), Transform::translation(400, 0));
    EXPECT_TRUE(host.isPresenting());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !host.isPresenting(); }, 5000));
}

TEST_F(PageOpening, TheRecordTurnsAndSlidesOutOnceAndIsBuiltOnce)
{
    EpisodesViewController* page = open(podcast(QStringLiteral("Maths Hour"), feedUrl()));
    auto* header = qobject_cast<DiscCell*>(page->tableView->cellForRow({0, 0}));
    ASSERT_TRUE(header);
    EXPECT_TRUE(page->doneOnce);
    EXPECT_EQ(page->playingArtworkShadow->parentWidget(), header);
    EXPECT_EQ(page->playerSleeve->parentWidget(), header);
    // Built from the page's width: the sleeve at its middle, the record at three fifths.
    const double width = page->view()->width();
    EXPECT_DOUBLE_EQ(page->playerSleeve->frame().center().x(), width * 0.5);
    EXPECT_DOUBLE_EQ(page->playerSleeve->frame().top(), 10);
    EXPECT_DOUBLE_EQ(Views::frame(page->playingArtworkShadow).center().x(), width / 5 * 3);
    EXPECT_EQ(page->playingArtworkImage->frame(), QRectF(45, 45, 90, 90));

    ASSERT_TRUE(page->playingArtworkShadow->labelLayer().animation(QStringLiteral("rotationanimationkey")));
    EXPECT_DOUBLE_EQ(page->playingArtworkShadow->labelLayer().animation(QStringLiteral("rotationanimationkey"))->fromValue,
                     double(-0.5235987f));
    EXPECT_EQ(page->playerSleeve->transform(), Transform::translation(-40, 0));
    EXPECT_EQ(Views::transform(page->playingArtworkHighlight), Transform::translation(15, 0));
    EXPECT_FALSE(GlobalStruct::episodesAppearAnimationPending);

    // A wider window: the record keeps its places in the page and its slide.
    navigation->sheetWindow()->resize(700, 620);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->view()->width() == 700; }, 5000));
    EXPECT_DOUBLE_EQ(page->playerSleeve->frame().center().x(), 350);
    EXPECT_DOUBLE_EQ(Views::frame(page->playingArtworkShadow).center().x(), 420);
    EXPECT_EQ(page->playerSleeve->transform(), Transform::translation(-40, 0));

    // A reload fills the header again without building another record.
    page->flipOrder();
    page->flipOrder();
    EXPECT_EQ(page->playingArtworkShadow->parentWidget(), page->tableView->cellForRow({0, 0}));
    EXPECT_EQ(header->findChildren<DiscStackView*>().size(), 1);
}

TEST_F(PageOpening, CloseButtonOnlyFromTheMainScreenAndEscapeClosesWithAnImpact)
{
    Haptics::Recorder haptics;
    EpisodesViewController* page = open(podcast(QStringLiteral("Maths Hour"), feedUrl()), false);
    EXPECT_EQ(page->navigationItem()->leftBarButtonItem(), page->btn1);
    EXPECT_EQ(page->navigationItem()->rightBarButtonItem(), page->btn2);
    EXPECT_EQ(page->btn2->image().symbolName(), QStringLiteral("ellipsis"));
    ASSERT_EQ(page->keyCommands().size(), 1);
    EXPECT_EQ(page->keyCommands().first().discoverabilityTitle, QStringLiteral("Dismiss"));
    QTest::keyClick(navigation->sheetWindow(), Qt::Key_Escape);
    EXPECT_FALSE(host.isPresenting());
    EXPECT_EQ(haptics.events(), QStringList{QStringLiteral("impact:medium")});

    // Pushed onto another screen's stack: the back button, no close button.
    auto* below = new ViewControllerBase;
    NavigationController* stack = host.presentInNavigationController(below);
    GlobalStruct::currentPodcast = {podcast(QStringLiteral("Maths Hour"), feedUrl())};
    auto* pushed = new EpisodesViewController;
    stack->pushViewController(pushed, false);
    pushed->view();
    EXPECT_EQ(pushed->navigationItem()->leftBarButtonItem(), nullptr);
    EXPECT_EQ(pushed->navigationItem()->rightBarButtonItem(), pushed->btn2);
}

TEST(PageEpisodeOrder, EpisodesOfOneDateKeepTheirFeedOrderInALongListBothWays)
{
    // Thirty episodes on three dates, the dates taking turns in the feed: A0 B0 C0 A1 B1 C1 …
    QList<EpisodePtr> feedOrder;
    for (int i = 0; i < 10; ++i) {
        for (const auto& [letter, day] : {std::pair{'A', 1}, std::pair{'B', 2}, std::pair{'C', 3}}) {
            const QDateTime date(QDate(2024, 1, day), QTime(9, 0), Qt::UTC);
            feedOrder.append(std::make_shared<Episode>(QString(QLatin1Char(letter)) + QString::number(i),
                                                       Episode::referenceSeconds(date), QString(), QString(), std::nullopt,
                                                       QString(), std::nullopt));
        }
    }
    const auto run = [](const char* letters) {
        QStringList titles;
        for (const char* letter = letters; *letter; ++letter) {
            for (int i = 0; i < 10; ++i) {
                titles.append(QString(QLatin1Char(*letter)) + QString::number(i));
            }
        }
        return titles;
    };
    QList<EpisodePtr> newestFirst = feedOrder;
    EpisodesViewController::sortEpisodesByDate(newestFirst, true);
    EXPECT_EQ(titles(newestFirst), run("CBA"));
    QList<EpisodePtr> oldestFirst = feedOrder;
    EpisodesViewController::sortEpisodesByDate(oldestFirst, false);
    EXPECT_EQ(titles(oldestFirst), run("ABC"));
}
