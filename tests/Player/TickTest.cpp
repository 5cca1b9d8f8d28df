// The one-second playback tick over a fake audio player: time titles, the saved position, the
// end of an episode and silence skipping.
#include "Other/SmallControls.h"
#include "Services/CloudDataManager.h"
#include "Services/SettingsKeys.h"
#include "platform/ui/Animation.h"
#include "platform/ui/FloatSlider.h"
#include "platform/ui/SmallViews.h"
#include "platform/ui/TableView.h"
#include "support/ConsoleCapture.h"
#include "support/MainScreen.h"

#include <QTest>
#include <gtest/gtest.h>
#include <limits>

using namespace MainScreen;

namespace {

const QString stream = QStringLiteral("http://127.0.0.1:9/episode.mp3");

// A screen with an episode of the given length started and its first tick run.
Screen startedScreen(double length)
{
    Screen screen;
    screen.fake->length = length;
    GlobalStruct::requestedEpisodes = {episode(QStringLiteral("Episode"), stream)};
    screen->playNew();
    return screen;
}

// Counts the list's reloads: each one asks for the number of sections first.
struct CountingSource : TableViewDataSource {
    int numberOfSections(TableView&) override
    {
        ++reloads;
        return 0;
    }
    int numberOfRows(TableView&, int) override { return 0; }
    TableViewCell* cellForRow(TableView&, const IndexPath&) override { return nullptr; }
    int reloads = 0;
};

} // namespace

TEST(TickTest, FormatPlaybackTime)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, const char*> cases[] = {
        {0.0f, "00:00:00"},     {59.9f, "00:00:59"},   {3725.4f, "01:02:05"}, {754.5f, "00:12:34"},
        {360000.0f, "100:00:00"}, {nan, "00:00:00"},  {inf, "00:00:00"},     {-inf, "00:00:00"},
        {1e30f, "00:00:00"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(ViewController::formatPlaybackTime(seconds), QString::fromLatin1(text)) << seconds;
    }
}

TEST(TickTest, TickShowsAndSavesThePositionAlsoWhilePaused)
{
    Screen screen = startedScreen(1800);
    screen.fake->media.time = 600;
    screen.fake->buffered = 900;
    // The tick's saves never run the cloud mirror (it would copy the documents every second).
    int mirrorRuns = 0;
    LibraryFiles::setMirror([&mirrorRuns] { ++mirrorRuns; });
    for (int i = 0; i < 2; ++i) {
        screen->playbackTick();
        EXPECT_FLOAT_EQ(float(screen->slider->value()), 600.0f);
        EXPECT_EQ(screen->startTime->title(), QStringLiteral("00:10:00"));
        EXPECT_EQ(screen->endTime->title(), QStringLiteral("00:30:00"));
        EXPECT_NEAR(screen->progressView->progress(), 0.5, 1e-6);
        EXPECT_NEAR(savedPosition(), 600, 1e-3);
    }
    EXPECT_EQ(mirrorRuns, 0);
    LibraryFiles::setMirror({});
    EXPECT_TRUE(GlobalStruct::markedEpisodes.isEmpty());
    const NowPlayingInfo info = NowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
    EXPECT_EQ(info.elapsedPlaybackTime, 600.0);
    EXPECT_EQ(info.playbackDuration, 1800.0);
}

TEST(TickTest, SliderAndBufferBarMoveToTheTickAnimated)
{
    Screen screen = startedScreen(1800);
    ASSERT_TRUE(QTest::qWaitFor([] { return Animation::runningCount() == 0; }, 5000));
    screen.fake->media.time = 600;
    screen.fake->buffered = 900;
    screen->playbackTick();
    // The values are there at once; what is shown gets there over a moment.
    EXPECT_FLOAT_EQ(float(screen->slider->value()), 600.0f);
    EXPECT_NEAR(screen->progressView->progress(), 0.5, 1e-6);
    EXPECT_EQ(screen->slider->presentationValue(), 0.0);
    EXPECT_EQ(screen->progressView->presentationProgress(), 0.0);
    ASSERT_TRUE(QTest::qWaitFor([] { return Animation::runningCount() == 0; }, 5000));
    EXPECT_FLOAT_EQ(float(screen->slider->presentationValue()), 600.0f);
    EXPECT_NEAR(screen->progressView->presentationProgress(), 0.5, 1e-6);
}

// Until the player knows the length (a stream opening, or read from its start up to a restored
// position) the window shows the position the player is to start at, in the length the feed
// gave; nothing is saved and no end is found in the feed's length.
TEST(TickTest, LengthNotKnownToThePlayerShowsThePositionInTheFeedsLength)
{
    const struct {
        const char* name;
        std::optional<double> feedLength;
        double time;
        const char* shownTime;
        const char* shownLength;
        double slider;
    } cases[] = {
        {"the feed gives the length", 1800.0, 600, "00:10:00", "00:30:00", 600},
        {"the position at the end of the feed's length", 600.0, 600, "00:10:00", "00:10:00", 600},
        {"no length known", std::nullopt, 12, "00:00:12", "00:00:00", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        CloudDataManager::shared().restoreFromCloud(); // the library has been read
        GlobalStruct::markedEpisodes.clear();
        GlobalStruct::requestedEpisodes = {std::make_shared<Episode>(QStringLiteral("Episode"), 0.0, QString(), QStringLiteral("Host"),
                                                                     std::nullopt, stream, c.feedLength)};
        screen->playNew();
        screen->playTap();
        ConsoleCapture console;
        screen.fake->media.time = c.time;
        screen->playbackTick();
        EXPECT_EQ(screen->startTime->title(), QString::fromLatin1(c.shownTime));
        EXPECT_EQ(screen->endTime->title(), QString::fromLatin1(c.shownLength));
        EXPECT_FLOAT_EQ(float(screen->slider->value()), float(c.slider));
        EXPECT_EQ(NowPlayingInfoCenter::defaultCenter().nowPlayingInfo().playbackDuration, c.feedLength.value_or(0));
        // No position to save: the tick offers none, so no refusal is printed.
        EXPECT_TRUE(console.lines().isEmpty());
        EXPECT_NEAR(savedPosition(), 0, 1e-3);
        EXPECT_TRUE(GlobalStruct::isPlaying);
        EXPECT_TRUE(GlobalStruct::markedEpisodes.isEmpty());
    }
}

// The player told to play but waiting for its audio: the now-playing time stands. Whether it
// waits is the player's to say: its state reads Playing a moment before its audio comes.
TEST(TickTest, NowPlayingTellsWhetherThePlayerWaitsForAudio)
{
    Screen screen = startedScreen(1800);
    screen->playTap();
    const struct {
        AudioPlayerState state;
        bool audioPending;
        bool waiting;
    } cases[] = {
        {AudioPlayerState::Loading, false, true},
        {AudioPlayerState::Buffering, false, true},
        {AudioPlayerState::Playing, true, true},
        {AudioPlayerState::Playing, false, false},
    };
    for (const auto& c : cases) {
        screen.fake->stateOverride = c.state;
        screen.fake->audioPending = c.audioPending;
        screen->playbackTick();
        EXPECT_EQ(NowPlayingInfoCenter::defaultCenter().nowPlayingInfo().waitingForAudio, c.waiting) << int(c.state);
        EXPECT_EQ(NowPlayingInfoCenter::defaultCenter().nowPlayingInfo().playbackRate, 1.0);
    }
}

TEST(TickTest, EpisodeAtItsLastWholeSecondIsPausedOnceAndMarkedOnce)
{
    Screen screen = startedScreen(1800.6);
    CloudDataManager::shared().restoreFromCloud(); // the library has been read
    screen->playTap();
    ASSERT_TRUE(GlobalStruct::isPlaying);
    GlobalStruct::markedEpisodes = {QStringLiteral("http://other/1.mp3")};

    CountingSource list;
    screen->tableView->setDataSource(&list);

    screen.fake->media.time = 1799.4;
    screen->playbackTick();
    EXPECT_TRUE(GlobalStruct::isPlaying);
    EXPECT_EQ(GlobalStruct::markedEpisodes.size(), 1);
    EXPECT_EQ(list.reloads, 0);

    screen.fake->media.time = 1800.0;
    int mirrorRuns = 0;
    LibraryFiles::setMirror([&mirrorRuns] { ++mirrorRuns; });
    for (int i = 0; i < 3; ++i) {
        screen->playbackTick();
    }
    LibraryFiles::setMirror({});
    EXPECT_EQ(mirrorRuns, 0);
    EXPECT_FALSE(GlobalStruct::isPlaying);
    EXPECT_EQ(screen.fake->media.rate(), 0.0);
    EXPECT_EQ(screen->playButton->image().symbolName(), QStringLiteral("play.fill"));
    EXPECT_EQ(GlobalStruct::markedEpisodes, QStringList({QStringLiteral("http://other/1.mp3"), stream}));
    const QByteArray file = documentsFile(LibraryFiles::markedEpisodesName);
    EXPECT_EQ(file.count(stream.toUtf8()), 1);
    EXPECT_GE(list.reloads, 1);
    screen->tableView->setDataSource(screen.controller.get());
}

TEST(TickTest, SilenceSkippingFollowsTheLevelOnlyWhilePlaying)
{
    struct Case {
        const char* name;
        std::optional<AudioPlayerState> state; // none: as the player plays
        float power;
        std::optional<double> rate; // none: the rate is not touched
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"quiet while playing", std::nullopt, -50.0f, 4.0},
        {"sound while playing", std::nullopt, -30.0f, 1.5},
        {"no reading while playing", std::nullopt, nan, 1.5},
        {"quiet while paused", AudioPlayerState::Paused, -50.0f, std::nullopt},
        {"quiet while buffering", AudioPlayerState::Buffering, -50.0f, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen = startedScreen(1800);
        GlobalStruct::skipSilence = true;
        GlobalStruct::playbackSpeed = 1.5f;
        screen->playTap();
        screen.fake->media.rateChanges.clear();
        screen.fake->stateOverride = c.state;
        screen.fake->power = c.power;
        screen->playbackTick();
        if (c.rate) {
            EXPECT_EQ(screen.fake->media.rateChanges, QList<double>{*c.rate});
        } else {
            EXPECT_TRUE(screen.fake->media.rateChanges.isEmpty());
        }
        GlobalStruct::isPlaying = false;
    }
}

TEST(TickTest, RestoredEpisodeSkipsSilenceOnlyAfterThePlayButton)
{
    storeCurrentEpisode(episode(QStringLiteral("Kept"), stream), 10.0f);
    SettingsKeys::write(SettingsKeys::skipsilence, true);
    auto* player = new FakeAudioPlayer;
    player->length = 1800;
    player->power = -60.0f;
    Screen screen(player);
    player->media.rateChanges.clear();

    player->media.play(); // playing, but not through the toggle
    screen->restoredPlaybackTick();
    EXPECT_TRUE(player->media.rateChanges.isEmpty());

    screen->playTap(); // isPlaying was false: starts
    player->media.rateChanges.clear();
    screen->restoredPlaybackTick();
    EXPECT_EQ(player->media.rateChanges, QList<double>{4.0});
}

TEST(TickTest, RestoredEpisodeAtItsEndIsMarkedIntoTheMarksReadFromDisk)
{
    // A previous run left two marks and its episode standing at the end; the tick of the
    // restore, at load, finds it ended before the library has been read.
    const QByteArray marksBefore = R"(["https://old.example/1.mp3","https://old.example/2.mp3"])";
    ASSERT_TRUE(FileStorage::saveBytes(LibraryFiles::markedEpisodesName, marksBefore));
    storeCurrentEpisode(episode(QStringLiteral("Last"), stream), 1800.0f);
    auto* player = new FakeAudioPlayer;
    player->length = 1800;
    Screen screen(player);
    screen->restoredPlaybackTick();
    EXPECT_EQ(documentsFile(LibraryFiles::markedEpisodesName), marksBefore);

    CloudDataManager::shared().restoreFromCloud(); // the library's first read
    const QStringList marks = {QStringLiteral("https://old.example/1.mp3"), QStringLiteral("https://old.example/2.mp3"), stream};
    EXPECT_EQ(GlobalStruct::markedEpisodes, marks);
    EXPECT_EQ(documentsFile(LibraryFiles::markedEpisodesName),
              R"(["https://old.example/1.mp3","https://old.example/2.mp3","http://127.0.0.1:9/episode.mp3"])");
}

TEST(TickTest, SilenceSkippingTurnedOffMidSkipReturnsToTheChosenSpeedAtOnce)
{
    const struct {
        const char* name;
        void (ViewController::*toggle)();
    } toggles[] = {
        {"keyboard and menu bar", &ViewController::silenceSkip},
        {"more menu", &ViewController::toggleSkipSilence},
    };
    for (const auto& t : toggles) {
        SCOPED_TRACE(t.name);
        Screen screen = startedScreen(1800);
        ViewController& vc = *screen.controller;
        GlobalStruct::skipSilence = true;
        GlobalStruct::playbackSpeed = 1.5f;
        vc.playTap();
        screen.fake->power = -50.0f;
        vc.playbackTick();
        ASSERT_EQ(screen.fake->media.rate(), 4.0);

        screen.fake->media.rateChanges.clear();
        (vc.*t.toggle)();
        EXPECT_FALSE(GlobalStruct::skipSilence);
        EXPECT_EQ(screen.fake->media.rate(), 1.5);
        // On again and off between two skips: the rate is at the chosen speed already.
        screen.fake->power = -30.0f;
        (vc.*t.toggle)();
        vc.playbackTick();
        (vc.*t.toggle)();
        EXPECT_EQ(screen.fake->media.rateChanges, QList<double>({1.5, 1.5}));
        GlobalStruct::isPlaying = false;
    }
}
