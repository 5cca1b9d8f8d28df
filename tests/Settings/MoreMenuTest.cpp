// The "more" menu and its second sheets: entries over the states, their exact titles with the
// leading blanks, and what each entry does; the long press on the record.
#include "Clip/ShareClipViewController.h"
#include "Episodes/ChaptersViewController.h"
#include "Episodes/EpisodesViewController.h"
#include "Episodes/SingleEpisodeViewController.h"
#include "Library/LibraryScreen.h"
#include "Model/AudioThing.h"
#include "Other/SmallControls.h"
#include "Services/SettingsKeys.h"
#include "platform/system/DocumentPicker.h"
#include "platform/system/ShareSheet.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "support/BrowserRecorder.h"
#include "support/MainScreen.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace MainScreen;

namespace {

// The stream of the episode that loadEpisode loads; Share Link must hand out exactly this text.
const QString stream = QStringLiteral("http://127.0.0.1:9/episode.mp3");

AlertController* sheetOf(const Screen& screen)
{
    // Null when nothing is presented or when the presented controller is not an alert sheet.
    return qobject_cast<AlertController*>(screen->presentedViewController());
}

// "title|symbol" per entry, with "|destructive" or "|cancel" for those styles.
QStringList entries(const AlertController* sheet)
{
    QStringList lines;
    for (const AlertAction& action : sheet->actions()) {
        // An action without a symbol leaves the middle part empty, which is why the cancel line
        // reads Dismiss||cancel.
        QString line = action.title + u'|' + action.image.symbolName();
        if (action.style == AlertAction::Style::Destructive) {
            line += QStringLiteral("|destructive");
        } else if (action.style == AlertAction::Style::Cancel) {
            line += QStringLiteral("|cancel");
        }
        lines.append(line);
    }
    return lines;
}

// Chooses the entry as a click would; the sheet closes first.
void choose(const Screen& screen, const char* title)
{
    AlertController* sheet = sheetOf(screen);
    ASSERT_TRUE(sheet);
    // indexOf needs the exact title, leading blanks included; a title not found gives a negative
    // index and fails with the title shown.
    const int index = sheet->indexOf(QString::fromLatin1(title));
    ASSERT_GE(index, 0) << title;
    // If the chosen action opens another sheet, that sheet becomes the presented one, so sheetOf
    // and choose then reach it.
    sheet->select(index);
}

template <typename T>
T* presentedRoot(const Screen& screen)
{
    // Returns the first view controller of a presented navigation controller, cast to T; it is
    // null if either step does not match.
    auto* navigation = qobject_cast<NavigationController*>(screen->presentedViewController());
    return navigation ? qobject_cast<T*>(navigation->viewControllers().value(0)) : nullptr;
}

// The screen with an episode loaded (by the author given) and, when asked, playing.
void loadEpisode(Screen& screen, const QString& author, bool playing)
{
    // requestedEpisodes holds one episode by the given author, and playNew loads it without
    // playing; playTap is pressed only when playing is asked for.
    GlobalStruct::requestedEpisodes = {episode(QStringLiteral("Night Shift"), stream, author)};
    screen->playNew();
    if (playing) {
        screen->playTap();
    }
}

} // namespace

TEST(MoreMenuTest, EntriesFollowTheStateWithTheirLeadingBlanks)
{
    struct Case {
        const char* state;
        std::optional<QString> author; // absent: no episode loaded
        bool playing;
        bool silenceAndSleepOn;
        QStringList expected;
        // The expected sheet title; when it is present, the message is expected to be the case's
        // author.
        std::optional<QString> title;
    };
    // The leading blanks, one or two, are part of each title. With nothing loaded there is no This
    // Episode or Share. Only the playing case has a Sleep Timer entry. The empty author in the
    // third case gives a sheet with neither title nor message.
    const Case cases[] = {
        {"nothing loaded", std::nullopt, false, false,
         texts({" Skip Silence|speaker.zzz", "  Extras|square.stack.3d.up", " Theme|paintbrush", "  Import and Export|doc",
                "  Clear Content|xmark|destructive", "Dismiss||cancel"}),
         std::nullopt},
        {"playing, silence skipping and the sleep timer on", QStringLiteral("Ada"), true, true,
         texts({"  This Episode|text.badge.star", " Cancel Skipping Silence|speaker.zzz", "  Cancel Sleep Timer|moon.zzz",
                "  Extras|square.stack.3d.up", " Theme|paintbrush", "  Import and Export|doc",
                "  Share|square.and.arrow.up", "  Clear Content|xmark|destructive", "Dismiss||cancel"}),
         QStringLiteral("Night Shift")},
        {"paused, an episode without author", QString(), false, false,
         texts({"  This Episode|text.badge.star", " Skip Silence|speaker.zzz", "  Extras|square.stack.3d.up",
                " Theme|paintbrush", "  Import and Export|doc", "  Share|square.and.arrow.up",
                "  Clear Content|xmark|destructive", "Dismiss||cancel"}),
         std::nullopt},
    };
    for (const Case& c : cases) {
        Screen screen;
        // currentEpisode is global, so it is cleared before each case; a case without author then
        // starts with no episode loaded.
        GlobalStruct::currentEpisode.clear();
        if (c.author) {
            loadEpisode(screen, *c.author, c.playing);
        }
        // One flag drives both settings, so Skip Silence and the sleep entry switch to their
        // Cancel titles together.
        GlobalStruct::skipSilence = c.silenceAndSleepOn;
        GlobalStruct::sleepTimerActive = c.silenceAndSleepOn;
        // The recorder is made just before the notification, so it records only the haptic of
        // opening the menu: one selection event.
        Haptics::Recorder haptics;
        NotificationCenter::defaultCenter().post(QStringLiteral("settingsTap"));
        AlertController* sheet = sheetOf(screen);
        ASSERT_TRUE(sheet) << c.state;
        EXPECT_EQ(entries(sheet), c.expected) << c.state;
        EXPECT_EQ(sheet->alertTitle(), c.title) << c.state;
        EXPECT_EQ(sheet->message(), c.title ? std::optional(*c.author) : std::nullopt) << c.state;
        EXPECT_EQ(sheet->titleAlignment(), Qt::AlignLeft);
        EXPECT_TRUE(sheet->titleFont().bold());
        // The title font is compared by point size with the body text style, not as the same font
        // object.
        EXPECT_EQ(Fonts::pointSize(sheet->titleFont()), Fonts::pointSize(Fonts::preferred(TextStyle::Body)));
        EXPECT_EQ(sheet->messageAlignment(), Qt::AlignLeft);
        EXPECT_EQ(sheet->actions().first().titleAlignment, Qt::AlignLeft);
        // Each sheet is anchored on the play button.
        EXPECT_EQ(sheet->sourceView(), screen->playButton);
        EXPECT_EQ(haptics.events(), QStringList{QStringLiteral("selection")});
    }
}

TEST(MoreMenuTest, SecondSheetsListTheirEntries)
{
    struct Case {
        const char* sheet;
        // A member of ViewController that opens the sheet; it is called on each case's fresh
        // screen.
        void (ViewController::*open)();
        QStringList expected;
    };
    const Case cases[] = {
        {"This Episode", &ViewController::showEpisodeMenu,
         texts({"  Episode Details|text.badge.star", "  Episode Chapters|list.bullet", "  All Episodes in Podcast|moon",
                "Dismiss||cancel"})},
        {"Extras", &ViewController::showExtrasMenu, texts({"Gestures|hand.draw", "Region|globe", "Dismiss||cancel"})},
        {"Import and Export", &ViewController::importExportSettings,
         texts({" Import Podcasts|arrow.down.doc", " Export Podcasts|arrow.up.doc", "Dismiss||cancel"})},
        {"Share", &ViewController::showShareMenu,
         texts({"  Share Link|square.and.arrow.up", "  Share Clip|square.and.arrow.up", "Dismiss||cancel"})},
        {"Theme", &ViewController::themeSetting, texts({" App Tint|paintbrush", " App Icon|square", "Dismiss||cancel"})},
        {"Clear Content", &ViewController::showClearContentMenu,
         texts({"Clear Cache|xmark|destructive", "Clear Data and Downloads|xmark|destructive", "Dismiss||cancel"})},
    };
    for (const Case& c : cases) {
        Screen screen;
        Haptics::Recorder haptics;
        (screen.controller.get()->*c.open)();
        AlertController* sheet = sheetOf(screen);
        ASSERT_TRUE(sheet) << c.sheet;
        EXPECT_EQ(entries(sheet), c.expected) << c.sheet;
        EXPECT_EQ(sheet->sourceView(), screen->playButton) << c.sheet;
        // Unlike opening the main menu through settingsTap, these direct calls give no haptic.
        EXPECT_TRUE(haptics.events().isEmpty()) << c.sheet;
        // Only Clear Content has a title, which is checked after the loop.
        if (c.open != &ViewController::showClearContentMenu) {
            EXPECT_FALSE(sheet->alertTitle()) << c.sheet;
        }
    }

    Screen screen;
    screen->showClearContentMenu();
    EXPECT_EQ(sheetOf(screen)->alertTitle(), QStringLiteral("Are you sure?"));
    EXPECT_EQ(sheetOf(screen)->message(),
              QStringLiteral("Clearing the cache will remove cached data only.\n\nClearing data and downloads will clear "
                             "currently playing data, all playlists, and library content."));
    // 48 characters in the first sentence, 2 line feeds, and 98 in the second make 148.
    EXPECT_EQ(sheetOf(screen)->message()->size(), 148);
}

TEST(MoreMenuTest, ThisEpisodeOpensDetailsAndChaptersOfTheLoadedEpisode)
{
    Screen screen;
    loadEpisode(screen, QStringLiteral("Ada"), false);
    screen->moreTap();
    // This Episode opens the second sheet, and the next choose picks from that new sheet.
    choose(screen, "  This Episode");
    choose(screen, "  Episode Details");
    auto* details = presentedRoot<SingleEpisodeViewController>(screen);
    ASSERT_TRUE(details);
    // The details screen gets the same episode list as currentEpisode and is marked as opened from
    // the main screen.
    EXPECT_EQ(details->episodesEp, GlobalStruct::currentEpisode);
    EXPECT_TRUE(details->isFromMain);
    // Dismissed without animation, so the next sheet can be presented at once.
    screen->dismiss(false);

    screen->showEpisodeMenu();
    choose(screen, "  Episode Chapters");
    EXPECT_TRUE(presentedRoot<ChaptersViewController>(screen));
}

TEST(MoreMenuTest, AllEpisodesOpensThePageOfTheFirstDirectoryResultForThePodcastTitle)
{
    Screen screen;
    // The local directory gives no results for the term Nothing and two results for anything else.
    // The first of the two is not the exact title, so the test can tell whether the first result
    // or the closest match is used.
    LibraryScreen::LocalDirectory directory([](const HttpTestServer::Request& request) -> std::optional<HttpTestServer::Response> {
        HttpTestServer::Response answer;
        answer.contentType = "text/javascript";
        answer.body = request.query.queryItemValue(QStringLiteral("term")) == QStringLiteral("Nothing")
            ? R"({"resultCount": 0, "results": []})"
            : R"({"resultCount": 2, "results": [{"trackName": "Night Shift Radio", "feedUrl": "http://127.0.0.1:9/first.xml"},
                                                {"trackName": "Night Shift", "feedUrl": "http://127.0.0.1:9/second.xml"}]})";
        return answer;
    });
    loadEpisode(screen, QStringLiteral("Ada"), false);

    // extraDetails supplies the search term, and this first search has no result, so it must open
    // nothing.
    GlobalStruct::extraDetails = {QStringLiteral("Nothing")};
    screen->viewPod();
    ASSERT_TRUE(directory.waitForAnswers(1)); // taken in before the next search
    EXPECT_EQ(presentedRoot<EpisodesViewController>(screen), nullptr) << "the empty answer opened nothing";

    GlobalStruct::extraDetails = {QStringLiteral("Night Shift")};
    screen->showEpisodeMenu();
    choose(screen, "  All Episodes in Podcast");
    ASSERT_TRUE(QTest::qWaitFor([&] { return presentedRoot<EpisodesViewController>(screen) != nullptr; }, 5000));
    // Both searches reached the directory, in order, each with its own term.
    EXPECT_EQ(directory.sent(QStringLiteral("term")), texts({"Nothing", "Night Shift"}));
    EXPECT_TRUE(presentedRoot<EpisodesViewController>(screen)->isFromMain);
    // The first result is taken even though the second has exactly the searched title:
    // currentPodcast holds it alone and currentFeedUrl is its feed.
    ASSERT_EQ(GlobalStruct::currentPodcast.size(), 1);
    EXPECT_EQ(GlobalStruct::currentPodcast[0]->trackName, QStringLiteral("Night Shift Radio"));
    EXPECT_EQ(GlobalStruct::currentFeedUrl, QStringLiteral("http://127.0.0.1:9/first.xml"));
}

TEST(MoreMenuTest, SilenceEntryFlipsAndStoresTheSettingTheKeyboardToggleDoesNot)
{
    Screen screen;
    GlobalStruct::skipSilence = false;
    screen->moreTap();
    // The menu entry flips the flag and also writes it to the stored settings.
    choose(screen, " Skip Silence");
    EXPECT_TRUE(GlobalStruct::skipSilence);
    EXPECT_EQ(SettingsKeys::read(SettingsKeys::skipsilence), true);
    screen->moreTap();
    choose(screen, " Cancel Skipping Silence");
    EXPECT_FALSE(GlobalStruct::skipSilence);
    EXPECT_EQ(SettingsKeys::read(SettingsKeys::skipsilence), false);

    // silenceSkip, the keyboard toggle, flips only the flag; the stored value stays false, as the
    // menu step before left it.
    screen->silenceSkip();
    EXPECT_TRUE(GlobalStruct::skipSilence);
    EXPECT_EQ(SettingsKeys::read(SettingsKeys::skipsilence), false);
}

TEST(MoreMenuTest, SleepEntryOffersTheDurationsOrCancelsTheRunningTimer)
{
    Screen screen;
    // Playing, which is the state where the menu offers a Sleep Timer entry.
    loadEpisode(screen, QStringLiteral("Ada"), true);
    screen->moreTap();
    // Sleep Timer opens a second sheet of durations; choosing 5 Minutes sets the flag and creates
    // the timer.
    choose(screen, "  Sleep Timer");
    ASSERT_TRUE(sheetOf(screen));
    choose(screen, "5 Minutes");
    EXPECT_TRUE(GlobalStruct::sleepTimerActive);
    ASSERT_TRUE(screen->sleepTimer);

    screen->moreTap();
    // Cancelling clears the flag, drops the timer and closes the menu without opening another
    // sheet.
    choose(screen, "  Cancel Sleep Timer");
    EXPECT_FALSE(GlobalStruct::sleepTimerActive);
    EXPECT_EQ(screen->sleepTimer, nullptr);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

TEST(MoreMenuTest, ShareLinkSharesTheStreamAddressAsText)
{
    Screen screen;
    // With nothing loaded, shareEpisodeLink presents nothing.
    screen->shareEpisodeLink();
    EXPECT_EQ(screen->presentedViewController(), nullptr) << "nothing loaded, nothing shared";

    loadEpisode(screen, QStringLiteral("Ada"), false);
    screen->showShareMenu();
    choose(screen, "  Share Link");
    auto* share = qobject_cast<TextShareSheet*>(screen->presentedViewController());
    ASSERT_TRUE(share);
    EXPECT_EQ(share->text(), stream);
    EXPECT_EQ(share->sourceView(), screen->playButton);
    // Besides Dismiss, the text share sheet offers Copy and Open.
    EXPECT_EQ(entries(share), texts({"Copy|doc", "Open|globe", "Dismiss||cancel"}));
    choose(screen, "Copy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), stream);

    // The recorder collects the addresses Open hands on, so Open can be checked without a real
    // browser.
    BrowserRecorder browser;
    screen->shareEpisodeLink();
    choose(screen, "Open");
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(stream)});
}

TEST(MoreMenuTest, ShareClipOpensTheClipScreen)
{
    Screen screen;
    loadEpisode(screen, QStringLiteral("Ada"), false);
    qputenv("VELLORAPH_AO", "null"); // the clip screen's own preview player
    screen->moreTap();
    choose(screen, "  Share");
    choose(screen, "  Share Clip");
    // Unset as soon as the clip screen is open, so the setting does not reach later tests.
    qunsetenv("VELLORAPH_AO");
    EXPECT_TRUE(presentedRoot<ShareClipViewController>(screen));
}

TEST(MoreMenuTest, ExtrasRegionOpensTheRegionSheet)
{
    Screen screen;
    screen->moreTap();
    choose(screen, "  Extras");
    choose(screen, "Region");
    AlertController* regions = sheetOf(screen);
    ASSERT_TRUE(regions);
    // Only checks that one known region is among the entries; the full list is not fixed here.
    EXPECT_GE(regions->indexOf(QStringLiteral("United Kingdom")), 0);
}

TEST(MoreMenuTest, ImportAndExportEntriesOpenThePickerAndTheShareSheet)
{
    Screen screen;
    screen->importExportSettings();
    choose(screen, " Import Podcasts");
    auto* picker = qobject_cast<DocumentPicker*>(screen->presentedViewController());
    ASSERT_TRUE(picker);
    // The first name filter takes both .opml and .xml files.
    EXPECT_EQ(picker->nameFilters().first(), QStringLiteral("OPML (*.opml *.xml)"));
    picker->cancel();
    EXPECT_EQ(screen->presentedViewController(), nullptr) << "cancelling closes the picker";

    QTemporaryDir temp;
    // The export is written in TMPDIR, so pointing TMPDIR at a temporary folder fixes the path the
    // share sheet must carry.
    qputenv("TMPDIR", temp.path().toUtf8());
    screen->importExportSettings();
    choose(screen, " Export Podcasts");
    auto* share = qobject_cast<ShareSheet*>(screen->presentedViewController());
    ASSERT_TRUE(share);
    EXPECT_EQ(share->activityItems(), QList<QUrl>{QUrl::fromLocalFile(temp.filePath(QStringLiteral("Podcasts.opml")))});
    EXPECT_EQ(share->sourceView(), screen->playButton);
}

TEST(MoreMenuTest, LongPressOnTheRecordOpensTheChaptersOnlyWhileTheGestureIsOn)
{
    // The recognizer fires in both runs; only the enabled flag decides whether the chapters open.
    for (const bool enabled : {false, true}) {
        Screen screen;
        // Real mouse events need a shown, exposed window to reach the record view.
        screen->view()->resize(1200, 800);
        screen->view()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen->view()));
        loadEpisode(screen, QStringLiteral("Ada"), false);
        GlobalStruct::longPressEnabled = enabled;
        QWidget* record = screen->playingArtworkHighlight;
        auto* longPress = record->findChild<LongPressGestureRecognizer*>();
        ASSERT_TRUE(longPress);
        QTest::mousePress(record, Qt::LeftButton, {}, record->rect().center());
        // The release comes only after the recognizer reports Began, so the press counts as a long
        // press.
        ASSERT_TRUE(QTest::qWaitFor([&] { return longPress->state() == GestureRecognizer::State::Began; }, 3000));
        QTest::mouseRelease(record, Qt::LeftButton, {}, record->rect().center());
        // The chapters screen is presented exactly when the gesture is on.
        EXPECT_EQ(presentedRoot<ChaptersViewController>(screen) != nullptr, enabled) << enabled;
    }
}
