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

// Adds helpers for the page's "more" sheet on top of PageTest's opened page and local server.
class PodcastMenu : public PageTest {
protected:
    // Opens the "more" sheet.
    AlertController* openSheet(EpisodesViewController* page)
    {
        // moreTap presents the sheet on the page. EXPECT_TRUE, not ASSERT_TRUE, lets the helper
        // return null so each caller decides to assert.
        page->moreTap();
        auto* sheet = qobject_cast<AlertController*>(page->presentedViewController());
        EXPECT_TRUE(sheet);
        return sheet;
    }

    // The sheet's entries as "title|symbol".
    static QStringList entries(const AlertController* sheet)
    {
        QStringList list;
        // Alert actions as "title|symbol". The leading spaces of the sheet's titles are kept, so
        // the comparison checks them too.
        for (const AlertAction& action : sheet->actions()) {
            list.append(action.title + u'|' + action.image.symbolName());
        }
        return list;
    }

};

} // namespace

TEST_F(PodcastMenu, SheetEntriesFollowTheSubscriptionAndMoreByHasNoArtistWithoutOne)
{
    // The third argument leaves the record without an artist. "More by " then keeps its trailing
    // space and names no one.
    EpisodesViewController* page = open(podcast(QStringLiteral("Maths Hour"), feedUrl(), std::nullopt));
    AlertController* sheet = openSheet(page);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(entries(sheet), MainScreen::texts({"  Subscribe|bookmark", " More by |square.stack",
                                                  " Mark All as Played|checkmark.circle",
                                                  " Mark All as Unplayed|xmark.circle", " Flip Order|arrow.swap",
                                                  " Share|square.and.arrow.up", "Dismiss|"}));
    // Dismiss is last and has Cancel style. The first entry is left-aligned, as is the podcast's
    // description used as the message.
    EXPECT_EQ(sheet->actions().last().style, AlertAction::Style::Cancel);
    EXPECT_EQ(sheet->actions().first().titleAlignment, Qt::AlignLeft);
    EXPECT_EQ(sheet->message(), QStringLiteral("All about sums"));
    EXPECT_EQ(sheet->messageAlignment(), Qt::AlignLeft);
    // The sheet is anchored at the ellipsis button, btn2.
    EXPECT_EQ(sheet->sourceView(), page->btn2);

    // Subscribed by another record of the same title: the first entry removes.
    sheet->select(sheet->actions().size() - 1);
    // A subscription record with the same title and no feed address counts as subscribed.
    GlobalStruct::bookmarkedPodcasts = {podcast(QStringLiteral("Maths Hour"), std::nullopt)};
    sheet = openSheet(page);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(entries(sheet).first(), QStringLiteral("  Remove from Subscriptions|xmark"));
}

TEST_F(PodcastMenu, SubscribingFromTheHeaderSavesSendsToTheWatchAndSwitchesTheLibrary)
{
    WatchCompanion companion;
    ASSERT_TRUE(companion.listen());
    // Points the watch session at the local companion socket, so frames it sends can be read back.
    WatchSessionManager::shared().session()->setSocketName(companion.name());
    Haptics::Recorder haptics;
    PostRecorder recorder;
    const PodcastPtr shown = podcast(QStringLiteral("Maths Hour"), feedUrl());
    EpisodesViewController* page = open(shown);
    auto* header = qobject_cast<DiscCell*>(page->tableView->cellForRow({0, 0}));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->subscribe->title(), QStringLiteral(" Subscribe"));

    // One press gives one selection haptic, flips the title, stores the shown record itself, saves
    // the file, and posts reloadTablesLibrary.
    header->subscribe->sendActions();
    EXPECT_EQ(haptics.events(), QStringList{QStringLiteral("selection")});
    EXPECT_EQ(header->subscribe->title(), QStringLiteral(" Subscribed"));
    EXPECT_EQ(GlobalStruct::bookmarkedPodcasts, QList<PodcastPtr>{shown});
    EXPECT_EQ(LibraryScreen::savedTitles(LibraryFiles::bookmarkedPodcastsName, "trackName"), QStringList{QStringLiteral("Maths Hour")});
    EXPECT_EQ(recorder.posts, QStringList{QStringLiteral("reloadTablesLibrary")});
    // The watch receives exactly one frame for the subscription.
    ASSERT_TRUE(QTest::qWaitFor([&] { return companion.frames().size() == 1; }, 5000));
    const QByteArray message = QStringLiteral(R"({"bookmarks":[{"trackName":"Maths Hour","artistName":"Ada","trackCount":4,)"
                                              R"("feedUrl":"%1","primaryGenreName":"Education"}]})")
                                   .arg(feedUrl())
                                   .toUtf8();
    // Compared as parsed JSON objects, so the key order in the frame does not matter.
    EXPECT_EQ(QJsonDocument::fromJson(companion.frames().first()).object(), QJsonDocument::fromJson(message).object())
        << companion.frames().first().toStdString();

    // Unsubscribing removes every subscription of that title, tells the Library list, and
    // sends nothing to the watch.
    GlobalStruct::bookmarkedPodcasts.append(podcast(QStringLiteral("Physics Now"), std::nullopt));
    GlobalStruct::bookmarkedPodcasts.append(podcast(QStringLiteral("Maths Hour"), std::nullopt));
    recorder.posts.clear();
    header->subscribe->sendActions();
    EXPECT_EQ(header->subscribe->title(), QStringLiteral(" Subscribe"));
    EXPECT_EQ(GlobalStruct::bookmarkedPodcasts.size(), 1);
    EXPECT_EQ(LibraryScreen::savedTitles(LibraryFiles::bookmarkedPodcastsName, "trackName"), QStringList{QStringLiteral("Physics Now")});
    // Unsubscribing posts refreshTable, not reloadTablesLibrary.
    EXPECT_EQ(recorder.posts, QStringList{QStringLiteral("refreshTable")});
    // A message sent now arrives after anything the unsubscribing sent.
    WatchSessionManager::shared().send("after unsubscribing");
    ASSERT_TRUE(QTest::qWaitFor([&] { return companion.frames().size() >= 2; }, 5000));
    // frames().mid(1) holding only this message shows unsubscribing queued no frame ahead of it.
    EXPECT_EQ(companion.frames().mid(1), QList<QByteArray>{"after unsubscribing"});
}

TEST_F(PodcastMenu, SubscribingFromTheSheetShowsOnTheHeaderAtOnce)
{
    const PodcastPtr shown = podcast(QStringLiteral("Maths Hour"), feedUrl());
    EpisodesViewController* page = open(shown);
    AlertController* sheet = openSheet(page);
    ASSERT_TRUE(sheet);
    // Selecting the sheet's first entry subscribes, and the header button's title changes without
    // any reload.
    sheet->select(0);
    EXPECT_EQ(GlobalStruct::bookmarkedPodcasts, QList<PodcastPtr>{shown});
    auto* header = qobject_cast<DiscCell*>(page->tableView->cellForRow({0, 0}));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->subscribe->title(), QStringLiteral(" Subscribed"));
}

TEST_F(PodcastMenu, TheFeedAddressDecidesSubscribedForTheButtonTheSheetAndTheFile)
{
    // The subscription carries the feed's own title, as one added from OPML or a pasted
    // address does; the page shows the directory's record. "F" is the page's feed address,
    // "G" another podcast's, "-" none.
    const QString otherFeed = QStringLiteral("http://127.0.0.1:9/other.xml");
    // Maps the case letters to feeds: 'F' is the page's feed, 'G' another feed, anything else no
    // address.
    const auto address = [&](const char* feed) -> std::optional<QString> {
        return feed[0] == 'F' ? std::optional(feedUrl()) : feed[0] == 'G' ? std::optional(otherFeed) : std::nullopt;
    };
    // The saved subscriptions as "title feed", with the addresses named as above.
    const auto texts = [](const std::vector<const char*>& latin1) {
        QStringList list;
        for (const char* text : latin1) {
            list.append(QString::fromLatin1(text));
        }
        return list;
    };
    // Reads the saved subscriptions file back as "trackName letter" strings, using the same
    // letters as above.
    const auto saved = [&] {
        QStringList list;
        for (const QJsonValue& value : QJsonDocument::fromJson(MainScreen::documentsFile(LibraryFiles::bookmarkedPodcastsName)).array()) {
            const QString feed = value[QStringLiteral("feedUrl")].toString();
            list.append(value[QStringLiteral("trackName")].toString() + u' ' +
                        (feed == feedUrl() ? u'F' : feed == otherFeed ? u'G' : u'-'));
        }
        return list;
    };
    // Each case fixes one saved subscription and one shown record. It then expects the state on
    // opening, the file after the header button, and the file after the sheet's first entry.
    const struct {
        const char* name;
        const char* channelTitle;
        const char* subscribedFeed;
        const char* directoryTitle;
        const char* shownFeed;
        bool subscribed;               // as the page opens
        std::vector<const char*> savedAfterButton; // the header's button toggles first,
        std::vector<const char*> savedAfterSheet;  // then the sheet's first entry toggles back
    } cases[] = {
        {"renamed show", "Maths Hour Feed", "F", "Maths Hour", "F", true, {}, {"Maths Hour F"}},
        {"another show of the same name", "Maths Hour", "G", "Maths Hour", "F", false,
         {"Maths Hour G", "Maths Hour F"}, {"Maths Hour G"}},
        {"subscription without a feed address", "Maths Hour", "-", "Maths Hour", "F", true, {}, {"Maths Hour F"}},
        {"record without a feed address", "Maths Hour", "F", "Maths Hour", "-", true, {}, {"Maths Hour -"}},
        {"no feed address and another title", "Maths Hour Feed", "-", "Maths Hour", "F", false,
         {"Maths Hour Feed -", "Maths Hour F"}, {"Maths Hour Feed -"}},
    };
    // In "another show of the same name", G's record does not count for page F. The button adds
    // the F record after it, and the sheet then removes only that one, leaving "Maths Hour G".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalStruct::bookmarkedPodcasts = {podcast(QString::fromUtf8(c.channelTitle), address(c.subscribedFeed))};
        // The subscription is written to the file first, so saved() starts from a known list.
        ASSERT_TRUE(LibraryFiles::save(LibraryFile::BookmarkedPodcasts));
        EpisodesViewController* page = open(podcast(QString::fromUtf8(c.directoryTitle), address(c.shownFeed)), false);
        auto* header = qobject_cast<DiscCell*>(page->tableView->cellForRow({0, 0}));
        ASSERT_TRUE(header);
        // The button and the sheet show one state, and it is what the saved list holds.
        const auto shown = [&] {
            AlertController* sheet = openSheet(page);
            const QString entry = sheet ? entries(sheet).first() : QString();
            if (sheet) {
                sheet->select(sheet->actions().size() - 1); // "Dismiss"
            }
            return header->subscribe->title() + u'/' + entry;
        };
        const QString subscribed = QStringLiteral(" Subscribed/  Remove from Subscriptions|xmark");
        const QString notSubscribed = QStringLiteral(" Subscribe/  Subscribe|bookmark");

        EXPECT_EQ(shown(), c.subscribed ? subscribed : notSubscribed);
        // The header button toggles first and the sheet's first entry toggles back. Each step is
        // checked against the file and against both controls.
        header->subscribe->sendActions();
        EXPECT_EQ(saved(), texts(c.savedAfterButton));
        EXPECT_EQ(shown(), c.subscribed ? notSubscribed : subscribed);
        AlertController* sheet = openSheet(page);
        ASSERT_TRUE(sheet);
        sheet->select(0);
        EXPECT_EQ(saved(), texts(c.savedAfterSheet));
        EXPECT_EQ(shown(), c.subscribed ? subscribed : notSubscribed);
        // Closes the page so the next case opens a fresh one.
        host.root.dismiss(false);
    }
}

TEST_F(PodcastMenu, MarkAllIsSavedOnceAndSurvivesTheNextRead)
{
    const QString alpha = server.url(QStringLiteral("/audio/alpha.mp3")).toString();
    const QString beta = server.url(QStringLiteral("/audio/beta.mp3")).toString();
    // Another podcast's address and Beta twice are already marked.
    GlobalStruct::markedEpisodes = {QStringLiteral("https://other.test/1.mp3"), beta, beta};
    EpisodesViewController* page = open(podcast(QStringLiteral("Maths Hour"), feedUrl()));

    // The two copies of Beta become one, the other podcast's address stays first, and the page's
    // other addresses follow in row order: Delta, Alpha, Gamma.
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

    // A duplicate Alpha is added. Unmarking all must remove every copy of the page's addresses and
    // keep only the other podcast's.
    GlobalStruct::markedEpisodes.append(alpha);
    page->markAllUnplayed();
    EXPECT_EQ(GlobalStruct::markedEpisodes, QStringList{QStringLiteral("https://other.test/1.mp3")});
    // The cell taken before still shows the current state, so the tick was cleared in place.
    EXPECT_TRUE(row->tick->image().isNull());
    ASSERT_TRUE(LibraryFiles::read(LibraryFile::MarkedEpisodes));
    EXPECT_EQ(GlobalStruct::markedEpisodes, QStringList{QStringLiteral("https://other.test/1.mp3")});
}

TEST_F(PodcastMenu, FlipOrderTwiceReturnsToTheFirstOrderAndKeepsTheSetting)
{
    EpisodesViewController* page = open(podcast(QStringLiteral("Maths Hour"), feedUrl()));
    // From newest first to oldest first. Both the global flag and the stored setting follow, and
    // row 0 is redrawn.
    page->flipOrder();
    EXPECT_EQ(titles(page->episodes1), MainScreen::texts({"Alpha", "Gamma", "Delta", "Beta"}));
    EXPECT_FALSE(GlobalStruct::currentOrderNormal);
    EXPECT_EQ(SettingsKeys::read(SettingsKeys::currentOrderNormal), false);
    auto* first = qobject_cast<EpisodeTableViewCell*>(page->tableView->cellForRow({1, 0}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->trackNameLabel->text(), QStringLiteral("Alpha"));

    // Flipping again restores newest first and stores true.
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
    // Sharing the podcast hands on its feed address and is anchored at btn2.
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
    // The genre title "Education" is looked up as a topic and pushes its category screen with id
    // "1304".
    EXPECT_EQ(GlobalStruct::categoryId, QStringLiteral("1304"));
    navigation->popViewController(false);
    // Coming back to the page does not slide the record out again.
    EXPECT_EQ(page->playerSleeve->transform(), Transform::translation(-40, 0)); // no second slide

    header->genre->setTitle(QStringLiteral("Not A Topic"));
    // A title that is not a topic pushes nothing, so the page stays on top.
    header->genre->sendActions();
    EXPECT_EQ(navigation->topViewController(), page);

    page->moreBy();
    auto* artist = qobject_cast<CategoriesViewController*>(navigation->topViewController());
    ASSERT_TRUE(artist);
    EXPECT_TRUE(artist->isArtist);
    // The artist screen is keyed by the artist's name, "Ada".
    EXPECT_EQ(GlobalStruct::categoryId, QStringLiteral("Ada"));
    navigation->popViewController(false);

    auto* row = qobject_cast<EpisodeTableViewCell*>(page->tableView->cellForRow({1, 1}));
    ASSERT_TRUE(row);
    // The details button of row 1 pushes a screen holding only Delta and the podcast's feed
    // record.
    row->details->sendActions();
    auto* details = qobject_cast<SingleEpisodeViewController*>(navigation->topViewController());
    ASSERT_TRUE(details);
    ASSERT_EQ(details->episodesEp.size(), 1);
    EXPECT_EQ(details->episodesEp.first()->title, QStringLiteral("Delta"));
    ASSERT_EQ(details->episodes.size(), 1);
    EXPECT_EQ(details->episodes.first().title, QStringLiteral("Maths Hour Feed"));
    EXPECT_EQ(haptics.events(), MainScreen::texts({"selection", "selection", "selection"}));
}
