// The main paths of the main screen on the real player: libmpv on the null output, generated
// audio from the documents folder and from the local HTTP server.
#include "Other/SmallControls.h"
#include "Services/SettingsKeys.h"
#include "platform/media/QueuedAudioPlayer.h"
#include "platform/ui/FloatSlider.h"
#include "support/AudioFixtures.h"
#include "support/ConsoleCapture.h"
#include "support/FileOpenWatch.h"
#include "support/MainScreen.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace MainScreen;

namespace {

constexpr int waitMs = 15000;

class RealPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_audio = AudioFixtures::wav(AudioFixtures::toneSilenceTone());
        HttpTestServer::Response response;
        response.body = m_audio;
        response.contentType = "audio/wav";
        m_server.route(QStringLiteral("/episode.wav"), response);
    }

    // A main screen over libmpv on the null output.
    std::unique_ptr<Screen> makeScreen()
    {
        QueuedAudioPlayer::Options options;
        options.audioOutput = QStringLiteral("null");
        m_player = new QueuedAudioPlayer(options);
        return std::make_unique<Screen>(m_player);
    }

    QString streamUrl() const { return m_server.url(QStringLiteral("/episode.wav")).toString(); }

    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, waitMs); }
    bool waitForTime(double seconds)
    {
        return waitFor([&] { return m_player->wrapper().currentTime() >= seconds; });
    }

    HttpTestServer m_server;
    QByteArray m_audio;
    QueuedAudioPlayer* m_player = nullptr; // owned by the screen
};

} // namespace

TEST_F(RealPlayerTest, DownloadedCopyPlaysFromTheFile)
{
    createDownload(QStringLiteral("downloaded/My%20Show%2012.mp3"), m_audio);
    const auto screen = makeScreen();
    GlobalStruct::requestedEpisodes = {episode(QStringLiteral("My Show 12"), streamUrl())};
    (*screen)->playNew();
    ASSERT_EQ(m_player->currentItem()->getSourceType(), SourceType::File);

    (*screen)->playTap();
    ASSERT_TRUE(waitForTime(0.5));
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(RealPlayerTest, APlaylistAmongTheDownloadsIsNeverFollowed)
{
    // A copy put in place by hand (or by an older version) that names another file beside it
    // and an address of the server.
    const QString local = createDownload(QStringLiteral("downloaded/local.wav"), m_audio);
    const QByteArray other = m_server.url(QStringLiteral("/elsewhere.wav")).toEncoded();
    const QByteArray path = QFile::encodeName(local);
    const struct {
        const char* name;
        QByteArray text;
    } playlists[] = {
        {"m3u", "#EXTM3U\n#EXTINF:8,Local\n" + path + "\n" + other + "\n"},
        {"pls", "[playlist]\nFile1=" + path + "\nFile2=" + other + "\nNumberOfEntries=2\n"},
        {"hls", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:8\n#EXTINF:8.0,\n" + path + "\n#EXT-X-ENDLIST\n"},
        {"edl", "# mpv EDL v0\n" + path + "\n"},
        {"ffconcat", "ffconcat version 1.0\nfile local.wav\n"},
        {"cue", "FILE \"local.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"},
    };
    const auto screen = makeScreen();
    for (const auto& playlist : playlists) {
        SCOPED_TRACE(playlist.name);
        createDownload(QStringLiteral("downloaded/Playlist.mp3"), playlist.text);
        FileOpenWatch watch(local);
        ASSERT_TRUE(watch.isWatching());
        QSignalSpy failures(m_player, &QueuedAudioPlayer::failed);
        GlobalStruct::requestedEpisodes = {episode(QStringLiteral("Playlist"), streamUrl())};
        (*screen)->playNew();
        ASSERT_EQ(m_player->currentItem()->getSourceType(), SourceType::File);
        ASSERT_TRUE(waitFor([&] { return !failures.isEmpty() || watch.opened() || !m_server.requests().isEmpty(); }));
        EXPECT_FALSE(watch.opened());
        EXPECT_TRUE(m_server.requests().isEmpty());
    }
}

TEST_F(RealPlayerTest, StreamStartsPausedPlaysAndSavesItsPosition)
{
    const auto screen = makeScreen();
    ViewController& vc = *screen->controller;
    GlobalStruct::requestedEpisodes = {episode(QStringLiteral("Streamed"), streamUrl())};
    vc.playNew();
    EXPECT_FALSE(GlobalStruct::isPlaying);
    ASSERT_TRUE(waitFor([&] { return m_player->duration() > 0; }));
    EXPECT_EQ(m_player->wrapper().rate(), 0.0);
    vc.playbackTick();
    EXPECT_EQ(vc.endTime->title(), QStringLiteral("00:00:08"));
    EXPECT_EQ(vc.startTime->title(), QStringLiteral("00:00:00"));

    vc.playTap();
    ASSERT_TRUE(waitForTime(1.2));
    vc.playbackTick();
    EXPECT_GE(savedPosition(), 1.0);
    EXPECT_EQ(vc.startTime->title(), QStringLiteral("00:00:01"));

    // A new start while playing: loaded and paused at its start.
    GlobalStruct::requestedEpisodes.prepend(episode(QStringLiteral("Second"), streamUrl() + QStringLiteral("?2")));
    vc.playNew();
    EXPECT_FALSE(GlobalStruct::isPlaying);
    EXPECT_EQ(m_player->itemCount(), 1);
    ASSERT_TRUE(waitFor([&] { return m_player->duration() > 0; }));
    EXPECT_EQ(m_player->wrapper().rate(), 0.0);
    EXPECT_NEAR(m_player->wrapper().currentTime(), 0.0, 0.05);
    EXPECT_NEAR(savedPosition(), 0, 1e-6);
}

TEST_F(RealPlayerTest, RestoredEpisodeContinuesAtItsPosition)
{
    storeCurrentEpisode(episode(QStringLiteral("Kept"), streamUrl()), 4.5f);
    const auto screen = makeScreen();
    ViewController& vc = *screen->controller;
    ASSERT_TRUE(waitFor([&] { return m_player->duration() > 0; }));
    vc.restoredPlaybackTick();
    EXPECT_EQ(vc.startTime->title(), QStringLiteral("00:00:04"));
    EXPECT_NEAR(vc.slider->value(), 4.5, 0.1);

    vc.playTap();
    ASSERT_TRUE(waitForTime(5.5));
    vc.restoredPlaybackTick();
    EXPECT_GE(savedPosition(), 5.0); // kept while playing
}

// The running tick alone, reading the meter once a second as it goes: three seconds of silence
// between tones are played at rate 4 from a tick or two after they start, and the tone after
// them at the chosen speed again.
TEST_F(RealPlayerTest, SilenceIsSkippedAtFourTimesTheSpeed)
{
    HttpTestServer::Response response;
    response.body = AudioFixtures::wav({{3.0, true}, {3.0, false}, {10.0, true}});
    response.contentType = "audio/wav";
    m_server.route(QStringLiteral("/quiet-middle.wav"), response);
    const auto screen = makeScreen();
    ViewController& vc = *screen->controller;
    GlobalStruct::skipSilence = true;
    GlobalStruct::playbackSpeed = 1.25f;
    GlobalStruct::requestedEpisodes = {episode(QStringLiteral("Quiet middle"), m_server.url(QStringLiteral("/quiet-middle.wav")).toString())};
    vc.playNew();
    vc.playTap();

    ASSERT_TRUE(waitFor([&] { return m_player->wrapper().rate() == 4.0; }));
    // The meter hears the audio a little before the listener does.
    EXPECT_GT(m_player->wrapper().currentTime(), 2.5);
    EXPECT_LT(m_player->wrapper().currentTime(), 3.0 + 2 * 1.25);
    ASSERT_TRUE(waitFor([&] { return m_player->wrapper().rate() == 1.25; }));
    EXPECT_GT(m_player->wrapper().currentTime(), 4.5);
    EXPECT_LT(m_player->wrapper().currentTime(), 6.0 + 2 * 4.0);
    EXPECT_EQ(m_player->state(), AudioPlayerState::Playing);
}

TEST_F(RealPlayerTest, EmptyStreamAddressFailsWithoutTick)
{
    const auto screen = makeScreen();
    ConsoleCapture console;
    GlobalStruct::requestedEpisodes = {episode(QStringLiteral("Nothing"), QString())};
    (*screen)->playNew();
    EXPECT_EQ(console.count(QStringLiteral("Failed to load URL")), 1);
    EXPECT_EQ(runningTickTimers(*screen->controller), 0);
}

// Until the player knows the length there is no position: the tick offers none for saving,
// at the start of every episode and for as long as a stream that failed stays loaded.
TEST_F(RealPlayerTest, TicksWithoutALengthOfferNoPositionToSave)
{
    HttpTestServer::Response missing;
    missing.status = 404;
    m_server.route(QStringLiteral("/missing.mp3"), missing);
    const struct {
        const char* name;
        QString address;
        bool fails;
    } cases[] = {
        {"a normal start", streamUrl(), false},
        {"a stream that fails to load", m_server.url(QStringLiteral("/missing.mp3")).toString(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto screen = makeScreen();
        ViewController& vc = *screen->controller;
        QSignalSpy failures(m_player, &QueuedAudioPlayer::failed);
        ConsoleCapture console;
        GlobalStruct::requestedEpisodes = {episode(QStringLiteral("Episode"), c.address)};
        vc.playNew(); // its first tick runs at once, before the length is known
        if (c.fails) {
            ASSERT_TRUE(failures.wait(waitMs));
        } else {
            ASSERT_TRUE(waitFor([&] { return m_player->duration() > 0; }));
        }
        vc.playbackTick();
        vc.playbackTick();
        EXPECT_EQ(console.count(QStringLiteral("error saving time")), 0);
        EXPECT_EQ(console.count(QStringLiteral("currentEpTime.json was not saved: the position is not a finite number")), 0);
        EXPECT_NEAR(savedPosition(), 0, 1e-6);
    }
}
