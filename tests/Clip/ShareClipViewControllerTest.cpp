// The share-clip screen over a fake preview player: its rows, picture and wheels, the preview
// and recording ticks given by hand on an injected clock, and whole clip runs against the
// local HTTP server with real recording and export.
#include "Clip/ShareClipViewController.h"
#include "Model/GlobalStruct.h"
#include "Other/SmallControls.h"
#include "platform/foundation/AppPaths.h"
#include "Player/DiscStackView.h"
#include "platform/foundation/Clock.h"
#include "platform/media/QueuedAudioPlayer.h"
#include "platform/system/RemoteCommandCenter.h"
#include "platform/system/ShareSheet.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/SmallViews.h"
#include "platform/ui/ValueCell.h"
#include "support/AudioFixtures.h"
#include "support/ClipProbe.h"
#include "support/ConsoleCapture.h"
#include "support/FakeAudioPlayer.h"
#include "support/HttpTestServer.h"
#include "support/Pointer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Ceiling for every wait on a whole run (fetch, record, export, share) and for its folder to
// vanish: one minute, since a run does real encoding.
constexpr int runWaitMs = 60000;

// 12.3 s of silence, then 50 ms of tone, then silence.
const QList<AudioFixtures::Segment> toneAt12_3 = {{12.3, false}, {0.05, true}, {27.65, false}};

// The title "Clip Episode" is what the side-copy check later expects in the file name
// "Clip%20Episode.m4a"; the duration defaults to 2400 s, which gives the start wheel 2401 rows.
EpisodePtr episode(const QString& streamUrl, std::optional<double> duration = 2400.0)
{
    return std::make_shared<Episode>(QStringLiteral("Clip Episode"), 0.0, QString(), QStringLiteral("Host"), std::nullopt,
                                     streamUrl, duration);
}

// Each test gets its own temporary folder as TMPDIR, a local HTTP server, a capture of console
// lines, a clock read from the field now, and a shown host that every screen is presented over.
class ShareClipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // Runs create their folders under TMPDIR, so pointing it at the temporary folder is what
        // lets runFolders see them and lets them go with the test.
        qputenv("TMPDIR", temp.path().toUtf8());
        // The screen's clock reads the fixture's now, which only the tests advance, one second per
        // recording tick.
        Clock::setNowSource([this] { return now; });
        // An hour per tick means the real timers never fire during a test, so each preview or
        // recording tick happens only where a test calls it.
        ShareClipViewController::tickMilliseconds = 3600 * 1000; // the test gives every tick
        // The route /episode.mp3 exists only after serveEpisode; tests that never call it exercise
        // the screen without a reachable stream.
        GlobalStruct::currentEpisode = {episode(server.url(QStringLiteral("/episode.mp3")).toString())};
        // 600.7 s is the player's position: the start row shows 00:10:00, the start wheel rests on
        // row 600, and the preview seeks to exactly double(600.7f).
        GlobalStruct::currentEpisodeTime = 600.7f;
        host.view()->resize(900, 800);
        host.view()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.view()));
    }

    void TearDown() override
    {
        // Dismissing without animation and then flushing deferred deletes destroys the presented
        // screens before the globals below go back to their defaults.
        host.dismiss(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Clock::setNowSource({});
        // One second, the value the screen ticks at outside these tests.
        ShareClipViewController::tickMilliseconds = 1000;
        GlobalStruct::currentEpisode.clear();
        GlobalStruct::currentEpisodeTime = 0;
        qunsetenv("TMPDIR");
    }

    // Presents a screen over the host and waits until its picture is built.
    ShareClipViewController* open()
    {
        // Kept in the fixture so tests can read the fake's seeks, items and playing state after
        // the screen has taken it.
        fake = new FakeAudioPlayer;
        auto* screen = new ShareClipViewController(fake);
        auto* navigation = new NavigationController(screen);
        host.present(navigation, false);
        // The picture counts as built once containerView has been moved into the screen's own
        // view; the wait gives up after 5 s and only records a failure.
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->containerView->parentWidget() == screen->view(); }, 5000));
        EXPECT_TRUE(Pointer::waitUntilPresented(navigation->sheetWindow()));
        return screen;
    }

    // Null when the row is not laid out or its cell is not a ValueCell, so callers check before
    // reading its labels.
    static ValueCell* row(ShareClipViewController* screen, int index)
    {
        return qobject_cast<ValueCell*>(screen->tableView->cellForRow({0, index}));
    }

    // Selecting a row presents an AlertController whose content is the wheel; null is returned
    // when no sheet appears or its popup is never presented.
    static PickerView* openWheel(ShareClipViewController* screen, int index)
    {
        screen->didSelectRow(*screen->tableView, {0, index});
        auto* sheet = qobject_cast<AlertController*>(screen->presentedViewController());
        if (!sheet || !Pointer::waitUntilPresented(sheet->popup())) {
            return nullptr;
        }
        return qobject_cast<PickerView*>(sheet->contentView());
    }

    void serveEpisode()
    {
        const QString path = temp.filePath(QStringLiteral("episode.mp3"));
        QString error;
        // 12.3 + 0.05 + 27.65 makes a 40 s MP3 whose only tone starts at 12.3 s, with no chapters;
        // a clip starting there must begin loud, and one starting at 0 must stay silent.
        ASSERT_TRUE(AudioFixtures::encode(path, "mp3", toneAt12_3, {}, 4, &error)) << error.toStdString();
        server.routeFile(QStringLiteral("/episode.mp3"), path, "audio/mpeg");
    }

    // Records for the screen's length, a second of the injected clock per tick.
    void record(ShareClipViewController* screen)
    {
        // offsetTime is read only after the tap, so the loop runs once per second of the length in
        // force when recording began: with 10, now goes from 1000 to 1010 over ten ticks.
        screen->forwardTap();
        const int seconds = screen->offsetTime;
        for (int tick = 0; tick < seconds; ++tick) {
            now += 1.0;
            screen->recordingTimerFired();
        }
    }

    // Waits for the run to end; true when it printed the line.
    bool runEndsWith(ShareClipViewController* screen, const QString& line) const
    {
        // Both parts must hold: false when the run is still going after a minute, or when it ended
        // without printing the expected line.
        return QTest::qWaitFor([&] { return !screen->isRunning(); }, runWaitMs) && console.lines().contains(line);
    }

    QStringList runFolders() const
    {
        // Only folders named velloraph-clip-* count, which keeps the served episode.mp3 and other
        // files in the same folder out of the check.
        return QDir(temp.path()).entryList({QStringLiteral("velloraph-clip-*")}, QDir::Dirs);
    }

    // The run's folder goes with the last task that holds the run: a worker lets go of it after
    // it has handed its result to this thread, so the folder may outlast the end of the run here
    // by a moment.
    bool runFoldersGo() const
    {
        return QTest::qWaitFor([&] { return runFolders().isEmpty(); }, runWaitMs);
    }

    // Declared first so it is destroyed last, after the server and the host that may still hold
    // files inside it.
    QTemporaryDir temp;
    HttpTestServer server;
    ConsoleCapture console;
    // Starts at 1000 s rather than 0; only record moves it, one second per tick.
    double now = 1000.0;
    ViewControllerBase host;
    // Owned by the screen once passed in; the pointer is only for inspection.
    FakeAudioPlayer* fake = nullptr;
};

} // namespace

TEST(ShareClipFormatTest, TimesAndTenths)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const std::pair<float, const char*> times[] = {
        {nan, "00:00:00"},     {infinity, "00:00:00"}, {-infinity, "00:00:00"}, {0.0f, "00:00:00"},
        {59.99f, "00:00:59"},  {600.7f, "00:10:00"},   {3725.0f, "01:02:05"},   {360000.0f, "100:00:00"},
    };
    for (const auto& [seconds, text] : times) {
        EXPECT_EQ(ShareClipViewController::formatTime(seconds), QString::fromLatin1(text)) << seconds;
    }
    // Tenths are truncated: 12.37 gives 123 and 0.05 gives 0, while NaN and negatives give 0.
    const std::pair<float, qint64> tenths[] = {
        {12.37f, 123}, {12.3f, 123}, {0.0f, 0}, {0.05f, 0}, {599.99f, 5999}, {3725.0f, 37250}, {nan, 0}, {-4.0f, 0},
    };
    for (const auto& [seconds, expected] : tenths) {
        EXPECT_EQ(ShareClipViewController::audioStartTenths(seconds), expected) << seconds;
    }
    // Rows are the whole seconds of the duration plus one (59.9 gives 60, 7200 gives 7201), with
    // at least one row for a missing, zero, negative, NaN or infinite duration, and a cap at
    // 360001 (100 hours plus one) for 1e12.
    const std::pair<std::optional<double>, int> rows[] = {
        {std::nullopt, 1}, {0.0, 1}, {59.9, 60}, {7200.0, 7201}, {-5.0, 1},
        {std::numeric_limits<double>::quiet_NaN(), 1}, {1e12, 360001}, {std::numeric_limits<double>::infinity(), 1},
    };
    for (const auto& [duration, count] : rows) {
        EXPECT_EQ(ShareClipViewController::startRowCount(duration), count) << duration.value_or(-1);
    }
}

TEST_F(ShareClipTest, ALongTitleInThePictureEndsBeforeTheTimes)
{
    const QString title = QStringLiteral("An Extremely Long Episode Title That Goes On And On For Ages");
    ASSERT_EQ(title.size(), 60);
    GlobalStruct::currentEpisode = {std::make_shared<Episode>(title, 0.0, QString(), QStringLiteral("Host"), std::nullopt,
                                                              GlobalStruct::currentEpisode.first()->streamUrl, 2400.0)};
    ShareClipViewController* screen = open();
    Label* shown = nullptr;
    // Scans every label in the picture and keeps the last one showing the title.
    for (Label* label : screen->containerView->findChildren<Label*>()) {
        shown = label->text() == title ? label : shown;
    }
    ASSERT_TRUE(shown);
    // The left edge of the times text, centred in timeText and measured at a width of 460; the
    // title's right edge must stay left of it.
    const double timesLeft = screen->timeText->x() + (screen->timeText->width() - screen->timeText->sizeThatFits(460).width()) / 2;
    EXPECT_LT(shown->frame().right(), timesLeft);
    // The title wraps to exactly two lines, and the second ends with an ellipsis character because
    // the rest does not fit.
    const QStringList lines = shown->visibleLines(shown->width());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
}

TEST_F(ShareClipTest, OpensWithItsRowsThePictureAndThePreviewPausedAtThePlayersPosition)
{
    ShareClipViewController* screen = open();
    EXPECT_EQ(screen->title(), QStringLiteral("Share Clip"));
    ASSERT_TRUE(row(screen, 0) && row(screen, 1));
    EXPECT_EQ(row(screen, 0)->textLabel()->text(), QStringLiteral("Start Time"));
    EXPECT_EQ(row(screen, 0)->detailTextLabel()->text(), QStringLiteral("00:10:00"));
    EXPECT_EQ(row(screen, 1)->textLabel()->text(), QStringLiteral("End Time"));
    EXPECT_EQ(row(screen, 1)->detailTextLabel()->text(), QStringLiteral("+15s"));

    EXPECT_EQ(screen->timeText->text(), QStringLiteral("00:10:00\n00:10:15"));
    // The picture sits off-screen at (-1000, -1000) and is 500 by 500, the size the exported clip
    // turns out to be.
    EXPECT_EQ(screen->containerView->frame(), QRectF(-1000, -1000, 500, 500));
    EXPECT_EQ(screen->playingArtworkShadow->frame(), QRectF(80, 80, 340, 340));
    EXPECT_EQ(screen->playerArm->frame(), QRectF(300, 160, 220, 220));
    EXPECT_TRUE(screen->playingArtworkShadow->labelLayer().hasAnimations());
    EXPECT_FALSE(screen->activityView->isVisible());

    // The preview has the stream loaded but paused, after a single seek to the player's position
    // held as a float.
    ASSERT_EQ(fake->itemCount(), 1);
    EXPECT_EQ(fake->currentItem()->getSourceUrl(), server.url(QStringLiteral("/episode.mp3")).toString());
    EXPECT_FALSE(fake->media.playing);
    EXPECT_EQ(fake->seeks, QList<double>{double(600.7f)});

    const QRectF table = screen->tableView->frame();
    // The play button is centred horizontally and at 3.5/5 of the table's height.
    EXPECT_EQ(screen->playButton->center(), QPointF(table.width() / 2, table.height() / 5 * 3.5));
    EXPECT_EQ(screen->forwardButton->frame().size(), QSizeF(70, 70));
}

TEST_F(ShareClipTest, PresentsOnlyWithAnEpisodeAndItsPreviewPublishesNothing)
{
    // With no current episode, presentOver returns null and presents nothing.
    GlobalStruct::currentEpisode.clear();
    EXPECT_EQ(ShareClipViewController::presentOver(&host), nullptr);
    EXPECT_EQ(host.presentedViewController(), nullptr);

    GlobalStruct::currentEpisode = {episode(server.url(QStringLiteral("/episode.mp3")).toString())};
    // The variable is set only while presentOver builds its real player, then removed.
    qputenv("VELLORAPH_AO", "null");
    ShareClipViewController* screen = ShareClipViewController::presentOver(&host);
    qunsetenv("VELLORAPH_AO");
    ASSERT_TRUE(screen);
    auto* navigation = qobject_cast<NavigationController*>(host.presentedViewController());
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->topViewController(), screen);
    ASSERT_TRUE(qobject_cast<QueuedAudioPlayer*>(screen->player));
    // Setting play and pause commands on the preview's QueuedAudioPlayer leaves Play disabled in
    // the shared command center, so the preview publishes no controls.
    screen->player->setRemoteCommands({RemoteCommand::play(), RemoteCommand::pause()});
    EXPECT_FALSE(RemoteCommandCenter::shared().isEnabled(RemoteCommandKind::Play));
}

TEST_F(ShareClipTest, StartWheelListsEverySecondLazilyClampedAndChoosesWhereItRests)
{
    // A duration of 1e12 s hits the 360001-row cap, and rows get their titles only when asked,
    // such as row 3725 giving 01:02:05.
    GlobalStruct::currentEpisode = {episode(server.url(QStringLiteral("/episode.mp3")).toString(), 1e12)};
    ShareClipViewController* screen = open();
    PickerView* wheel = openWheel(screen, 0);
    ASSERT_TRUE(wheel);
    EXPECT_EQ(wheel->numberOfRows(), 360001);
    // Row 600 is the whole second of 600.7.
    EXPECT_EQ(wheel->selectedRow(), 600);
    EXPECT_EQ(wheel->titleForRow(3725), QStringLiteral("01:02:05"));

    // A minute on: chosen as soon as the wheel rests, before "Done".
    QTest::keyClick(wheel, Qt::Key_PageDown);
    // PageDown moves 60 rows, from 600 to 660, and the start is taken, seeked and shown as soon as
    // the wheel stops, before Done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->currentStartTime == 660.0f; }, 3000));
    EXPECT_EQ(row(screen, 0)->detailTextLabel()->text(), QStringLiteral("00:11:00"));
    EXPECT_EQ(fake->seeks.last(), 660.0);
    // The picture's times still show the old start, since they change only when a recording
    // begins.
    EXPECT_EQ(screen->timeText->text(), QStringLiteral("00:10:00\n00:10:15")); // until a recording

    // "Done" alone changes nothing.
    auto* sheet = qobject_cast<AlertController*>(screen->presentedViewController());
    sheet->select(sheet->indexOf(QStringLiteral("Done")));
    EXPECT_EQ(screen->currentStartTime, 660.0f);

    // Without a duration there is one entry; a start beyond the list preselects the first.
    GlobalStruct::currentEpisode = {episode(server.url(QStringLiteral("/episode.mp3")).toString(), std::nullopt)};
    wheel = openWheel(screen, 0);
    ASSERT_TRUE(wheel);
    EXPECT_EQ(wheel->numberOfRows(), 1);
    EXPECT_EQ(wheel->selectedRow(), 0);
}

TEST_F(ShareClipTest, LengthWheelOffersTenToThirtyAndAlwaysPreselectsFifteen)
{
    ShareClipViewController* screen = open();
    PickerView* wheel = openWheel(screen, 1);
    ASSERT_TRUE(wheel);
    // Five lengths from +10s to +30s; two steps down from +15s reach 25, so the steps are 5 s.
    EXPECT_EQ(wheel->numberOfRows(), 5);
    EXPECT_EQ(wheel->titleForRow(0), QStringLiteral("+10s"));
    EXPECT_EQ(wheel->titleForRow(4), QStringLiteral("+30s"));
    EXPECT_EQ(wheel->selectedRow(), 1);
    QTest::keyClick(wheel, Qt::Key_Down);
    QTest::keyClick(wheel, Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->offsetTime == 25; }, 3000));
    EXPECT_EQ(row(screen, 1)->detailTextLabel()->text(), QStringLiteral("+25s"));
    // Dismisses only the sheet presented over the screen, not the screen itself.
    screen->dismiss(false);

    wheel = openWheel(screen, 1);
    ASSERT_TRUE(wheel);
    // Reopening still preselects row 1, +15s, although the chosen length stays at 25.
    EXPECT_EQ(wheel->selectedRow(), 1);
    EXPECT_EQ(screen->offsetTime, 25);
}

TEST_F(ShareClipTest, PreviewStopsAtTheLengthAndWaitsAtTheStartForTheNextOne)
{
    ShareClipViewController* screen = open();
    screen->offsetTime = 10;
    Haptics::Recorder haptics;
    // While paused, the back button only gives selection feedback and does not seek, so the
    // opening seek stays the only one.
    screen->backTap(); // paused: only the feedback
    EXPECT_EQ(fake->seeks.size(), 1);

    screen->playTap();
    EXPECT_TRUE(screen->isPlaying);
    EXPECT_TRUE(fake->media.playing);
    EXPECT_EQ(screen->playButton->image().symbolName(), QStringLiteral("pause.fill"));
    EXPECT_TRUE(screen->timer2->isActive());
    for (int tick = 0; tick < 5; ++tick) {
        screen->previewTimerFired();
    }
    // Back to the start while playing: the count to the stop goes on.
    screen->backTap();
    EXPECT_EQ(fake->seeks.last(), double(600.7f));
    EXPECT_TRUE(fake->media.playing);
    for (int tick = 0; tick < 4; ++tick) {
        screen->previewTimerFired();
    }
    EXPECT_TRUE(fake->media.playing);
    screen->previewTimerFired();
    EXPECT_FALSE(fake->media.playing);
    EXPECT_FALSE(screen->isPlaying);
    EXPECT_EQ(screen->playButton->image().symbolName(), QStringLiteral("play.fill"));
    EXPECT_FALSE(screen->timer2->isActive());
    // The item stays loaded and is seeked back to the start, so the next play starts the same
    // stretch again.
    EXPECT_EQ(fake->itemCount(), 1); // still loaded: the next preview plays
    EXPECT_EQ(fake->seeks.last(), double(600.7f));
    // Feedback comes from the two back taps (selection) and the play tap (impact:medium); the
    // automatic stop gives none.
    EXPECT_EQ(haptics.events(), (QStringList{QStringLiteral("selection"), QStringLiteral("impact:medium"),
                                             QStringLiteral("selection")}));
}

// Pausing stops the count's timer and a new play starts the count again from zero: after six
// earlier ticks, nine more still play and only the tenth stops.
TEST_F(ShareClipTest, LaterPreviewIsNeverCutShortByTheCountOfAnEarlierOne)
{
    ShareClipViewController* screen = open();
    screen->offsetTime = 10;
    screen->playTap();
    for (int tick = 0; tick < 6; ++tick) {
        screen->previewTimerFired();
    }
    screen->playTap(); // pause
    EXPECT_FALSE(screen->timer2->isActive());
    screen->playTap(); // a new preview
    for (int tick = 0; tick < 9; ++tick) {
        screen->previewTimerFired();
    }
    EXPECT_TRUE(fake->media.playing);
    screen->previewTimerFired();
    EXPECT_FALSE(fake->media.playing);
}

TEST_F(ShareClipTest, RecordsTheChosenStretchIntoTheClipSharesItAndASecondRunReplacesIt)
{
    serveEpisode();
    ShareClipViewController* screen = open();
    screen->offsetTime = 10;
    // The start 12.37 is truncated to 123 tenths, so the audio begins at 12.3 s, right where the
    // tone starts.
    screen->currentStartTime = 12.37f;

    record(screen);
    // The times now follow the recorded start: 12 s plus a length of 10 gives 00:00:22.
    EXPECT_EQ(screen->timeText->text(), QStringLiteral("00:00:12\n00:00:22"));
    EXPECT_TRUE(screen->activityView->isVisible());
    screen->forwardTap(); // ignored while the run is under way
    EXPECT_TRUE(screen->isRunning());
    ASSERT_TRUE(runEndsWith(screen, QStringLiteral("success"))) << console.lines().join(u'|').toStdString();

    EXPECT_FALSE(screen->activityView->isVisible());
    auto* sheet = qobject_cast<ShareSheet*>(screen->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->activityItems(), QList<QUrl>{QUrl::fromLocalFile(ShareClipViewController::clipPath())});
    EXPECT_EQ(ShareClipViewController::clipPath(), AppPaths::documentsDir() + QStringLiteral("/VelloraphClip.mp4"));
    // The share sheet is anchored on the start row.
    EXPECT_EQ(sheet->sourceView(), row(screen, 0));

    const ClipProbe::Info clip = ClipProbe::read(ShareClipViewController::clipPath(), true);
    EXPECT_EQ(clip.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(clip.width, 500);
    EXPECT_EQ(clip.height, 500);
    EXPECT_DOUBLE_EQ(clip.framesPerSecond, 10.0);
    EXPECT_EQ(clip.audioCodec, QStringLiteral("aac"));
    EXPECT_NEAR(clip.seconds, 10.0, 0.1);
    // The moov box comes before mdat, so the index sits ahead of the media data in the file.
    EXPECT_LT(clip.boxes.indexOf("moov"), clip.boxes.indexOf("mdat"));
    const qint64 onset = ClipProbe::firstAbove(clip.samples, 0.1f);
    ASSERT_GE(onset, 0);
    // The tone must start within 30 ms of the clip's start: 44100 * 30 / 1000 = 1323 samples.
    EXPECT_LT(onset, 44100 * 30 / 1000);

    // The fetched audio, unchanged, as the episode's side copy; the run's files are gone.
    QFile served(temp.filePath(QStringLiteral("episode.mp3")));
    // The fetched audio is kept byte for byte under downloaded/, named after the episode title
    // with its space encoded.
    QFile side(AppPaths::documentsDir() + QStringLiteral("/downloaded/Clip%20Episode.m4a"));
    ASSERT_TRUE(served.open(QIODevice::ReadOnly) && side.open(QIODevice::ReadOnly));
    EXPECT_EQ(side.readAll(), served.readAll());
    EXPECT_TRUE(runFoldersGo());

    // From the episode's start the 10 s hold no tone.
    screen->dismiss(false);
    screen->currentStartTime = 0;
    console.clear();
    record(screen);
    ASSERT_TRUE(runEndsWith(screen, QStringLiteral("success"))) << console.lines().join(u'|').toStdString();
    // A start of 0 with a length of 10 s ends before the tone at 12.3 s, so no sample rises above
    // 0.1.
    EXPECT_EQ(ClipProbe::firstAbove(ClipProbe::read(ShareClipViewController::clipPath(), true).samples, 0.1f), -1);
    EXPECT_TRUE(runFoldersGo());
}

TEST_F(ShareClipTest, EveryFailedRunEndsWithTheSpinnerHiddenAndTheEarlierClipKept)
{
    serveEpisode();
    HttpTestServer::Response page;
    page.body = "<html>moved</html>";
    page.contentType = "text/html";
    server.route(QStringLiteral("/page.html"), page);
    HttpTestServer::Response missing;
    missing.status = 404;
    server.route(QStringLiteral("/missing.mp3"), missing);
    // A clip from an earlier run is written first; no failing run may replace or remove it.
    QDir().mkpath(AppPaths::documentsDir());
    {
        QFile earlier(ShareClipViewController::clipPath());
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier clip");
    }
    struct Case {
        const char* name;
        QString streamUrl;
        const char* line;
    };
    // Each case names the console line it expects; a null line means the run's last line must
    // begin with "failed ", which is how an HTML page given in place of audio ends.
    const Case cases[] = {
        {"an answer of 404", server.url(QStringLiteral("/missing.mp3")).toString(), "err"},
        {"no host answering", HttpTestServer::refusedUrl(QStringLiteral("/episode.mp3")).toString(), "err"},
        {"an address that is none", QStringLiteral("not an address"), "err"},
        {"a page instead of audio", server.url(QStringLiteral("/page.html")).toString(), nullptr},
        {"a local file", QUrl::fromLocalFile(temp.filePath(QStringLiteral("episode.mp3"))).toString(), "err"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalStruct::currentEpisode = {episode(c.streamUrl)};
        ShareClipViewController* screen = open();
        screen->offsetTime = 10;
        console.clear();
        record(screen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isRunning(); }, runWaitMs));
        if (c.line) {
            EXPECT_TRUE(console.lines().contains(QString::fromLatin1(c.line))) << console.lines().join(u'|').toStdString();
        } else {
            EXPECT_TRUE(console.lines().last().startsWith(QStringLiteral("failed "))) << console.lines().join(u'|').toStdString();
        }
        // Whatever the failure, the spinner hides, no share sheet appears and the run's folder
        // goes.
        EXPECT_FALSE(screen->activityView->isVisible());
        EXPECT_EQ(screen->presentedViewController(), nullptr);
        EXPECT_TRUE(runFoldersGo());
        // Closes the screen before the next case opens a fresh one with another stream.
        host.dismiss(false);
    }
    QFile earlier(ShareClipViewController::clipPath());
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier clip"));
}

TEST_F(ShareClipTest, ClosingTheScreenStopsThePreviewAndCancelsTheRun)
{
    serveEpisode();
    ShareClipViewController* screen = open();
    // QPointer becomes null when the screen is destroyed, which is how the test knows closing went
    // through.
    QPointer<ShareClipViewController> guard(screen);
    screen->offsetTime = 10;
    record(screen);
    // Closing right after the recording ticks, while the run is under way, cancels it: no
    // "success" line and no clip file appear.
    screen->dismissTap();
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    // Once the run's folder has gone, nothing of the run is left to come.
    ASSERT_TRUE(runFoldersGo());
    EXPECT_FALSE(console.lines().contains(QStringLiteral("success")));
    EXPECT_FALSE(QFile::exists(ShareClipViewController::clipPath()));
}
