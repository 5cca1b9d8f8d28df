// libmpv held back until the window's first frame and loaded once the window is up, with or
// without anything to play: a player made and used before that frame keeps what it was asked
// and carries it out once libmpv is there.
#include "platform/media/MediaLibraries.h"
#include "platform/media/QueuedAudioPlayer.h"
#include "support/AudioFixtures.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

constexpr int waitMs = 15000;

bool mpvLoaded()
{
    return dlopen("libmpv.so.2", RTLD_NOW | RTLD_NOLOAD) != nullptr;
}

// A window held back from its first frame, a player with the null output and a tone file.
class MediaLibrariesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(AudioFixtures::writeWav(path, AudioFixtures::toneSilenceTone()));
        window.resize(200, 100);
        MediaLibraries::loadAfterFirstFrame(&window);
    }

    static QueuedAudioPlayer::Options nullOutput(NowPlayingInfoCenter& nowPlaying, RemoteCommandCenter& commands)
    {
        QueuedAudioPlayer::Options options;
        options.audioOutput = QStringLiteral("null");
        options.nowPlayingInfoCenter = &nowPlaying;
        options.remoteCommandCenter = &commands;
        return options;
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    QWidget window;
    NowPlayingInfoCenter nowPlaying;
    RemoteCommandCenter commands;
    QueuedAudioPlayer player{nullOutput(nowPlaying, commands)};
};

TEST_F(MediaLibrariesTest, PlayerUsedBeforeTheFirstFrameCarriesOutItsCallsAfterIt)
{
    const bool loadedEarlier = mpvLoaded(); // by an earlier test of this process: never unloaded
    // What start-up does: a rate, the meter, the restored episode at its position, the queue.
    player.wrapper().setRate(1.5);
    player.setMeteringEnabled(true);
    ASSERT_TRUE(player.load(AudioFixtures::fileItem(path, 2.0), false));
    EXPECT_FALSE(player.load(AudioFixtures::item(QStringLiteral("ftp://example.org/a.mp3")), false));
    ASSERT_TRUE(player.insert({AudioFixtures::fileItem(path)}, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(player.state(), AudioPlayerState::Loading);
    EXPECT_EQ(player.itemCount(), 2);
    EXPECT_EQ(player.currentIndex(), 1);
    EXPECT_EQ(player.wrapper().currentTime(), 2.0);
    EXPECT_EQ(mpvLoaded(), loadedEarlier);

    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.state() == AudioPlayerState::Ready && player.duration() > 0; }, waitMs));
    EXPECT_NEAR(player.duration(), 8.0, 0.1);
    EXPECT_NEAR(player.wrapper().currentTime(), 2.0, 0.1);

    player.wrapper().play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.wrapper().currentTime() > 2.5; }, waitMs));
    EXPECT_EQ(player.wrapper().rate(), 1.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !std::isnan(player.averagePower()); }, waitMs));
}

TEST_F(MediaLibrariesTest, LibmpvLoadsOnceTheWindowIsUpAlsoWithNothingToPlay)
{
    if (mpvLoaded()) {
        GTEST_SKIP() << "an earlier test of this process loaded libmpv, which is never unloaded";
    }
    player.wrapper().setRate(1.5);
    player.setMeteringEnabled(true);
    player.wrapper().play();
    QCoreApplication::processEvents();
    EXPECT_FALSE(mpvLoaded());
    window.show();
    ASSERT_TRUE(QTest::qWaitFor(mpvLoaded, waitMs));

    // The first file to play starts the engine, with the settings made before.
    ASSERT_TRUE(player.load(AudioFixtures::fileItem(path), true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.wrapper().currentTime() > 0.5; }, waitMs));
    EXPECT_TRUE(mpvLoaded());
    EXPECT_EQ(player.wrapper().rate(), 1.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !std::isnan(player.averagePower()); }, waitMs));
}

} // namespace
