// The main paths of the main screen on the real player: libmpv on the null output, generated
// audio from the documents folder and from the local HTTP server.
#include "Other/SmallControls.h"
#include "Services/SettingsKeys.h"
#include "platform/media/QueuedAudioPlayer.h"
#include "platform/system/Mpris.h"
#include "platform/ui/FloatSlider.h"
#include "support/AudioFixtures.h"
#include "support/ConsoleCapture.h"
#include "support/FileOpenWatch.h"
#include "support/MainScreen.h"
#include "support/PrivateBus.h"

#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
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
    // The shown time is the saved one's whole seconds (how many have passed depends on the load
    // of the machine).
    const int seconds = int(savedPosition());
    EXPECT_GE(seconds, 1);
    EXPECT_EQ(vc.startTime->title(), QStringLiteral("00:00:%1").arg(seconds, 2, 10, QLatin1Char('0')));

    // A new start while playing: loaded and paused at its start, also once libmpv has told its
    // position there.
    GlobalStruct::requestedEpisodes.prepend(episode(QStringLiteral("Second"), streamUrl() + QStringLiteral("?2")));
    QSignalSpy positions(m_player, &QueuedAudioPlayer::timeChanged);
    vc.playNew();
    EXPECT_FALSE(GlobalStruct::isPlaying);
    EXPECT_EQ(m_player->itemCount(), 1);
    ASSERT_TRUE(waitFor([&] { return m_player->duration() > 0 && !positions.isEmpty(); }));
    EXPECT_EQ(m_player->wrapper().rate(), 0.0);
    vc.playbackTick();
    EXPECT_EQ(vc.startTime->title(), QStringLiteral("00:00:00"));
    EXPECT_EQ(savedPosition(), 0.0);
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

// A host that ignores byte ranges answers every request with the whole episode, from its
// start. The restored episode still resumes where it was left, and skips still move past what
// the host has sent so far: libmpv reads forward to the position.
class RangeIgnoringHostTest : public RealPlayerTest {
protected:
    // Two minutes of tone at 8 kHz (16 KB a second) from a host that, when `held`, sends the
    // first 30 s of it and the rest once the test opens m_rest, goes away after `sentSeconds`
    // of it when they are given, and may claim to take ranges all the same. libmpv reads the
    // first 256 KiB (16 s) before it plays: the positions here lie past them.
    QString episodeAddress(bool held = false, std::optional<int> sentSeconds = std::nullopt, bool claimsRanges = false)
    {
        HttpTestServer::Response response;
        response.body = AudioFixtures::wav({{120.0, true}}, 8000);
        response.contentType = "audio/wav";
        response.acceptRanges = false;
        if (held) {
            response.gate = m_rest;
            response.gateAfter = 44 + 30 * 16000;
        }
        response.truncateAfter = sentSeconds ? 44 + *sentSeconds * 16000 : -1;
        if (claimsRanges) {
            response.headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
        }
        m_server.route(QStringLiteral("/whole-only.wav"), response);
        return m_server.url(QStringLiteral("/whole-only.wav")).toString();
    }

    const std::shared_ptr<HttpTestServer::Gate> m_rest = std::make_shared<HttpTestServer::Gate>();
};

TEST_F(RangeIgnoringHostTest, RestoredEpisodeResumesAtItsPosition)
{
    storeCurrentEpisode(episode(QStringLiteral("Whole only"), episodeAddress()), 50.0f);
    const auto screen = makeScreen();
    ViewController& vc = *screen->controller;
    ASSERT_TRUE(waitFor([&] { return m_player->duration() > 0; }));

    vc.playTap();
    ASSERT_TRUE(waitForTime(51.0));
    vc.restoredPlaybackTick();
    EXPECT_TRUE(vc.startTime->title().startsWith(QStringLiteral("00:00:5"))) << vc.startTime->title().toStdString();
    EXPECT_GE(savedPosition(), 51.0);
}

// Told to play, the restored episode is read from its start up to its position, and nothing is
// heard meanwhile: the window and the desktop show the restored position, standing, in the
// feed's length until the player knows its own. Once the audio comes it runs on from there.
TEST_F(RangeIgnoringHostTest, RestoredPositionIsShownUntilTheAudioComes)
{
    storeCurrentEpisode(std::make_shared<Episode>(QStringLiteral("Whole only"), 0.0, QString(), QStringLiteral("Host"),
                                                  std::nullopt, episodeAddress(true), 120.0),
                        60.0f);
    const QDBusConnection noBus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus"));
    Mpris desktop(NowPlayingInfoCenter::defaultCenter(), RemoteCommandCenter::shared(), noBus);
    const auto screen = makeScreen();
    ViewController& vc = *screen->controller;

    struct Look {
        AudioPlayerState state;
        double length; // the player's
        std::string time;
        std::string shownLength;
        std::string status;
        qlonglong position;
    };
    QList<Look> looks;
    const auto look = [&] {
        vc.restoredPlaybackTick();
        looks.append({m_player->state(), m_player->duration(), vc.startTime->title().toStdString(),
                      vc.endTime->title().toStdString(), desktop.playbackStatus().toStdString(), desktop.position()});
    };
    look(); // at start, before the player has opened anything
    EXPECT_EQ(looks.last().status, "Paused");
    vc.playTap();
    QTimer looking;
    QObject::connect(&looking, &QTimer::timeout, look);
    looking.start(250);
    // A second and more of reading forward is seen while the host holds back all past 30 s.
    ASSERT_TRUE(waitFor([&] {
        return std::count_if(looks.begin(), looks.end(), [](const Look& seen) { return seen.state == AudioPlayerState::Buffering; }) >= 4;
    }));
    m_rest->open();
    ASSERT_TRUE(waitFor([&] { return looks.last().state == AudioPlayerState::Playing; }));
    looking.stop();

    for (const Look& seen : looks) {
        if (seen.state == AudioPlayerState::Playing) {
            break;
        }
        SCOPED_TRACE(testing::Message() << "state " << int(seen.state) << ", length " << seen.length);
        EXPECT_EQ(seen.time, "00:01:00");
        EXPECT_EQ(seen.shownLength, "00:02:00");
        EXPECT_EQ(seen.position, 60000000LL);
    }
    EXPECT_EQ(looks.first().length, 0.0);
    EXPECT_EQ(looks[1].status, "Playing");

    ASSERT_TRUE(waitForTime(61.0));
    vc.restoredPlaybackTick();
    EXPECT_GE(desktop.position(), 61000000LL);
    EXPECT_NEAR(double(desktop.position()) / 1e6, m_player->wrapper().currentTime(), 1.0);
    EXPECT_EQ(desktop.playbackStatus(), QStringLiteral("Playing"));
}

// Play pressed once the restored episode is open, while it is still read from its start up to
// its position: for seconds nothing is heard, and the position the desktop reads over the bus
// stands at the restored one until the audio comes, which the desktop learns with a seek.
TEST_F(RangeIgnoringHostTest, DesktopPositionStandsFromPlayUntilTheAudioComes)
{
    storeCurrentEpisode(episode(QStringLiteral("Whole only"), episodeAddress(true)), 60.0f);
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    Mpris desktop(NowPlayingInfoCenter::defaultCenter(), RemoteCommandCenter::shared(), bus.connect(QStringLiteral("mpris-server")));
    ASSERT_TRUE(desktop.isPublished());
    const QDBusConnection client = bus.connect(QStringLiteral("mpris-client"));
    const auto screen = makeScreen();
    ViewController& vc = *screen->controller;
    ASSERT_TRUE(waitFor([&] { return m_player->duration() > 0; }));
    ASSERT_EQ(m_player->state(), AudioPlayerState::Ready);
    const auto audioHeard = [&] { return m_player->wrapper().currentTime() != 60.0; };
    ASSERT_FALSE(audioHeard());

    QSignalSpy seeks(&desktop, &Mpris::seeked);
    QDBusMessage readPosition = QDBusMessage::createMethodCall(Mpris::serviceName, Mpris::objectPath,
                                                               QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    readPosition.setArguments({Mpris::playerInterface, QStringLiteral("Position")});
    QList<qlonglong> standing; // read while nothing was heard, from the question to the answer
    QTimer reading;
    QObject::connect(&reading, &QTimer::timeout, [&] {
        if (audioHeard()) {
            return;
        }
        auto* answer = new QDBusPendingCallWatcher(client.asyncCall(readPosition), &reading);
        QObject::connect(answer, &QDBusPendingCallWatcher::finished, [&, answer] {
            answer->deleteLater();
            if (!audioHeard()) {
                standing.append(QDBusReply<QDBusVariant>(*answer).value().variant().toLongLong());
            }
        });
    });
    vc.playTap();
    reading.start(100);
    // Half a second and more of reading forward is seen while the host holds back all past 30 s.
    ASSERT_TRUE(waitFor([&] { return standing.size() >= 5; }));
    m_rest->open();
    ASSERT_TRUE(waitFor([&] { return m_player->wrapper().currentTime() >= 60.5; }));
    reading.stop();

    EXPECT_EQ(standing, QList<qlonglong>(standing.size(), 60000000LL));
    // Told where libmpv landed: its clock may put that a fraction of a millisecond before the
    // restored position, by how much depends on how busy the machine is.
    ASSERT_EQ(seeks.size(), 1);
    EXPECT_GT(seeks.first().first().toLongLong(), 59500000LL);
    EXPECT_LT(seeks.first().first().toLongLong(), 60500000LL);
}

// The host holds back all past 30 s until the skip has come: a minute ahead is past what it
// has sent.
TEST_F(RangeIgnoringHostTest, SkipForwardPastWhatWasSentMovesThePosition)
{
    const auto screen = makeScreen();
    ViewController& vc = *screen->controller;
    GlobalStruct::forwardsSeconds = 60;
    GlobalStruct::requestedEpisodes = {episode(QStringLiteral("Whole only"), episodeAddress(true))};
    vc.playNew();
    vc.playTap();
    ASSERT_TRUE(waitForTime(0.5));
    const double beforeSkip = m_player->wrapper().currentTime();
    EXPECT_LT(m_player->bufferedPosition(), beforeSkip + 60.0);

    vc.forwardTap();
    m_rest->open();
    ASSERT_TRUE(waitForTime(beforeSkip + 61.0)); // played on from there
    vc.playbackTick();
    EXPECT_GE(savedPosition(), beforeSkip + 61.0);
}

// Whether or not the host claims to take ranges.
class RangeIgnoringHostsTest : public RangeIgnoringHostTest, public ::testing::WithParamInterface<bool> {};

// What lies before the restored position was never kept: the host is asked for the episode
// again and libmpv reads forward to the position skipped back to.
TEST_P(RangeIgnoringHostsTest, SkipBackBeforeTheRestoredPositionMovesThePosition)
{
    storeCurrentEpisode(episode(QStringLiteral("Whole only"), episodeAddress(false, std::nullopt, GetParam())), 50.0f);
    const auto screen = makeScreen();
    ViewController& vc = *screen->controller;
    GlobalStruct::backwardsSeconds = 30;
    ConsoleCapture console;
    vc.playTap();
    ASSERT_TRUE(waitForTime(50.5));

    vc.backTap();
    ASSERT_TRUE(waitFor([&] { return m_player->wrapper().currentTime() < 25.0; }));
    const double afterSkip = m_player->wrapper().currentTime();
    ASSERT_TRUE(waitForTime(afterSkip + 1.0)); // played on from there
    EXPECT_EQ(m_player->state(), AudioPlayerState::Playing);
    EXPECT_TRUE(console.lines().filter(QStringLiteral("whole-only.wav")).isEmpty()) << console.lines().join(u'\n').toStdString();
}

// A position the host never sends cannot be reached: the restored position is kept, and one
// line says why.
TEST_P(RangeIgnoringHostsTest, RestoredPositionPastWhatTheHostSendsIsKept)
{
    const QString address = episodeAddress(false, 20, GetParam());
    storeCurrentEpisode(episode(QStringLiteral("Cut short"), address), 50.0f);
    const auto screen = makeScreen();
    ViewController& vc = *screen->controller;
    ConsoleCapture console;
    QSignalSpy failures(m_player, &QueuedAudioPlayer::failed);
    vc.playTap();
    ASSERT_TRUE(failures.wait(2 * waitMs)); // libmpv asks a host that claims ranges again, for 11 s
    for (int tick = 0; tick < 3; ++tick) {
        vc.restoredPlaybackTick();
    }
    EXPECT_FLOAT_EQ(float(savedPosition()), 50.0f);
    EXPECT_EQ(console.lines().filter(address),
              QStringList{QStringLiteral("Failed to play %1: the stream ended before 50.0 of 120.0 seconds").arg(address)});
}

INSTANTIATE_TEST_SUITE_P(Hosts, RangeIgnoringHostsTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "ClaimingRanges" : "Silent"); });
