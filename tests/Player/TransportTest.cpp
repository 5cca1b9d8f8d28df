// The transport controls, remote commands and now-playing information of the main screen,
// over a fake audio player.
#include "Other/SmallControls.h"
#include "Services/SettingsKeys.h"
#include "Player/PlayerViews.h"
#include "Player/DiscStackView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/FloatSlider.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "support/ConsoleCapture.h"
#include "support/MainScreen.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace MainScreen;

namespace {

const QString stream = QStringLiteral("http://127.0.0.1:9/episode.mp3");

// Returns a screen whose fake player reports 1800 seconds, with one episode by "The Host" loaded
// through playNew but not started, so the first playTap in a test starts playback.
Screen loadedScreen()
{
    Screen screen;
    screen.fake->length = 1800;
    GlobalStruct::requestedEpisodes = {episode(QStringLiteral("Episode"), stream, QStringLiteral("The Host"))};
    screen->playNew();
    return screen;
}

// Spins the event loop for up to 5000 ms until no Animation is running. It returns false on
// timeout, so callers ASSERT on it before reading the finished look.
bool waitForAnimations()
{
    return QTest::qWaitFor([] { return Animation::runningCount() == 0; }, 5000);
}

} // namespace

// With an empty queue, play presents a left-aligned action sheet anchored to the play button.
// Playback stays stopped, the rate never changes and exactly one medium impact is felt.
TEST(TransportTest, PlayWithNothingLoadedShowsTheWelcomeAlert)
{
    Screen screen;
    Haptics::Recorder haptics;
    screen->playTap();

    // qobject_cast yields null when the presented controller is not an AlertController, and the
    // ASSERT stops the test before anything dereferences it.
    auto* alert = qobject_cast<AlertController*>(screen->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->style(), AlertController::Style::ActionSheet);
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("Welcome to Velloraph!"));
    EXPECT_EQ(alert->message(),
              QStringLiteral("You currently have no podcast episodes selected to play.\n\nOn the left is a list of "
                             "featured podcasts, your library, as well as a variety of topics and genres to browse "
                             "through."));
    EXPECT_EQ(alert->messageAlignment(), Qt::AlignLeft);
    // The title is left-aligned, bold, at the body text's size (17 points).
    Label* title = nullptr;
    // Keeps the last label in the popup whose text equals the title, and stays null when none
    // matches.
    for (Label* label : alert->popup()->findChildren<Label*>()) {
        title = label->text() == QStringLiteral("Welcome to Velloraph!") ? label : title;
    }
    ASSERT_TRUE(title);
    EXPECT_EQ(title->textAlignment(), Qt::AlignLeft);
    EXPECT_EQ(title->font().weight(), QFont::Bold);
    EXPECT_EQ(Fonts::pointSize(title->font()), 17.0);
    ASSERT_EQ(alert->actions().size(), 1);
    EXPECT_EQ(alert->actions().first().title, QStringLiteral("Dismiss"));
    EXPECT_EQ(alert->actions().first().style, AlertAction::Style::Cancel);
    EXPECT_EQ(alert->sourceView(), screen->playButton);
    EXPECT_FALSE(GlobalStruct::isPlaying);
    EXPECT_TRUE(screen.fake->media.rateChanges.isEmpty());
    // The comparison is on the whole list, so any second haptic event also fails.
    EXPECT_EQ(haptics.events(), QStringList{QStringLiteral("impact:medium")});
}

TEST(TransportTest, ToggleSwitchesPlayerAndLookBothWays)
{
    Screen screen = loadedScreen();
    GlobalStruct::playbackSpeed = 1.25f;
    ConsoleCapture console;

    // The first tap starts at the chosen speed, so the rate is 1.25 rather than 1.0.
    screen->playTap();
    EXPECT_TRUE(GlobalStruct::isPlaying);
    EXPECT_EQ(screen.fake->media.rate(), 1.25);
    EXPECT_EQ(screen->playButton->image().symbolName(), QStringLiteral("pause.fill"));
    EXPECT_EQ(screen->playingArtworkImage->transform(), Transform::scale(1.1, 1.1));
    EXPECT_EQ(screen->discLayer->transform(), Transform::scale(1.1, 1.1));
    EXPECT_EQ(screen->playButton->transform(), Transform::scale(1.18, 1.18));
    EXPECT_EQ(screen->playButton->shadow().offset, QPointF(0, 28));
    EXPECT_EQ(screen->backButton->image().symbolName(), QStringLiteral("gobackward.15"));
    EXPECT_EQ(screen->speedButton->titleColor(), Colors::label().withAlphaComponent(0.5));
    // Starting playback prints nothing about the cloud; only the pause below does.
    EXPECT_EQ(console.count(QStringLiteral("iCloud not enabled")), 0);

    screen->playTap();
    EXPECT_FALSE(GlobalStruct::isPlaying);
    EXPECT_EQ(screen.fake->media.rate(), 0.0);
    EXPECT_EQ(screen->playButton->image().symbolName(), QStringLiteral("play.fill"));
    EXPECT_TRUE(screen->playingArtworkImage->transform().isIdentity());
    EXPECT_EQ(screen->playButton->shadow().radius, 26.0);
    EXPECT_EQ(screen->speedButton->titleColor(), Colors::label().withAlphaComponent(0.35));
    EXPECT_EQ(console.count(QStringLiteral("iCloud not enabled")), 1); // the pause copies to the cloud folder
    // The disc's label layer speed is read only after the pause animation has finished.
    ASSERT_TRUE(waitForAnimations());
    EXPECT_EQ(screen->playingArtworkShadow->labelLayer().speed(), 0.0); // the disc stands
}

TEST(TransportTest, DiscKeepsTurningWhenPlaybackRestartsDuringThePauseAnimation)
{
    Screen screen = loadedScreen();
    screen->playTap();
    screen->playTap();
    // The taps are play, pause and play again.
    screen->playTap(); // within the 0.3 s of the pausing animation
    ASSERT_TRUE(waitForAnimations());
    EXPECT_TRUE(GlobalStruct::isPlaying);
    // A nonzero speed shows that the finishing pause animation did not stop the disc once playback
    // had restarted.
    EXPECT_NE(screen->playingArtworkShadow->labelLayer().speed(), 0.0);
}

TEST(TransportTest, SkipSymbolsFollowTheIntervalsThatHaveOne)
{
    struct Case {
        int backwards;
        int forwards;
        const char* back;
        const char* forward;
    };
    const Case cases[] = {
        {45, 60, "gobackward.45", "goforward.60"},
        {30, 15, "gobackward.30", "goforward.15"},
        {20, 90, "gobackward.30", "goforward.15"}, // no symbol: the buttons keep the previous ones
    };
    // One screen serves all cases in order, so the third case sees the symbols the second case
    // left.
    Screen screen = loadedScreen();
    for (const Case& c : cases) {
        GlobalStruct::backwardsSeconds = c.backwards;
        GlobalStruct::forwardsSeconds = c.forwards;
        // Two taps (start, then pause) refresh the button images and leave the screen paused. That
        // is why the back image carries the 0.35-alpha label colour seen when paused.
        screen->playTap();
        screen->playTap();
        EXPECT_EQ(screen->backButton->image().symbolName(), QString::fromLatin1(c.back));
        EXPECT_EQ(screen->forwardButton->image().symbolName(), QString::fromLatin1(c.forward));
        EXPECT_EQ(screen->backButton->image().fixedColor(), Colors::label().withAlphaComponent(0.35));
    }
}

TEST(TransportTest, SkipsAndSeeksGoToThePlayerUnbounded)
{
    Screen screen;
    Haptics::Recorder haptics;
    // Before any episode is loaded, forward gives only a selection haptic and no seek.
    screen->forwardTap(); // empty queue: feedback only
    EXPECT_TRUE(screen.fake->seeks.isEmpty());
    EXPECT_EQ(haptics.events(), QStringList{QStringLiteral("selection")});

    GlobalStruct::requestedEpisodes = {episode(QStringLiteral("Episode"), stream)};
    screen->playNew();
    GlobalStruct::backwardsSeconds = 30;
    GlobalStruct::forwardsSeconds = 45;
    screen.fake->media.time = 12.5;
    screen->backTap();
    // 12.5 − 30 = −17.5, so the seek goes to the player without being clamped at zero.
    EXPECT_EQ(screen.fake->seeks.last(), -17.5);
    screen.fake->media.time = 100;
    screen->forwardTap();
    // 100 + 45 = 145, passed through as computed.
    EXPECT_EQ(screen.fake->seeks.last(), 145.0);

    GlobalStruct::chapterStartTime = 321.5;
    // The chapterSelected notification seeks to GlobalStruct::chapterStartTime without starting
    // playback.
    NotificationCenter::defaultCenter().post(QStringLiteral("chapterSelected"));
    EXPECT_EQ(screen.fake->seeks.last(), 321.5);
    EXPECT_FALSE(GlobalStruct::isPlaying);
}

TEST(TransportTest, SliderResumesOnlyWhenTheScreenPlaysAndThePlayerStopped)
{
    Screen screen = loadedScreen();
    // The maximum is set to the episode length so that 300 and 900 fall within the slider's range.
    screen->slider->setMaximumValue(1800);
    screen->slider->setValue(300);
    // While the screen is paused, moving the slider only seeks and the rate stays 0.
    screen->changeSliderValue();
    EXPECT_EQ(screen.fake->seeks.last(), 300.0);
    EXPECT_EQ(screen.fake->media.rate(), 0.0);

    screen->playTap();
    // The player stops behind the screen's back while GlobalStruct::isPlaying stays true. Only
    // this combination makes the slider change resume playback.
    screen.fake->media.pause(); // the player stopped on its own
    screen->slider->setValue(900);
    screen->changeSliderValue();
    EXPECT_EQ(screen.fake->seeks.last(), 900.0);
    EXPECT_NE(screen.fake->media.rate(), 0.0);
}

TEST(TransportTest, ActivityHandlersLeaveTheLookAlone)
{
    Screen screen = loadedScreen();
    screen->playTap();
    // The pauseP notification stops the player but leaves isPlaying and the pause symbol alone.
    NotificationCenter::defaultCenter().post(QStringLiteral("pauseP"));
    EXPECT_EQ(screen.fake->media.rate(), 0.0);
    EXPECT_TRUE(GlobalStruct::isPlaying);
    EXPECT_EQ(screen->playButton->image().symbolName(), QStringLiteral("pause.fill"));

    // isPlaying is still true, so this tap goes the pausing direction and the rate stays 0. The
    // next tap then starts.
    screen->playTap(); // the pausing direction: nothing to hear
    EXPECT_EQ(screen.fake->media.rate(), 0.0);
    screen->playTap();
    EXPECT_NE(screen.fake->media.rate(), 0.0);

    NotificationCenter::defaultCenter().post(QStringLiteral("pauseP"));
    // playP right after pauseP resumes the player.
    NotificationCenter::defaultCenter().post(QStringLiteral("playP"));
    EXPECT_NE(screen.fake->media.rate(), 0.0);
}

TEST(TransportTest, RemoteCommandsAnswerByThePlayersRate)
{
    // The settings are written before the Screen is built, because the announced skip intervals
    // come from them.
    SettingsKeys::write(SettingsKeys::forwardsSeconds, 15);
    SettingsKeys::write(SettingsKeys::backwardsSeconds, 30);
    Screen screen;
    const QList<RemoteCommand> commands = screen.fake->remoteCommands();
    // The fake registers exactly four commands, in this order.
    ASSERT_EQ(commands.size(), 4);
    EXPECT_EQ(commands[0].kind, RemoteCommandKind::Play);
    EXPECT_EQ(commands[1].kind, RemoteCommandKind::Pause);
    EXPECT_EQ(commands[2].kind, RemoteCommandKind::SkipForward);
    EXPECT_EQ(commands[2].preferredIntervals, QList<double>{15});
    EXPECT_EQ(commands[3].kind, RemoteCommandKind::SkipBackward);
    EXPECT_EQ(commands[3].preferredIntervals, QList<double>{30});

    RemoteCommandController& remote = screen.fake->remoteCommandController;
    // Nothing loaded: play shows the welcome alert and succeeds; skips succeed without moving.
    EXPECT_EQ(remote.handlePlayCommand(), RemoteCommandStatus::Success);
    EXPECT_TRUE(qobject_cast<AlertController*>(screen->presentedViewController()));
    EXPECT_EQ(remote.handleSkipForwardCommand(), RemoteCommandStatus::Success);
    EXPECT_TRUE(screen.fake->seeks.isEmpty());
    // Dismisses the welcome alert without animation so it is not left presented during the steps
    // below.
    screen->dismiss(false);

    GlobalStruct::requestedEpisodes = {episode(QStringLiteral("Episode"), stream)};
    screen->playNew();
    // Each step runs against the state the previous step left. A command that would not change
    // playback answers CommandFailed.
    struct Step {
        const char* name;
        RemoteCommandStatus (*run)(RemoteCommandController&);
        RemoteCommandStatus status;
        bool playingAfter;
    };
    const Step steps[] = {
        {"pause while paused", [](RemoteCommandController& r) { return r.handlePauseCommand(); },
         RemoteCommandStatus::CommandFailed, false},
        {"play while paused", [](RemoteCommandController& r) { return r.handlePlayCommand(); },
         RemoteCommandStatus::Success, true},
        {"play while playing", [](RemoteCommandController& r) { return r.handlePlayCommand(); },
         RemoteCommandStatus::CommandFailed, true},
        {"pause while playing", [](RemoteCommandController& r) { return r.handlePauseCommand(); },
         RemoteCommandStatus::Success, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(step.run(remote), step.status);
        // After every step the player's rate and GlobalStruct::isPlaying must agree.
        EXPECT_EQ(screen.fake->media.rate() != 0, step.playingAfter);
        EXPECT_EQ(GlobalStruct::isPlaying, step.playingAfter);
    }

    // The skips use the intervals chosen now, not the announced ones.
    GlobalStruct::forwardsSeconds = 60;
    screen.fake->media.time = 100;
    EXPECT_EQ(remote.handleSkipForwardCommand(), RemoteCommandStatus::Success);
    // 100 + 60 = 160: the skip uses the new forwards interval rather than the announced 15.
    EXPECT_EQ(screen.fake->seeks.last(), 160.0);
    EXPECT_EQ(remote.handleSkipBackwardCommand(), RemoteCommandStatus::Success);
    // The fake's time followed the seek to 160, and 160 − 30 = 130.
    EXPECT_EQ(screen.fake->seeks.last(), 130.0);
    // The announced interval stays at 15 even though forwardsSeconds has changed.
    EXPECT_EQ(screen.fake->remoteCommands()[2].preferredIntervals, QList<double>{15});
}

TEST(TransportTest, PlayCommandAfterPauseActivityRunsThePausingDirectionFirst)
{
    Screen screen = loadedScreen();
    screen->playTap();
    // pauseA stops the player but leaves isPlaying true, as the pauseP handler does above.
    screen->pauseA();
    RemoteCommandController& remote = screen.fake->remoteCommandController;
    // This first play command runs the pausing direction, leaving the rate at 0, yet still reports
    // Success. Only the second command starts playback.
    EXPECT_EQ(remote.handlePlayCommand(), RemoteCommandStatus::Success);
    EXPECT_EQ(screen.fake->media.rate(), 0.0);
    EXPECT_EQ(remote.handlePlayCommand(), RemoteCommandStatus::Success);
    EXPECT_NE(screen.fake->media.rate(), 0.0);
}

TEST(TransportTest, NowPlayingDescribesTheCurrentEpisode)
{
    Screen screen;
    // An empty Image leaves the now-playing artwork unset.
    screen->playingArtworkImage->setImage(Image()); // a label without artwork
    screen->updateNowPlayingInfo();
    NowPlayingInfo info = NowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
    EXPECT_EQ(info.title, QString());
    EXPECT_EQ(info.artist, QString());
    EXPECT_FALSE(info.artwork.has_value());
    EXPECT_EQ(info.elapsedPlaybackTime, 0.0);
    // With nothing loaded, the info carries empty title and artist, no artwork, zero elapsed time
    // and media type 1, and the fake's autoNowPlaying flag is set.
    EXPECT_EQ(info.mediaType, 1u);
    EXPECT_TRUE(screen.fake->autoNowPlaying);

    Screen loaded = loadedScreen();
    // The artwork is compared for equality with this 8×8 red image.
    QImage art(8, 8, QImage::Format_RGB32);
    art.fill(Qt::red);
    loaded->playingArtworkImage->setImage(Image::fromImage(art));
    loaded.fake->media.time = 42;
    // Starting playback publishes the title, the artist, the artwork and the 1800-second duration.
    loaded->playTap();
    info = NowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
    EXPECT_EQ(info.title, QStringLiteral("Episode"));
    EXPECT_EQ(info.artist, QStringLiteral("The Host"));
    EXPECT_EQ(info.artwork, art);
    EXPECT_EQ(info.playbackDuration, 1800.0);
    // A later explicit update reads the rate 1.0 and the fake's time of 42 into the info.
    loaded->updateNowPlayingInfo();
    EXPECT_EQ(NowPlayingInfoCenter::defaultCenter().nowPlayingInfo().playbackRate, 1.0);
    EXPECT_EQ(NowPlayingInfoCenter::defaultCenter().nowPlayingInfo().elapsedPlaybackTime, 42.0);
}

TEST(TransportTest, SilenceSwitchAndRouteTint)
{
    Screen screen;
    GlobalStruct::skipSilence = false;
    // silenceSkip flips only the global; the stored skipsilence setting reads false or is absent.
    screen->silenceSkip();
    EXPECT_TRUE(GlobalStruct::skipSilence);
    EXPECT_FALSE(UserDefaults::standard().boolValue(QStringLiteral("skipsilence")).value_or(false));

    GlobalStruct::baseTint = Color::rgb255(0, 200, 0);
    // routeChanged copies GlobalStruct::baseTint into the active tint of both AirPlay buttons.
    screen->routeChanged();
    EXPECT_EQ(screen->airplayButton->activeTintColor(), GlobalStruct::baseTint);
    EXPECT_EQ(screen->airplayButtonL->activeTintColor(), GlobalStruct::baseTint);
}
