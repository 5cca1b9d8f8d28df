// Starting, queueing and restoring episodes on the main screen, over a fake audio player.
#include "Model/AudioThing.h"
#include "Player/DiscStackView.h"
#include "platform/ui/FloatSlider.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/SmallViews.h"
#include "Other/SmallControls.h"
#include "support/ConsoleCapture.h"
#include "support/LocalFileTrap.h"
#include "support/MainScreen.h"
#include "support/PngResponse.h"

#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace MainScreen;

namespace {

// Two different addresses, so each test can tell which episode the fake player was given.
const QString streamA = QStringLiteral("http://127.0.0.1:9/a.mp3");
const QString streamB = QStringLiteral("http://127.0.0.1:9/b.mp3");

// Null when the player has no current item or the item is not an AudioThing; tests assert on it
// before reading fields.
std::shared_ptr<AudioThing> currentThing(const FakeAudioPlayer& player)
{
    return std::dynamic_pointer_cast<AudioThing>(player.currentItem());
}

// Puts the episode at the front of the requested list and posts playNew, the notification the
// screen answers by loading it.
void request(const EpisodePtr& episode)
{
    GlobalStruct::requestedEpisodes.prepend(episode);
    NotificationCenter::defaultCenter().post(QStringLiteral("playNew"));
}

// Like episode(), but with an artwork address, passed on in its string form.
EpisodePtr episodeWithArtwork(const QString& title, const QString& streamUrl, const QUrl& artwork)
{
    return std::make_shared<Episode>(title, 0.0, QString(), QStringLiteral("Host"), artwork.toString(), streamUrl, std::nullopt);
}

// The colour at the middle of the record's label as the window shows it on the screen (not
// as a fresh rendering of the widgets would draw it).
QColor shownLabelColour(const Screen& screen)
{
    // Grabs the window through its screen, so the test reads what is displayed rather than what a
    // fresh render would give.
    QWidget* window = screen->view()->window();
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
    // The label lies at the middle of the record; a little below its centre, clear of the
    // placeholder's spindle hole.
    const QPointF point = screen->playingArtworkShadow->frame().center() + QPointF(0, 20);
    // The point is in the view's coordinates, while the grab covers the whole window, so it is
    // mapped into the window first.
    return shown.pixelColor(screen->view()->mapTo(window, point.toPoint()));
}

// Every channel must lie within 69 of the target; one channel further off means no match.
bool isNear(const QColor& a, const QColor& b)
{
    // The sheen lies over the label.
    return std::abs(a.red() - b.red()) < 70 && std::abs(a.green() - b.green()) < 70 && std::abs(a.blue() - b.blue()) < 70;
}

} // namespace

TEST(PlaybackTest, DownloadedCopyIsPlayedFromItsFileElseTheStream)
{
    Screen screen;
    const EpisodePtr show = episode(QStringLiteral("My Show 12"), streamA);

    // No downloaded file exists yet, so the first request plays from the stream address.
    request(show);
    ASSERT_TRUE(currentThing(*screen.fake));
    EXPECT_EQ(currentThing(*screen.fake)->audioUrl, streamA);
    EXPECT_EQ(currentThing(*screen.fake)->sourceType, SourceType::Stream);

    // The file name is the title in URL-encoded form ("My Show 12" becomes My%20Show%2012.mp3);
    // once it exists, the same episode is played from it.
    const QString path = createDownload(QStringLiteral("downloaded/My%20Show%2012.mp3"));
    request(show);
    const auto item = currentThing(*screen.fake);
    EXPECT_EQ(item->sourceType, SourceType::File);
    EXPECT_EQ(QUrl(item->audioUrl).toLocalFile(), path);
    EXPECT_TRUE(item->audioUrl.startsWith(QStringLiteral("file://")));
    // Playing from the file sets no starting position.
    EXPECT_FALSE(item->initialTime.has_value());
}

TEST(PlaybackTest, PlayNewEndsLoadedAndPausedWhetherOrNotAnEpisodeWasPlaying)
{
    // Both cases run on a fresh Screen, so only the global state has to be reset at the end of
    // each pass.
    for (const bool wasPlaying : {false, true}) {
        SCOPED_TRACE(wasPlaying ? "while playing" : "while idle");
        Screen screen;
        if (wasPlaying) {
            request(episode(QStringLiteral("Old"), streamA));
            // Starts the old episode, so the case checks that a new request stops real playback.
            screen->playTap();
            ASSERT_TRUE(GlobalStruct::isPlaying);
            ASSERT_NE(screen.fake->media.rate(), 0.0);
        }
        const EpisodePtr next = episode(QStringLiteral("New"), streamB);
        request(next);

        EXPECT_FALSE(GlobalStruct::isPlaying);
        EXPECT_EQ(screen.fake->itemCount(), 1);
        EXPECT_EQ(currentThing(*screen.fake)->audioUrl, streamB);
        // The new item is handed over without play-when-ready, so it loads paused at rate 0 and
        // shows the play symbol and the unscaled look.
        EXPECT_FALSE(screen.fake->lastPlayWhenReady);
        EXPECT_EQ(screen.fake->media.rate(), 0.0);
        EXPECT_TRUE(screen.fake->metering);
        EXPECT_EQ(screen->playButton->image().symbolName(), QStringLiteral("play.fill"));
        EXPECT_TRUE(screen->playingArtworkImage->transform().isIdentity());
        EXPECT_TRUE(screen->playButton->transform().isIdentity());
        EXPECT_EQ(GlobalStruct::currentEpisode, QList<EpisodePtr>{next});
        EXPECT_TRUE(documentsFile(LibraryFiles::currentEpisodeName).contains("\"New\""));
        // Exactly one tick timer runs after the start, whether or not an earlier one existed.
        EXPECT_EQ(runningTickTimers(*screen.controller), 1);
        // These globals outlive the Screen; clearing them keeps the first pass from leaking into
        // the second.
        GlobalStruct::isPlaying = false;
        GlobalStruct::requestedEpisodes.clear();
    }
}

TEST(PlaybackTest, EmptyStreamAddressIsReportedAndStartsNoTick)
{
    Screen screen;
    ConsoleCapture console;
    // An empty stream address logs one load failure, adds no item and starts no tick, yet the
    // episode is still saved as the current one.
    request(episode(QStringLiteral("Broken"), QString()));

    EXPECT_EQ(console.count(QStringLiteral("Failed to load URL")), 1);
    EXPECT_EQ(runningTickTimers(*screen.controller), 0);
    EXPECT_EQ(screen.fake->itemCount(), 0);
    EXPECT_TRUE(documentsFile(LibraryFiles::currentEpisodeName).contains("\"Broken\""));
}

TEST(PlaybackTest, StartResetsTheSavedPositionBeforeTheLengthIsKnown)
{
    // A position of 1234.5 s is stored for an older episode so the test can see it reset.
    storeCurrentEpisode(episode(QStringLiteral("Old"), streamA), 1234.5f);
    Screen screen;
    ConsoleCapture console;
    // Starting a new episode sets the saved position to 0 without logging a save error, even
    // though the first tick has no position to read.
    request(episode(QStringLiteral("New"), streamB)); // the fake reports no length: the first tick has no position

    EXPECT_EQ(console.count(QStringLiteral("error saving time")), 0);
    EXPECT_NEAR(savedPosition(), 0, 1e-3);
    EXPECT_EQ(GlobalStruct::currentEpisode.first()->title, QStringLiteral("New"));
}

TEST(PlaybackTest, ThreeStartsLeaveOneTickTimer)
{
    Screen screen;
    // Each start replaces the earlier tick timer rather than adding one, so three starts leave one
    // running.
    for (const QString& title : {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}) {
        request(episode(title, streamA));
    }
    EXPECT_EQ(runningTickTimers(*screen.controller), 1);
}

TEST(PlaybackTest, PlaylistEntryStartsPlayingInThePlayingLook)
{
    Screen screen;
    const EpisodePtr queued = episode(QStringLiteral("Queued"), streamB);
    GlobalStruct::queuedEpisodes = {episode(QStringLiteral("First"), streamA), queued};
    GlobalStruct::requestedEpisodes = {episode(QStringLiteral("Asked"), streamA)};

    // With two queued episodes, index 2 is out of range, so no item is loaded and the requested
    // list is left as it was.
    GlobalStruct::queueIndex = 2; // past the end: nothing happens
    screen->playFromPlaylist();
    EXPECT_EQ(screen.fake->itemCount(), 0);
    EXPECT_EQ(GlobalStruct::requestedEpisodes.size(), 1);

    GlobalStruct::queueIndex = 1;
    // Index 1 loads the second queued episode, clears the requested list and starts it with
    // play-when-ready set.
    screen->playFromPlaylist();
    EXPECT_EQ(currentThing(*screen.fake)->audioUrl, streamB);
    EXPECT_TRUE(screen.fake->lastPlayWhenReady);
    EXPECT_TRUE(GlobalStruct::requestedEpisodes.isEmpty());
    EXPECT_TRUE(GlobalStruct::isPlaying);
    EXPECT_EQ(screen->playButton->image().symbolName(), QStringLiteral("pause.fill"));
    // The playing look: the pause symbol on a play button scaled by 1.18.
    EXPECT_EQ(screen->playButton->transform(), Transform::scale(1.18, 1.18));
    EXPECT_EQ(runningTickTimers(*screen.controller), 1);
}

TEST(PlaybackTest, QueueAdditionsGoToThePlayersOwnQueue)
{
    Screen screen;
    ConsoleCapture console;
    GlobalStruct::queuedEpisodes = {episode(QStringLiteral("Later"), streamB)};

    // The play queue is as long as the player's queue: the position is refused.
    request(episode(QStringLiteral("Now"), streamA));
    // The add is refused with one logged error and the player keeps its single item.
    NotificationCenter::defaultCenter().post(QStringLiteral("addToQueueLast"));
    EXPECT_EQ(console.count(QStringLiteral("error adding to queue")), 1);
    EXPECT_EQ(screen.fake->itemCount(), 1);

    // Play-next appends the queued episode as a stream item behind the current one, giving two
    // items.
    NotificationCenter::defaultCenter().post(QStringLiteral("addToQueueNext"));
    ASSERT_EQ(screen.fake->itemCount(), 2);
    EXPECT_EQ(screen.fake->items.last()->getSourceUrl(), streamB);
    EXPECT_EQ(screen.fake->items.last()->getSourceType(), SourceType::Stream);
}

TEST(PlaybackTest, PlayNextWithNothingLoadedStartsOnlyThePlayer)
{
    Screen screen;
    GlobalStruct::queuedEpisodes = {episode(QStringLiteral("Next"), streamB)};
    // With nothing loaded, play-next only loads and starts the player: no current episode is set
    // and no tick runs.
    screen->addToQueueNext();

    EXPECT_EQ(screen.fake->itemCount(), 1);
    EXPECT_NE(screen.fake->media.rate(), 0.0);
    EXPECT_TRUE(GlobalStruct::currentEpisode.isEmpty());
    EXPECT_EQ(runningTickTimers(*screen.controller), 0);
}

TEST(PlaybackTest, RestoreLoadsTheStoredEpisodePausedAtItsPosition)
{
    storeCurrentEpisode(episode(QStringLiteral("Kept"), streamA), 754.5f);
    FakeAudioPlayer* player = new FakeAudioPlayer;
    // A length of 1800 s makes the end label 00:30:00.
    player->length = 1800;
    Screen screen(player);

    const auto item = currentThing(*player);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->audioUrl, streamA);
    EXPECT_EQ(item->initialTime, 754.5);
    EXPECT_FALSE(item->artwork.has_value());
    EXPECT_FALSE(player->lastPlayWhenReady);
    EXPECT_TRUE(player->metering);
    // The slider sits at the restored 754.5 s, and the start label shows 00:12:34 because 754 =
    // 12×60 + 34, the half second dropped.
    EXPECT_NEAR(screen->slider->value(), 754.5, 1e-3);
    EXPECT_EQ(screen->startTime->title(), QStringLiteral("00:12:34"));
    EXPECT_EQ(screen->endTime->title(), QStringLiteral("00:30:00"));
    EXPECT_FALSE(GlobalStruct::isPlaying);
    EXPECT_EQ(runningTickTimers(*screen.controller), 1);

    // Pressing play continues where it stood.
    screen->playTap();
    // Play seeks the fake to the restored position before the rate becomes non-zero.
    EXPECT_EQ(player->media.time, 754.5);
    EXPECT_NE(player->media.rate(), 0.0);
}

// A FIFO opened on the GUI thread would block it for ever: every start would show a black window.
TEST(PlaybackTest, RestoredEpisodeWhoseArtworkNamesALocalFileStartsWithoutOpeningIt)
{
    LocalFileTrap trap;
    // The artwork address names the trap's FIFO through a file URL.
    const QString artwork = QUrl::fromLocalFile(trap.fifoPath).toString();
    storeCurrentEpisode(std::make_shared<Episode>(QStringLiteral("Kept"), 0.0, QString(), QStringLiteral("Host"), artwork, streamA,
                                                  std::nullopt),
                        60.0f);
    ConsoleCapture console;
    Screen screen;
    // The log line must name the refused address and the rule that only http and https are
    // requested.
    const QString line = QStringLiteral("Artwork could not be loaded from %1: refused a \"file\" address (only http and https are requested)")
                             .arg(artwork);
    // Waits up to 10 s for exactly one such line; on failure it prints every captured line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.count(line) == 1; }, 10000)) << console.lines().join(u'\n').toStdString();
    // The FIFO must never be opened, since opening it would block the thread.
    EXPECT_FALSE(trap.fifoOpened());
    EXPECT_EQ(currentThing(*screen.fake)->audioUrl, streamA);
}

TEST(PlaybackTest, RestoreWithMissingFilesLoadsNothing)
{
    struct Case {
        bool episodeFile;
        bool timeFile;
        QString line;
    };
    // Without the episode file, the restore fails on the episode; with it but without the time
    // file, it fails on the time.
    const Case cases[] = {
        {false, false, QStringLiteral("error retrieving current")},
        {true, false, QStringLiteral("error retrieving time")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // Wipes the documents folder so each case starts from only the files it writes.
        QDir(AppPaths::documentsDir()).removeRecursively();
        if (c.episodeFile) {
            FileStorage::save(LibraryFiles::currentEpisodeName, Episode::toJsonArray({episode(QStringLiteral("Kept"), streamA)}));
        }
        ConsoleCapture console;
        Screen screen;
        EXPECT_EQ(console.count(c.line), 1);
        EXPECT_EQ(screen.fake->itemCount(), 0);
        EXPECT_EQ(runningTickTimers(*screen.controller), 0);
        // When the episode file exists, the episode becomes current even though nothing is loaded
        // and no tick runs.
        EXPECT_EQ(GlobalStruct::currentEpisode.size(), c.episodeFile ? 1 : 0);
    }
}

TEST(PlaybackTest, RestoredEpisodeKeepsItsPositionSavedWhilePlaying)
{
    storeCurrentEpisode(episode(QStringLiteral("Kept"), streamA), 600.0f);
    FakeAudioPlayer* player = new FakeAudioPlayer;
    player->length = 1800;
    Screen screen(player);

    // Paused at the restored position: the file keeps the restored value.
    player->media.time = 0;
    screen->restoredPlaybackTick();
    EXPECT_NEAR(savedPosition(), 600, 1e-3);
    EXPECT_EQ(GlobalStruct::currentEpisodeTime, 600.0f);

    // Playing: each tick stores and saves the position reached.
    screen->playTap();
    // Once playing, the tick takes the player's 660 s into the global and the saved file.
    player->media.time = 660;
    screen->restoredPlaybackTick();
    EXPECT_EQ(GlobalStruct::currentEpisodeTime, 660.0f);
    EXPECT_NEAR(savedPosition(), 660, 1e-3);
}

TEST(PlaybackTest, TickLeavesTheEpisodeAloneOnceThePlayerMovedToAQueuedItem)
{
    // Both tick kinds, the start tick and the restore tick, must show the same behaviour.
    for (const bool restored : {false, true}) {
        SCOPED_TRACE(restored ? "restore tick" : "start tick");
        QDir(AppPaths::documentsDir()).removeRecursively();
        GlobalStruct::markedEpisodes.clear();
        Screen screen;
        screen.fake->length = 100;
        request(episode(QStringLiteral("Current"), streamA));
        screen.fake->media.time = 40;
        screen->playbackTick();
        ASSERT_EQ(GlobalStruct::currentEpisodeTime, 40.0f);

        GlobalStruct::queuedEpisodes = {episode(QStringLiteral("Next"), streamB)};
        screen->addToQueueNext();
        screen->playTap();
        // advance moves the fake to the queued item, and a time of 100 equals the length, the end
        // of that item.
        screen.fake->advance();
        screen.fake->media.time = 100; // the next item's end
        restored ? screen->restoredPlaybackTick() : screen->playbackTick();

        // The tick leaves the first episode at 40 s and marks nothing as finished, although the
        // queued item reached its end.
        EXPECT_EQ(GlobalStruct::currentEpisodeTime, 40.0f);
        EXPECT_NEAR(savedPosition(), 40, 1e-3);
        EXPECT_TRUE(GlobalStruct::markedEpisodes.isEmpty());
        EXPECT_TRUE(GlobalStruct::isPlaying);
        // Globals survive the Screen, so they are cleared for the next pass.
        GlobalStruct::isPlaying = false;
        GlobalStruct::requestedEpisodes.clear();
        GlobalStruct::queuedEpisodes.clear();
    }
}

// Artwork takes its time on any real network: the paused record shows each episode's own
// label once its answer is in, for the restored episode and for one chosen afterwards.
TEST(PlaybackTest, PausedRecordShowsTheLoadedEpisodesArtworkOnceItArrives)
{
    // The restored episode's answer is held until its window is up, so that it comes after the
    // record is shown; the chosen one's is asked for only when the episode is chosen.
    HttpTestServer server;
    // A 300×300 green PNG whose answer is held back by the gate until it is opened.
    HttpTestServer::Response restored = pngResponse(300, 300, 0, Qt::green);
    restored.gate = std::make_shared<HttpTestServer::Gate>();
    server.route(QStringLiteral("/restored.png"), restored);
    server.route(QStringLiteral("/chosen.png"), pngResponse(300, 300, 0, Qt::blue));
    storeCurrentEpisode(episodeWithArtwork(QStringLiteral("Kept"), streamA, server.url(QStringLiteral("/restored.png"))), 60.0f);
    // The window must exist before the Screen is built, because the record takes its size from
    // this window's screen.
    QMainWindow window; // the record is sized from the screen of the program's window
    Screen screen;
    window.setCentralWidget(screen->view());
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Opened only after the window is exposed, so the artwork arrives after the record is shown.
    restored.gate->open();

    // Waits up to 10 s for the green label to reach the screen; on failure it prints the colour
    // last seen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return isNear(shownLabelColour(screen), Qt::green); }, 10000))
        << "restored: " << shownLabelColour(screen).name().toStdString();
    EXPECT_FALSE(GlobalStruct::isPlaying);

    // The chosen episode's blue artwork is fetched only now, and it must replace the label while
    // playback stays paused.
    request(episodeWithArtwork(QStringLiteral("Chosen"), streamB, server.url(QStringLiteral("/chosen.png"))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isNear(shownLabelColour(screen), Qt::blue); }, 10000))
        << "chosen: " << shownLabelColour(screen).name().toStdString();
    EXPECT_FALSE(GlobalStruct::isPlaying);
}
