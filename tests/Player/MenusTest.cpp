// The speed sheet, the skip-interval menus and the sleep timer of the main screen, over a fake
// audio player.
#include "Other/SmallControls.h"
#include "Services/SettingsKeys.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Haptics.h"
#include "support/MainScreen.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace MainScreen;

namespace {

const QString stream = QStringLiteral("http://127.0.0.1:9/episode.mp3");

// Requests one episode, loads it with playNew, which leaves it paused, and then starts it with
// playTap, so the screen it returns is playing.
Screen playingScreen()
{
    Screen screen;
    GlobalStruct::requestedEpisodes = {episode(QStringLiteral("Episode"), stream)};
    screen->playNew();
    screen->playTap();
    return screen;
}

// Null when nothing is presented or when the presented controller is not an AlertController; the
// callers' ASSERT_TRUE catches that.
AlertController* presentedSheet(const Screen& screen)
{
    return qobject_cast<AlertController*>(screen->presentedViewController());
}

} // namespace

TEST(MenusTest, SpeedSheetStoresTheSpeedAndAppliesItOnlyWhilePlaying)
{
    Screen screen;
    Haptics::Recorder haptics;
    // The tap presents the speed sheet anchored on the speed button and is expected to fire
    // exactly one selection haptic.
    screen->speedTap();
    AlertController* sheet = presentedSheet(screen);
    ASSERT_TRUE(sheet);
    QStringList titles;
    for (const AlertAction& action : sheet->actions()) {
        titles.append(action.title);
    }
    // Nine speeds from 0.5x to 2.5x in quarter steps, then the cancel action: ten actions in all.
    EXPECT_EQ(titles, texts({"0.5x", "0.75x", "1x", "1.25x", "1.5x", "1.75x", "2x", "2.25x", "2.5x", "Dismiss"}));
    EXPECT_EQ(sheet->actions().first().titleAlignment, Qt::AlignLeft);
    EXPECT_EQ(sheet->actions().last().style, AlertAction::Style::Cancel);
    EXPECT_EQ(sheet->sourceView(), screen->speedButton);
    EXPECT_EQ(haptics.events(), QStringList{QStringLiteral("selection")});

    // This screen has never started playing, so the choice only updates the stored speed, the
    // button title and the setting.
    sheet->select(sheet->indexOf(QStringLiteral("1.75x"))); // paused: the player's rate stays
    EXPECT_EQ(GlobalStruct::playbackSpeed, 1.75f);
    EXPECT_EQ(screen->speedButton->title(), QStringLiteral("1.75x"));
    EXPECT_EQ(SettingsKeys::read(SettingsKeys::playbackSpeed), 1.75);
    EXPECT_TRUE(screen.fake->media.rateChanges.isEmpty());

    // A second screen, this one playing: the same kind of choice reaches the fake player's rate at
    // once.
    Screen playing = playingScreen();
    playing->speedTap();
    AlertController* second = presentedSheet(playing);
    ASSERT_TRUE(second);
    second->select(second->indexOf(QStringLiteral("0.5x")));
    EXPECT_EQ(playing.fake->media.rate(), 0.5);
}

TEST(MenusTest, SkipMenusSetTheIntervalSymbolAndSetting)
{
    Screen screen;

    // interactionB gives the backward menu and interactionF the forward one, and both must exist
    // before their children are read.
    const std::optional<Menu> back = screen->contextMenuForInteraction(screen->interactionB);
    const std::optional<Menu> forward = screen->contextMenuForInteraction(screen->interactionF);
    ASSERT_TRUE(back && forward);
    QStringList titles;
    for (const MenuAction& action : forward->children) {
        titles.append(action.title);
        EXPECT_FALSE(action.checked);
    }
    EXPECT_EQ(titles, texts({"15 Seconds", "30 Seconds", "45 Seconds", "60 Seconds"}));
    // Symbol names join the direction with the seconds: index 1 of the forward menu is 30 and
    // index 2 of the backward menu is 45.
    EXPECT_EQ(forward->children[1].image.symbolName(), QStringLiteral("goforward.30"));
    EXPECT_EQ(back->children[2].image.symbolName(), QStringLiteral("gobackward.45"));

    // Runs the item's handler directly, as choosing 30 Seconds would.
    forward->children[1].handler();
    EXPECT_EQ(GlobalStruct::forwardsSeconds, 30);
    EXPECT_EQ(screen->forwardButton->image().symbolName(), QStringLiteral("goforward.30"));
    EXPECT_EQ(screen->forwardButton->image().fixedColor(), Colors::label().withAlphaComponent(0.35));
    EXPECT_EQ(SettingsKeys::read(SettingsKeys::forwardsSeconds), 30);
    // The remote command at index 2 is expected to keep the interval 15 after the forward choice
    // of 30.
    EXPECT_EQ(screen.fake->remoteCommands()[2].preferredIntervals, QList<double>{15});

    // Choosing 60 backward leaves the forward value of 30 untouched, so the two settings are kept
    // apart.
    back->children[3].handler();
    EXPECT_EQ(GlobalStruct::backwardsSeconds, 60);
    EXPECT_EQ(SettingsKeys::read(SettingsKeys::backwardsSeconds), 60);
    EXPECT_EQ(GlobalStruct::forwardsSeconds, 30);
}

TEST(MenusTest, SleepTimerPausesAfterTheWholeTime)
{
    Screen screen = playingScreen();
    // Three one-second ticks, as the 1000 ms interval and the three timeouts counted below show.
    screen->startSleepTimer(3);
    ASSERT_TRUE(screen->sleepTimer);
    EXPECT_EQ(screen->sleepTimer->interval(), 1000);
    EXPECT_TRUE(GlobalStruct::sleepTimerActive);
    EXPECT_TRUE(GlobalStruct::isPlaying); // nothing happens at once

    int ticks = 0;
    QObject::connect(screen->sleepTimer, &QTimer::timeout, [&] { ++ticks; });
    // Shortened to 5 ms so the three ticks pass quickly; the 5 s limit only bounds a run that
    // never finishes.
    screen->sleepTimer->setInterval(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !GlobalStruct::sleepTimerActive; }, 5000));
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(GlobalStruct::isPlaying);
    EXPECT_EQ(screen.fake->media.rate(), 0.0);
    // Once the countdown ends, the screen drops its pointer to the timer.
    EXPECT_EQ(screen->sleepTimer, nullptr);
}

TEST(MenusTest, SleepTimerLeavesPlaybackPausedMeanwhilePaused)
{
    Screen screen = playingScreen();
    screen->startSleepTimer(2);
    // A pause made before the timer runs out is not undone: when the timer expires, playback stays
    // paused.
    screen->playTap(); // the user pauses
    screen->sleepTimer->setInterval(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !GlobalStruct::sleepTimerActive; }, 5000));
    EXPECT_FALSE(GlobalStruct::isPlaying);
    EXPECT_EQ(screen.fake->media.rate(), 0.0);
}

TEST(MenusTest, SleepTimerSheetCancelAndRestart)
{
    Screen screen = playingScreen();
    screen->showSleepTimerOptions();
    AlertController* sheet = presentedSheet(screen);
    ASSERT_TRUE(sheet);
    QStringList titles;
    for (const AlertAction& action : sheet->actions()) {
        titles.append(action.title);
    }
    EXPECT_EQ(titles, texts({"30 Seconds", "1 Minute", "5 Minutes", "15 Minutes", "30 Minutes", "1 Hour",
                                   "End of Episode", "Dismiss"}));
    EXPECT_EQ(sheet->sourceView(), screen->playButton);
    // End of Episode starts no countdown, so the flag stays false and no QTimer is kept.
    sheet->select(sheet->indexOf(QStringLiteral("End of Episode")));
    EXPECT_FALSE(GlobalStruct::sleepTimerActive);
    EXPECT_EQ(screen->sleepTimer, nullptr);

    screen->startSleepTimer(1800);
    // Cancelling clears the flag and the timer without touching playback, which goes on playing.
    screen->cancelSleepTimer();
    EXPECT_FALSE(GlobalStruct::sleepTimerActive);
    EXPECT_EQ(screen->sleepTimer, nullptr);
    EXPECT_TRUE(GlobalStruct::isPlaying);

    screen->startSleepTimer(2);
    QTimer* first = screen->sleepTimer;
    // A second start makes a new QTimer; the two ticks counted on it show that the count began
    // again from zero.
    screen->startSleepTimer(2); // replaces the running one and counts from 0
    EXPECT_NE(screen->sleepTimer, first);
    int ticks = 0;
    QObject::connect(screen->sleepTimer, &QTimer::timeout, [&] { ++ticks; });
    screen->sleepTimer->setInterval(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !GlobalStruct::sleepTimerActive; }, 5000));
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(GlobalStruct::isPlaying);
}
