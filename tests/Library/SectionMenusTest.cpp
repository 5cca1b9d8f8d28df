// The sheets behind the "more" buttons of the Library headers.
#include "Library/LibraryScreen.h"
#include "Other/SmallControls.h"
#include "Services/SettingsKeys.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Haptics.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace MainScreen;
using namespace LibraryScreen;

namespace {

// Checks the action sheets that the Library screen's "more" buttons present: which entries they
// offer, with which icons, alignment, cancel style and anchor view, and what choosing an entry
// does to the shared GlobalStruct state and the stored settings. Each test builds a Screen, taps a
// button, reads the presented AlertController through sheetOf, and then picks an entry by title
// with indexOf and select. The timeline sheet's entries depend on whether the queued-episode and
// bookmarked-podcast lists are empty, so those globals are set before each tap. The downloads
// sheet's wording follows GlobalStruct::autoDownloads.
AlertController* sheetOf(const Screen& screen)
{
    return qobject_cast<AlertController*>(screen->presentedViewController());
}

// Flattens each action to "title|symbol" so one list comparison checks both text and icon. The
// expected "Dismiss|" entries describe an action whose symbol name is empty.
QStringList entries(const AlertController& sheet)
{
    QStringList list;
    for (const AlertAction& action : sheet.actions()) {
        list.append(action.title + u'|' + action.image.symbolName());
    }
    return list;
}

EpisodePtr dated(const char* title, double pubDate)
{
    return std::make_shared<Episode>(QString::fromLatin1(title), pubDate, QString(), QString(), std::nullopt,
                                     QStringLiteral("http://h/") + QString::fromLatin1(title), std::nullopt);
}

} // namespace

TEST(SectionMenusTest, TimelineSheetOffersTheOtherSectionsOnlyWhenTheyHaveRows)
{
    Screen screen;
    Haptics::Recorder haptics;
    // Each case lists the expected entries in sheet order. Flip Order is first and Dismiss last in
    // every case, and the playlist and subscription entries appear only when their lists are
    // non-empty.
    struct Case {
        bool queued;
        bool subscribed;
        QStringList entries;
    };
    const QString flip = QStringLiteral("Flip Order|arrow.swap");
    const QString playlist = QStringLiteral("Scroll to Playlist|music.note.list");
    const QString subscriptions = QStringLiteral("Scroll to Subscriptions|list.bullet");
    const QString dismiss = QStringLiteral("Dismiss|");
    const Case cases[] = {
        {false, false, {flip, dismiss}},
        {true, false, {flip, playlist, dismiss}},
        {true, true, {flip, playlist, subscriptions, dismiss}},
    };
    for (const Case& c : cases) {
        // Both lists are assigned in every case, so one case's rows never carry into the next.
        GlobalStruct::queuedEpisodes = c.queued ? QList<EpisodePtr>{dated("Q", 0)} : QList<EpisodePtr>{};
        GlobalStruct::bookmarkedPodcasts = c.subscribed ? QList<PodcastPtr>{podcast(QStringLiteral("S"))} : QList<PodcastPtr>{};
        screen->moreButtonTapTimeline();
        AlertController* sheet = sheetOf(screen);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(entries(*sheet), c.entries);
        EXPECT_EQ(sheet->alertTitle(), std::nullopt);
        EXPECT_EQ(sheet->actions().first().titleAlignment, Qt::AlignLeft);
        EXPECT_EQ(sheet->actions().last().style, AlertAction::Style::Cancel);
        EXPECT_EQ(sheet->sourceView(), screen->playButton);
        // Each case ends by choosing Dismiss, the sheet's cancel action, before the next tap.
        sheet->select(sheet->indexOf(QStringLiteral("Dismiss")));
    }
    // The recorder expects one haptic event per case, three in all.
    EXPECT_EQ(haptics.events().size(), 3);
}

TEST(SectionMenusTest, FlipOrderReversesTheTimelineAndKeepsTheChoice)
{
    Screen screen;
    // The episodes are stored out of date order; the expected orders show the timeline sorted by
    // date after each flip.
    GlobalStruct::timelineEpisodes = {dated("Middle", 200), dated("Newest", 300), dated("Oldest", 100)};
    // Each pass chooses Flip Order once. The first pass ends oldest first with false stored, and
    // the second ends newest first with true stored, so the test expects to start in newest-first
    // order.
    for (const auto& [stored, order] : {std::pair{false, texts({"Oldest", "Middle", "Newest"})},
                                        {true, texts({"Newest", "Middle", "Oldest"})}}) {
        screen->moreButtonTapTimeline();
        sheetOf(screen)->select(sheetOf(screen)->indexOf(QStringLiteral("Flip Order")));
        EXPECT_EQ(GlobalStruct::currentOrderNormal2, stored);
        // The choice is checked both in memory and in the persisted setting.
        EXPECT_EQ(SettingsKeys::read(SettingsKeys::currentOrderNormal2), stored);
        EXPECT_EQ(titles(GlobalStruct::timelineEpisodes), order);
    }
}

TEST(SectionMenusTest, ScrollToSubscriptionsPutsTheirHeaderAndFirstRowAtTheTop)
{
    Screen screen;
    // Thirty timeline rows and twenty subscriptions push the subscriptions section well below the
    // 600-point-high frame, so scrolling to it has to move the offset past 600.
    GlobalStruct::timelineEpisodes = QList<EpisodePtr>(30, dated("T", 0));
    GlobalStruct::bookmarkedPodcasts = QList<PodcastPtr>(20, podcast(QStringLiteral("Subscribed")));
    GlobalStruct::segmentIndex = 1;
    screen->tableView->setFrame(QRectF(0, 0, 420, 600));
    screen->reloadTablesLibrary();
    screen->moreButtonTapTimeline();
    sheetOf(screen)->select(sheetOf(screen)->indexOf(QStringLiteral("Scroll to Subscriptions")));
    // The first subscription shows right below the pinned header, not under it.
    const auto atTop = [&] {
        // Scrolling may animate, so the check waits until the offset equals the rounded top of
        // section 2's header, the subscriptions section.
        return screen->tableView->contentOffset().y() == std::round(screen->tableView->rectForHeader(2).top());
    };
    ASSERT_TRUE(QTest::qWaitFor(atTop, 5000));
    EXPECT_GT(screen->tableView->contentOffset().y(), 600);
    // The first subscription row lies 40 points below the scrolled top, leaving room for the
    // pinned header above it.
    EXPECT_EQ(screen->tableView->rectForRow({2, 0}).top() - screen->tableView->contentOffset().y(), 40.0);
}

TEST(SectionMenusTest, AutomaticDownloadsSheetSwitchesAndExplains)
{
    Screen screen;
    // With automatic downloads off, the sheet offers enabling them and carries the warning text
    // below.
    screen->moreButtonTap();
    AlertController* enable = sheetOf(screen);
    ASSERT_TRUE(enable);
    EXPECT_EQ(entries(*enable), texts({"Enable Automatic Downloads|arrow.down.circle", "Dismiss|"}));
    EXPECT_EQ(enable->message(),
              QStringLiteral("Enabling automatic downloads will attempt to download all episodes from podcasts in your "
                             "library.\n\nPlease be aware that automatic downloads could lead to increased data usage, "
                             "increased battery drain, and reduce the available storage on your device."));
    EXPECT_EQ(enable->messageAlignment(), Qt::AlignLeft);
    enable->select(enable->indexOf(QStringLiteral("Dismiss")));
    // Dismissing leaves the flag off.
    EXPECT_FALSE(GlobalStruct::autoDownloads);

    screen->moreButtonTap();
    // Index 0 is the enable action. Choosing it sets the flag and stores true.
    sheetOf(screen)->select(0);
    EXPECT_TRUE(GlobalStruct::autoDownloads);
    EXPECT_EQ(SettingsKeys::read(SettingsKeys::autoDownloads), true);

    // Once the flag is on, the same button offers disabling, with a shorter message.
    screen->moreButtonTap();
    AlertController* disable = sheetOf(screen);
    EXPECT_EQ(entries(*disable), texts({"Disable Automatic Downloads|xmark.circle", "Dismiss|"}));
    EXPECT_EQ(disable->message(), QStringLiteral("Disabling automatic downloads won't remove already downloaded episodes."));
}
