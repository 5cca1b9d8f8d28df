// The podcast page's "more" sheet and header buttons: the sheet's entries in both subscription
// states, subscribing and unsubscribing with their effects, marking every episode, flipping the
// order, sharing, and the screens the header and rows push.
#include "Cells/DiscCell.h"
#include "Cells/EpisodeTableViewCell.h"
#include "Episodes/PodcastPage.h"
#include "Library/LibraryScreen.h"
#include "Episodes/SingleEpisodeViewController.h"
#include "Library/CategoriesViewController.h"
#include "Services/SettingsKeys.h"
#include "Services/WatchSessionManager.h"
#include "platform/system/ShareSheet.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "support/MainScreen.h"
#include "support/WatchCompanion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace PodcastPage;

namespace {

class PodcastMenu : public PageTest {
protected:
    // Opens the "more" sheet.
    AlertController* openSheet(EpisodesViewController* page)
    {
        page->moreTap();
        auto* sheet = qobject_cast<AlertController*>(page->presentedViewController());
        EXPECT_TRUE(sheet);
        return sheet;
    }

    // The sheet's entries as "title|symbol".
    static QStringList entries(const AlertController* sheet)
    {
        QStringList list;
        for (const AlertAction& action : sheet->actions()) {
            list.append(action.title + u'|' + action.image.symbolName());
        }
        return list;
    }

};

} // namespace

TEST_F(PodcastMenu, SheetEntriesFollowTheSubscriptionAndMoreByHasNoArtistWithoutOne)
{
    EpisodesViewController* page = open(podcast(QStringLiteral("Maths Hour"), feedUrl(), std::nullopt));
    AlertController* sheet = openSheet(page);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(entries(sheet), MainScreen::texts({"  Subscribe|bookmark", " More by |square.stack",
                                                  " Mark All as Played|checkmark.circle",
                                                  " Mark All as Unplayed|xmark.circle", " Flip Order|arrow.swap",
                                                  " Share|square.and.arrow.up", "Dismiss|"}));
    EXPECT_EQ(sheet->actions().last().style, AlertAction::Style::Cancel);
    EXPECT_EQ(sheet->actions().first().titleAlignment, Qt::AlignLeft);
    EXPECT_EQ(sheet->message(), QStringLiteral("All about sums"));
    EXPECT_EQ(sheet->messageAlignment(), Qt::AlignLeft);
    EXPECT_EQ(sheet->sourceView(), page->btn2);

    // Subscribed by another record of the same title: the first entry removes.
    sheet->select(sheet->actions().size() - 1);
    GlobalStruct::bookmarkedPodcasts = {podcast(QStringLiteral("Maths Hour"), std::nullopt)};
    sheet = openSheet(page);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(entries(sheet).first(), QStringLiteral("  Remove from Subscriptions|xmark"));
}

TEST_F(PodcastMenu, SubscribingFromTheHeaderSavesSendsToTheWatchAndSwitchesTheLibrary)
{
    WatchCompanion companion;
    ASSERT_TRUE(companion.listen());
    WatchSessionManager::shared().session()->setSocketName(companion.name());
    Haptics::Recorder haptics;
    PostRecorder recorder;
    const PodcastPtr shown = podcast(QStringLiteral("Maths Hour"), feedUrl());
    EpisodesViewController* page = open(shown);
    auto* header = qobject_cast<DiscCell*>(page->tableView->cellForRow({0, 0}));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->subscribe->title(), QStringLiteral(" Subscribe"));

    header->subscribe->sendActions();
    EXPECT_EQ(haptics.events(), QStringList{QStringLiteral("selection")});
    EXPECT_EQ(header->subscribe->title(), QStringLiteral(" Subscribed"));
    EXPECT_EQ(GlobalStruct::bookmarkedPodcasts, QList<PodcastPtr>{shown});
    EXPECT_EQ(LibraryScreen::savedTitles(LibraryFiles::bookmarkedPodcastsName, "trackName"), QStringList{QStringLiteral("Maths Hour")});
    EXPECT_EQ(recorder.posts, QStringList{QStringLiteral("reloadTablesLibrary")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return companion.frames().size() == 1; }, 5000));
    const QJsonArray sent =
        QJsonDocument::fromJson(companion.frames().first()).object().value(QStringLiteral("bookmarks")).toArray();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().toObject(), shown->toJson());

    // Unsubscribing removes every subscription of that title, tells the Library list, and
    // sends nothing to the watch.
    GlobalStruct::bookmarkedPodcasts.append(podcast(QStringLiteral("Physics Now"), std::nullopt));
    GlobalStruct::bookmarkedPodcasts.append(podcast(QStringLiteral("Maths Hour"), std::nullopt));
    recorder.posts.clear();
    header->subscribe->sendActions();
    EXPECT_EQ(header->subscribe->title(), QStringLiteral(" Subscribe"));
    EXPECT_EQ(GlobalStruct::bookmarkedPodcasts.size(), 1);
    EXPECT_EQ(LibraryScreen::savedTitles(LibraryFiles::bookmarkedPodcastsName, "trackName"), QStringList{QStringLiteral("Physics Now")});
    EXPECT_EQ(recorder.posts, QStringList{QStringLiteral("refreshTable")});
    QTest::qWait(100);
    EXPECT_EQ(companion.frames().size(), 1);
}

TEST_F(PodcastMenu, SubscribingFromTheSheetLeavesTheHeaderUntilItIsFilledAgain)
{
    const PodcastPtr shown = podcast(QStringLiteral("Maths Hour"), feedUrl());
    EpisodesViewController* page = open(shown);
    AlertController* sheet = openSheet(page);
    ASSERT_TRUE(sheet);
    sheet->select(0);
    EXPECT_EQ(GlobalStruct::bookmarkedPodcasts, QList<PodcastPtr>{shown});
    auto* header = qobject_cast<DiscCell*>(page->tableView->cellForRow({0, 0}));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->subscribe->title(), QStringLiteral(" Subscribe"));
    page->tableView->reloadData();
    EXPECT_EQ(header->subscribe->title(), QStringLiteral(" Subscribed"));
}

TEST_F(PodcastMenu, MarkAllIsSavedOnceAndSurvivesTheNextRead)
{
    const QString alpha = server.url(QStringLiteral("/audio/alpha.mp3")).toString();
    const QString beta = server.url(QStringLiteral("/audio/beta.mp3")).toString();
    GlobalStruct::markedEpisodes = {QStringLiteral("https://other.test/1.mp3"), beta, beta};
    EpisodesViewController* page = open(podcast(QStringLiteral("Maths Hour"), feedUrl()));

    page->markAllPlayed();
    const QStringList expected = {QStringLiteral("https://other.test/1.mp3"), beta,
                                  server.url(QStringLiteral("/audio/delta.mp3")).toString(), alpha,
                                  server.url(QStringLiteral("/audio/gamma.mp3")).toString()};
    EXPECT_EQ(GlobalStruct::markedEpisodes, expected);
    auto* row = qobject_cast<EpisodeTableViewCell*>(page->tableView->cellForRow({1, 0}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->tick->image().symbolName(), QStringLiteral("checkmark"));
    // The next activation reads the file back: the marks are still there.
    GlobalStruct::markedEpisodes.clear();
    ASSERT_TRUE(LibraryFiles::read(LibraryFile::MarkedEpisodes));
    EXPECT_EQ(GlobalStruct::markedEpisodes, expected);

    GlobalStruct::markedEpisodes.append(alpha);
    page->markAllUnplayed();
    EXPECT_EQ(GlobalStruct::markedEpisodes, QStringList{QStringLiteral("https://other.test/1.mp3")});
    EXPECT_TRUE(row->tick->image().isNull());
    ASSERT_TRUE(LibraryFiles::read(LibraryFile::MarkedEpisodes));
    EXPECT_EQ(GlobalStruct::markedEpisodes, QStringList{QStringLiteral("https://other.test/1.mp3")});
}

TEST_F(PodcastMenu, FlipOrderTwiceReturnsToTheFirstOrderAndKeepsTheSetting)
{
    EpisodesViewController* page = open(podcast(QStringLiteral("Maths Hour"), feedUrl()));
    page->flipOrder();
    EXPECT_EQ(titles(page->episodes1), MainScreen::texts({"Alpha", "Gamma", "Delta", "Beta"}));
    EXPECT_FALSE(GlobalStruct::currentOrderNormal);
    EXPECT_EQ(SettingsKeys::read(SettingsKeys::currentOrderNormal), false);
    auto* first = qobject_cast<EpisodeTableViewCell*>(page->tableView->cellForRow({1, 0}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->trackNameLabel->text(), QStringLiteral("Alpha"));

    page->flipOrder();
    EXPECT_EQ(titles(page->episodes1), MainScreen::texts({"Beta", "Delta", "Alpha", "Gamma"}));
    EXPECT_EQ(SettingsKeys::read(SettingsKeys::currentOrderNormal), true);
}

TEST_F(PodcastMenu, ShareHandsOnTheFeedAddress)
{
    EpisodesViewController* page = open(podcast(QStringLiteral("Maths Hour"), feedUrl()));
    page->sharePodcast();
    auto* sheet = qobject_cast<TextShareSheet*>(page->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->text(), feedUrl());
    EXPECT_EQ(sheet->sourceView(), page->btn2);
}

TEST_F(PodcastMenu, GenreArtistAndDetailsPushTheirScreens)
{
    Haptics::Recorder haptics;
    EpisodesViewController* page = open(podcast(QStringLiteral("Maths Hour"), feedUrl()));
    auto* header = qobject_cast<DiscCell*>(page->tableView->cellForRow({0, 0}));
    ASSERT_TRUE(header);

    // "Education" is one of the Topics.
    header->genre->sendActions();
    auto* genre = qobject_cast<CategoriesViewController*>(navigation->topViewController());
    ASSERT_TRUE(genre);
    EXPECT_FALSE(genre->isArtist);
    EXPECT_TRUE(genre->isCrossHidden);
    EXPECT_EQ(GlobalStruct::categoryTitle, QStringLiteral("Education"));
    EXPECT_EQ(GlobalStruct::categoryId, QStringLiteral("1304"));
    navigation->popViewController(false);
    EXPECT_EQ(page->playerSleeve->transform(), Transform::translation(-40, 0)); // no second slide

    header->genre->setTitle(QStringLiteral("Not A Topic"));
    header->genre->sendActions();
    EXPECT_EQ(navigation->topViewController(), page);

    page->moreBy();
    auto* artist = qobject_cast<CategoriesViewController*>(navigation->topViewController());
    ASSERT_TRUE(artist);
    EXPECT_TRUE(artist->isArtist);
    EXPECT_EQ(GlobalStruct::categoryId, QStringLiteral("Ada"));
    navigation->popViewController(false);

    auto* row = qobject_cast<EpisodeTableViewCell*>(page->tableView->cellForRow({1, 1}));
    ASSERT_TRUE(row);
    row->details->sendActions();
    auto* details = qobject_cast<SingleEpisodeViewController*>(navigation->topViewController());
    ASSERT_TRUE(details);
    ASSERT_EQ(details->episodesEp.size(), 1);
    EXPECT_EQ(details->episodesEp.first()->title, QStringLiteral("Delta"));
    ASSERT_EQ(details->episodes.size(), 1);
    EXPECT_EQ(details->episodes.first().title, QStringLiteral("Maths Hour Feed"));
    EXPECT_EQ(haptics.events(), MainScreen::texts({"selection", "selection", "selection"}));
}
