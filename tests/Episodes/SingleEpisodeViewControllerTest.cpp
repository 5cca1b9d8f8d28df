// The episode details screen and its row: the two ways in, the date, season and copyright
// lines, which tapped links open, and the once-per-version review request.
#include "Cells/SingleEpisodeTableViewCell.h"
#include "Episodes/ScreenHost.h"
#include "Episodes/SingleEpisodeViewController.h"
#include "Services/SettingsKeys.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Haptics.h"
#include "support/BrowserRecorder.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The enclosure address shared by the test episode and by any feed item meant to match it; the
// season lookup compares items against this value.
const QString stream = QStringLiteral("https://cdn.test/ep7.mp3");

EpisodePtr makeEpisode(std::optional<double> duration = 3725.0, QString author = QStringLiteral("Jo Host"),
                       QString description = QStringLiteral("Notes"))
{
    // With the English (United States) locale set in SetUp, this noon UTC date shows as
    // "15-Mar-2023" in the date line.
    const QDateTime published(QDate(2023, 3, 15), QTime(12, 0), Qt::UTC);
    return std::make_shared<Episode>(QStringLiteral("Episode Seven"), Episode::referenceSeconds(published),
                                     std::move(description), std::move(author), std::nullopt, stream, duration);
}

RSSFeedItem item(const QString& enclosure, std::optional<qint64> season)
{
    RSSFeedItem result;
    result.enclosureUrl = enclosure;
    result.iTunesSeason = season;
    return result;
}

// Items default to an empty list rather than std::nullopt, so only a case that passes std::nullopt
// explicitly reaches the feed-without-items path.
RSSFeed feed(std::optional<QString> copyright, std::optional<QList<RSSFeedItem>> items = QList<RSSFeedItem>{})
{
    RSSFeed result;
    result.copyright = std::move(copyright);
    result.items = std::move(items);
    return result;
}

class SingleEpisodeViewControllerTest : public ::testing::Test {
protected:
    // The month names in the expected date lines are English, so the locale is pinned for each
    // test and restored afterwards.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // The presented screen lays out its table later, so this polls until the first row's cell
    // exists and is visible. On timeout the expectation fails and the cell may be null, which is
    // why callers ASSERT_TRUE it.
    static SingleEpisodeTableViewCell* shownCell(SingleEpisodeViewController* screen)
    {
        SingleEpisodeTableViewCell* cell = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            cell = static_cast<SingleEpisodeTableViewCell*>(screen->tableView->cellForRow({0, 0}));
            return cell && cell->isVisible();
        }));
        return cell;
    }
};

// Runs the delayed review requests by hand.
struct ManualClock {
    // Replaces the screen's review scheduler, so delayed blocks are stored with their delay
    // instead of running on a timer. The destructor passes an empty function to restore the normal
    // scheduler, so each ManualClock must outlive the screens it serves.
    ManualClock()
    {
        SingleEpisodeViewController::setReviewScheduler([this](int milliseconds, std::function<void()> block) {
            pending.append({milliseconds, std::move(block)});
        });
    }
    ~ManualClock() { SingleEpisodeViewController::setReviewScheduler({}); }
    void runAll()
    {
        // Swapping the list out before running means a block that schedules another request adds
        // to a fresh list, not to the one being iterated.
        const auto due = std::exchange(pending, {});
        for (const auto& [milliseconds, block] : due) {
            block();
        }
    }
    // Each entry holds the requested delay in milliseconds and the block to run.
    QList<std::pair<int, std::function<void()>>> pending;
};

} // namespace

TEST_F(SingleEpisodeViewControllerTest, FromTheMainScreenItHasACloseButtonNoSeasonAndTheAuthor)
{
    ScreenHost host;
    Haptics::Recorder haptics;
    auto* screen = new SingleEpisodeViewController;
    screen->episodesEp = {makeEpisode()};
    screen->isFromMain = true;
    host.presentInNavigationController(screen);

    EXPECT_EQ(screen->title(), QStringLiteral("Details"));
    ASSERT_TRUE(screen->btn1);
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem(), screen->btn1);
    SingleEpisodeTableViewCell* cell = shownCell(screen);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->date->text(), QStringLiteral("15-Mar-2023 - 01h 02m 05s"));
    EXPECT_EQ(cell->trackNameLabel->text(), QStringLiteral("Episode Seven"));
    EXPECT_EQ(cell->artistNameLabel->styledText().string(), QStringLiteral("Notes"));
    EXPECT_EQ(cell->copyright->text(), QStringLiteral("Jo Host"));

    // The close button dismisses the whole presentation without a haptic, unlike leaving with
    // Escape in the next test.
    screen->btn1->sendActions();
    EXPECT_FALSE(host.isPresenting());
    EXPECT_TRUE(haptics.events().isEmpty());
}

TEST_F(SingleEpisodeViewControllerTest, PushedByThePodcastPageItShowsTheSeasonAndCopyrightAndEscapeClosesThePageToo)
{
    ScreenHost host;
    Haptics::Recorder haptics;
    auto* page = new ViewControllerBase;
    NavigationController* navigation = host.presentInNavigationController(page);
    QPointer<SingleEpisodeViewController> screen = new SingleEpisodeViewController;
    // Without a duration, nothing follows the dash in the date line. The season part then comes
    // from the feed item whose enclosure matches, giving "Season 4".
    screen->episodesEp = {makeEpisode(std::nullopt)};
    screen->episodes = {feed(QStringLiteral("2023 Jo Host"), QList<RSSFeedItem>{item(stream, 4)})};
    navigation->pushViewController(screen, true);

    // A pushed screen gets no close button of its own; the navigation bar's back button takes its
    // place.
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem(), nullptr);
    EXPECT_TRUE(navigation->navigationBar()->backButton()->isVisible());
    SingleEpisodeTableViewCell* cell = shownCell(screen);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->date->text(), QStringLiteral("15-Mar-2023 - \nSeason 4"));
    EXPECT_EQ(cell->copyright->text(), QStringLiteral("© 2023 Jo Host"));

    // Escape on the sheet dismisses the whole presented stack, not just the pushed screen, and
    // records one medium impact.
    QTest::keyClick(navigation->sheetWindow(), Qt::Key_Escape);
    EXPECT_FALSE(host.isPresenting());
    EXPECT_EQ(haptics.events(), QStringList{QStringLiteral("impact:medium")});
}

// A notice without "©" gets "© " in front, and one that already has the sign anywhere is kept as
// is. An empty or absent notice falls back to the author.
TEST_F(SingleEpisodeViewControllerTest, CopyrightLineIsTheFeedsNoticeWithTheSignElseTheAuthor)
{
    struct Case {
        std::optional<QString> notice;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("2023 Jo Host"), QStringLiteral("© 2023 Jo Host")},
        {QStringLiteral("Copyright © 2023 Jo Host"), QStringLiteral("Copyright © 2023 Jo Host")},
        {QStringLiteral("Jo Host ©"), QStringLiteral("Jo Host ©")},
        {QString(), QStringLiteral("Jo Host")},
        {std::nullopt, QStringLiteral("Jo Host")},
    };
    SingleEpisodeTableViewCell cell;
    for (const Case& c : cases) {
        cell.configure(*makeEpisode(), feed(c.notice));
        EXPECT_EQ(cell.copyright->text(), c.expected) << c.notice.value_or(QStringLiteral("(none)")).toStdString();
    }
    // With an empty author, the line stays empty both without a feed and with a feed that has no
    // notice.
    const EpisodePtr anonymous = makeEpisode(3725.0, QString());
    cell.configure(*anonymous);
    EXPECT_EQ(cell.copyright->text(), QString());
    cell.configure(*anonymous, feed(std::nullopt));
    EXPECT_EQ(cell.copyright->text(), QString());
}

TEST_F(SingleEpisodeViewControllerTest, SeasonIsThatOfTheItemWithTheEpisodesEnclosureElseOne)
{
    struct Case {
        const char* name;
        std::optional<QList<RSSFeedItem>> items;
        QString expectedSeason;
    };
    const QString other = QStringLiteral("https://cdn.test/ep1.mp3");
    // Case one proves the match is by enclosure, not position. Case two proves a matching item
    // without a season gives "1" rather than borrowing the other item's 3.
    const Case cases[] = {
        {"matching item later in the feed", QList<RSSFeedItem>{item(other, 1), item(stream, 7)}, QStringLiteral("7")},
        {"matching item without a season", QList<RSSFeedItem>{item(other, 3), item(stream, std::nullopt)}, QStringLiteral("1")},
        {"no item with the enclosure", QList<RSSFeedItem>{item(other, 3)}, QStringLiteral("1")},
        {"no items", std::nullopt, QStringLiteral("1")},
    };
    SingleEpisodeTableViewCell cell;
    for (const Case& c : cases) {
        cell.configure(*makeEpisode(), feed(std::nullopt, c.items));
        // Whenever a feed is passed, "\nSeason N" is appended after the duration, even when N
        // falls back to 1.
        EXPECT_EQ(cell.date->text(), QStringLiteral("15-Mar-2023 - 01h 02m 05s\nSeason ") + c.expectedSeason) << c.name;
    }
}

TEST_F(SingleEpisodeViewControllerTest, DateLineOfADateBeyondWritingIsToday)
{
    // An infinite timestamp has no calendar date, so the cell must use the clock's current time
    // instead.
    const auto broken = std::make_shared<Episode>(QStringLiteral("t"), std::numeric_limits<double>::infinity(), QString(),
                                                  QString(), std::nullopt, stream, 59.0);
    Clock::setDateTimeSource([] { return QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC); });
    SingleEpisodeTableViewCell cell;
    cell.configure(*broken);
    // The source is reset before checking. The text still shows 1 Jul 2024 afterwards, which
    // proves the clock is read only during configure.
    Clock::setDateTimeSource({});
    // A 59-second duration shows only as "59s", without hour or minute fields.
    EXPECT_EQ(cell.date->text(), QStringLiteral("01-Jul-2024 - 59s"));
}

TEST_F(SingleEpisodeViewControllerTest, OnlyWebAddressesOpenInTheBrowser)
{
    // Builds a markup element for a tag name, adding an href attribute only when one is given.
    const auto tag = [](const char* name, std::optional<QString> href) {
        MarkupTag result{QString::fromLatin1(name), {}};
        if (href) {
            result.attributes.insert(QStringLiteral("href"), *href);
        }
        return MarkupElement(result);
    };
    // Wraps a plain address the way an address detected in text is delivered, with no tag around
    // it.
    const auto found = [](const QString& address) { return MarkupElement(QUrl(address)); };
    struct Case {
        const char* name;
        MarkupElement element;
        QString opened; // empty: nothing opens
    };
    const Case cases[] = {
        {"https anchor", tag("a", QStringLiteral("https://example.com/p?q=1")), QStringLiteral("https://example.com/p?q=1")},
        {"http anchor, spaces around", tag("a", QStringLiteral(" http://example.com/ ")), QStringLiteral("http://example.com/")},
        {"ftp anchor", tag("a", QStringLiteral("ftp://example.com/f")), QString()},
        {"file anchor", tag("a", QStringLiteral("file:///etc/passwd")), QString()},
        {"javascript anchor", tag("a", QStringLiteral("javascript:alert(1)")), QString()},
        {"mailto anchor", tag("a", QStringLiteral("mailto:jo@example.com")), QString()},
        {"relative anchor", tag("a", QStringLiteral("/episodes/7")), QString()},
        {"anchor without href", tag("a", std::nullopt), QString()},
        {"href on another tag", tag("link", QStringLiteral("https://example.com/")), QString()},
        {"found https address", found(QStringLiteral("https://example.com/x")), QStringLiteral("https://example.com/x")},
        {"found address without scheme", found(QStringLiteral("example.com/x")), QStringLiteral("http://example.com/x")},
    };
    SingleEpisodeViewController screen;
    for (const Case& c : cases) {
        // A fresh recorder per case ensures each expectation sees only what that case opened.
        BrowserRecorder browser;
        screen.openTappedLink(c.element);
        EXPECT_EQ(browser.opened, c.opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(c.opened)}) << c.name;
    }
}

TEST_F(SingleEpisodeViewControllerTest, TappingALinkOfTheShowNotesOpensItInTheBrowser)
{
    ScreenHost host;
    BrowserRecorder browser;
    auto* screen = new SingleEpisodeViewController;
    screen->episodesEp = {makeEpisode(3725.0, QStringLiteral("Jo Host"),
                                      QStringLiteral("Read <a href=\"https://example.com/notes\">the full notes here</a>."))};
    screen->isFromMain = true;
    host.presentInNavigationController(screen);
    SingleEpisodeTableViewCell* cell = shownCell(screen);
    ASSERT_TRUE(cell);
    MarkupLabel* notes = cell->artistNameLabel;
    std::optional<QPoint> onLink;
    // The link's position depends on layout and font, so the label is scanned on a 3-pixel grid
    // for the first point inside an interactive range.
    for (int y = 1; y < notes->height() && !onLink; y += 3) {
        for (int x = 1; x < notes->width() && !onLink; x += 3) {
            if (notes->interactiveRangeAt(QPointF(x, y))) {
                onLink = QPoint(x, y);
            }
        }
    }
    ASSERT_TRUE(onLink);
    QTest::mouseClick(notes, Qt::LeftButton, {}, *onLink);
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/notes"))});
    // Opening the link leaves the details screen presented.
    EXPECT_TRUE(host.isPresenting());
}

TEST_F(SingleEpisodeViewControllerTest, ReviewIsRequestedTwoSecondsAfterAnAppearanceOncePerVersion)
{
    const QString key = SettingsKeys::lastVersionPromptedForReviewKey.keyName();
    struct Case {
        const char* name;
        QString version;
        std::optional<QString> stored;
        int appearances;
        int expectedRequests;
    };
    // Each appearance schedules its own request while nothing is stored yet, so two appearances
    // give two. An empty application version schedules none.
    const Case cases[] = {
        {"never asked", QStringLiteral("2.1"), std::nullopt, 1, 1},
        {"asked for an older version", QStringLiteral("2.1"), QStringLiteral("2.0"), 1, 1},
        {"asked for this version", QStringLiteral("2.1"), QStringLiteral("2.1"), 2, 0},
        {"two appearances before the request", QStringLiteral("2.1"), std::nullopt, 2, 2},
        {"a build without a version", QString(), std::nullopt, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clock per case installs the recording scheduler before the screen exists and
        // removes it at the end of the iteration.
        ManualClock clock;
        QCoreApplication::setApplicationVersion(c.version);
        if (c.stored) {
            UserDefaults::standard().setString(key, *c.stored);
        } else {
            UserDefaults::standard().remove(key);
        }
        SingleEpisodeViewController screen;
        screen.episodesEp = {makeEpisode()};
        screen.view()->resize(400, 500);
        for (int i = 0; i < c.appearances; ++i) {
            screen.view()->show();
            QCoreApplication::processEvents(); // the appearance is reported after the showing
            screen.view()->hide();
        }
        ASSERT_EQ(clock.pending.size(), c.expectedRequests);
        for (const auto& request : clock.pending) {
            EXPECT_EQ(request.first, 2000);
        }
        // Scheduling alone writes nothing; the version is stored only when the delayed block runs.
        EXPECT_EQ(UserDefaults::standard().stringValue(key), c.stored);
        clock.runAll();
        // After the blocks run, the key holds the current version if any request ran; otherwise
        // the stored value is unchanged.
        EXPECT_EQ(UserDefaults::standard().stringValue(key), c.expectedRequests ? c.version : c.stored);
    }
    // Clears the version so later tests see a build without one.
    QCoreApplication::setApplicationVersion(QString());
}

TEST_F(SingleEpisodeViewControllerTest, ReviewRequestWaitsOnTheMainQueueAlsoWhenTheScreenClosed)
{
    const QString key = SettingsKeys::lastVersionPromptedForReviewKey.keyName();
    // No ManualClock here, so the normal scheduler with its 2-second delay is used.
    UserDefaults::standard().remove(key);
    QCoreApplication::setApplicationVersion(QStringLiteral("3.0"));
    {
        ScreenHost host;
        auto* screen = new SingleEpisodeViewController;
        screen->episodesEp = {makeEpisode()};
        screen->isFromMain = true;
        NavigationController* navigation = host.presentInNavigationController(screen);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(navigation->sheetWindow())); // it has appeared
        // The screen is closed and the host destroyed at the end of this block, before the delay
        // has passed.
        screen->closeTap();
    }
    EXPECT_EQ(UserDefaults::standard().stringValue(key), std::nullopt);
    // Waits up to 5 s, beyond the 2-second delay. The write shows the request still ran after its
    // screen had gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return UserDefaults::standard().stringValue(key) == QStringLiteral("3.0"); }, 5000));
    QCoreApplication::setApplicationVersion(QString());
}
