// The queued player against real libmpv (null audio output) on generated audio, from files and
// from the local HTTP server.
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AudioSession.h"
#include "platform/media/QueuedAudioPlayer.h"
#include "support/AudioFixtures.h"
#include "support/ConsoleCapture.h"
#include "support/FileOpenWatch.h"
#include "support/HttpTestServer.h"
#include "support/QueueRules.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr double programmeLength = 8.0; // tone 3 s, silence 2 s, tone 3 s
constexpr int waitMs = 15000;

class QueuedAudioPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_wavPath = m_dir.filePath(QStringLiteral("tone.wav"));
        ASSERT_TRUE(AudioFixtures::writeWav(m_wavPath, AudioFixtures::toneSilenceTone()));
        QueuedAudioPlayer::Options options;
        options.audioOutput = QStringLiteral("null");
        options.nowPlayingInfoCenter = &m_nowPlaying;
        options.remoteCommandCenter = &m_commands;
        m_player = std::make_unique<QueuedAudioPlayer>(options);
    }

    AudioItemPtr wavItem(double initialTime = 0) const { return AudioFixtures::fileItem(m_wavPath, initialTime); }

    // The fixture's WAV file as a local host answers it.
    HttpTestServer::Response wavResponse() const
    {
        QFile file(m_wavPath);
        HttpTestServer::Response response;
        response.body = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        response.contentType = "audio/wav";
        return response;
    }

    // The seconds since `clock` started: a position reached by playing on is judged against the
    // time that has passed, however long a busy machine took to look.
    static double seconds(const QElapsedTimer& clock) { return double(clock.elapsed()) / 1000.0; }

    bool waitForState(AudioPlayerState state) { return QTest::qWaitFor([&] { return m_player->state() == state; }, waitMs); }
    bool waitForTime(double seconds)
    {
        return QTest::qWaitFor([&] { return m_player->wrapper().currentTime() >= seconds; }, waitMs);
    }

    QTemporaryDir m_dir;
    QString m_wavPath;
    NowPlayingInfoCenter m_nowPlaying;
    RemoteCommandCenter m_commands;
    std::unique_ptr<QueuedAudioPlayer> m_player;
};

TEST_F(QueuedAudioPlayerTest, FollowsTheQueueRules)
{
    QueueRules::check(*m_player, [this] { return wavItem(); }, m_wavPath);
}

TEST_F(QueuedAudioPlayerTest, RateFollowsThePlayerRulesAndStopEmptiesEverything)
{
    SystemMediaPlayer& system = m_player->wrapper();
    system.setRate(1.5); // no item: stays 0
    EXPECT_EQ(system.rate(), 0.0);
    EXPECT_TRUE(std::isnan(system.currentTime()));
    EXPECT_EQ(m_player->state(), AudioPlayerState::Idle);

    ASSERT_TRUE(m_player->load(wavItem(), false));
    ASSERT_TRUE(waitForState(AudioPlayerState::Ready));
    // libmpv may report the length just after the file is open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_player->duration() > 0; }, waitMs));
    EXPECT_EQ(system.rate(), 0.0);
    EXPECT_NEAR(m_player->duration(), programmeLength, 0.05);
    EXPECT_NEAR(m_player->bufferedPosition(), programmeLength, 0.05);

    system.play(); // the last rate above 0 was 1.5
    EXPECT_EQ(system.rate(), 1.5);
    ASSERT_TRUE(waitForState(AudioPlayerState::Playing));
    system.pause();
    EXPECT_EQ(system.rate(), 0.0);
    EXPECT_EQ(m_player->state(), AudioPlayerState::Paused);
    system.setRate(2.0);
    EXPECT_EQ(system.rate(), 2.0);
    EXPECT_EQ(m_player->state(), AudioPlayerState::Playing);

    m_player->stop();
    EXPECT_EQ(m_player->itemCount(), 0);
    EXPECT_EQ(m_player->currentIndex(), 0);
    EXPECT_EQ(m_player->currentItem(), nullptr);
    EXPECT_EQ(m_player->state(), AudioPlayerState::Idle);
    EXPECT_EQ(system.rate(), 0.0);
    EXPECT_EQ(m_player->duration(), 0.0);
}

TEST_F(QueuedAudioPlayerTest, StartsAtTheInitialTimeOfAFileWithPercentTwentyInItsName)
{
    const QString path = m_dir.filePath(QStringLiteral("My%20Show%2012.wav"));
    ASSERT_TRUE(QFile::copy(m_wavPath, path));
    ASSERT_TRUE(m_player->load(AudioFixtures::fileItem(path, 5.0), true));
    EXPECT_DOUBLE_EQ(m_player->wrapper().currentTime(), 5.0);
    QList<double> positions;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        positions.append(m_player->wrapper().currentTime());
        return positions.last() >= 5.5;
    }, waitMs));
    EXPECT_EQ(m_player->state(), AudioPlayerState::Playing);
    for (double t : positions) {
        EXPECT_GE(t, 4.99) << "played from an earlier position before the start";
    }
}

TEST_F(QueuedAudioPlayerTest, RateOneAndAHalfAdvancesOneAndAHalfSecondsPerSecond)
{
    ASSERT_TRUE(m_player->load(wavItem(), true));
    m_player->wrapper().setRate(1.5);
    ASSERT_TRUE(waitForTime(0.3));
    const double start = m_player->wrapper().currentTime();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.elapsed() >= 2000; }, 5000));
    const double advance = m_player->wrapper().currentTime() - start;
    const double perSecond = advance / (double(clock.elapsed()) / 1000.0);
    EXPECT_GT(perSecond, 1.2);
    EXPECT_LT(perSecond, 1.8);
}

TEST_F(QueuedAudioPlayerTest, AlternatingRatesEveryHundredMillisecondsKeepsThePosition)
{
    ASSERT_TRUE(m_player->load(wavItem(), true));
    ASSERT_TRUE(waitForTime(0.2));
    const double start = m_player->wrapper().currentTime();
    QList<double> positions;
    int changes = 0;
    QTimer alternate;
    QObject::connect(&alternate, &QTimer::timeout, [&] {
        const double rate = changes++ % 2 ? 4.0 : 1.5;
        m_player->wrapper().setRate(rate);
        EXPECT_EQ(m_player->wrapper().rate(), rate);
    });
    alternate.start(100);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        positions.append(m_player->wrapper().currentTime());
        return changes >= 20;
    }, 10000));
    alternate.stop();
    // On at the last rate until libmpv's position is read again after the changes.
    QElapsedTimer settling;
    settling.start();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        positions.append(m_player->wrapper().currentTime());
        return settling.elapsed() > 1500 || positions.last() > 7.0;
    }, 10000));

    double previous = start;
    for (double t : positions) {
        EXPECT_GE(t, previous - 0.05) << "the position went back";
        previous = t;
    }
    // Two seconds at rates 1.5 and 4 alternately: well above 1.5 s per second on average.
    EXPECT_GT(positions.last() - start, 3.0);
    EXPECT_EQ(m_player->state(), AudioPlayerState::Playing);
}

TEST_F(QueuedAudioPlayerTest, EndOfTheLastItemRestsPausedAtTheDuration)
{
    ASSERT_TRUE(m_player->load(wavItem(programmeLength - 0.4), true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_player->state() == AudioPlayerState::Paused; }, waitMs));
    EXPECT_EQ(m_player->wrapper().rate(), 0.0);
    EXPECT_DOUBLE_EQ(m_player->wrapper().currentTime(), m_player->duration());
    EXPECT_NEAR(m_player->duration(), programmeLength, 0.05);
    EXPECT_EQ(m_player->itemCount(), 1);

    m_player->wrapper().play(); // at the end: stays there
    EXPECT_EQ(m_player->wrapper().rate(), 0.0);
    m_player->seek(1.0); // back into the item: playing works again
    EXPECT_DOUBLE_EQ(m_player->wrapper().currentTime(), 1.0);
    m_player->wrapper().play();
    EXPECT_GT(m_player->wrapper().rate(), 0.0);
    ASSERT_TRUE(waitForTime(1.2));
}

TEST_F(QueuedAudioPlayerTest, AdvancesToAnAddedItemAndPlaysIt)
{
    ASSERT_TRUE(m_player->add(wavItem(programmeLength - 1.0)));
    EXPECT_EQ(m_player->wrapper().rate(), 1.0); // added to an empty queue: started
    const AudioItemPtr next = wavItem();
    QElapsedTimer sinceAdded;
    sinceAdded.start();
    ASSERT_TRUE(m_player->add(next));
    EXPECT_EQ(m_player->currentIndex(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_player->currentIndex() == 1; }, waitMs));
    EXPECT_EQ(m_player->currentItem(), next);
    ASSERT_TRUE(waitForTime(0.3));
    // From its start: it has played for less than the time since it was added, of which the
    // first item's last second went first.
    EXPECT_LT(m_player->wrapper().currentTime(), seconds(sinceAdded));
    EXPECT_GT(m_player->wrapper().rate(), 0.0);
}

TEST_F(QueuedAudioPlayerTest, SeeksAreClampedAndTheLatestTargetWins)
{
    ASSERT_TRUE(m_player->load(wavItem(), false));
    m_player->seek(3.0); // while loading: applied once the file is open
    ASSERT_TRUE(waitForState(AudioPlayerState::Ready));
    m_player->seek(-4.0);
    EXPECT_EQ(m_player->wrapper().currentTime(), 0.0);
    for (double target = 0.5; target < 6.0; target += 0.5) {
        m_player->seek(target);
    }
    EXPECT_DOUBLE_EQ(m_player->wrapper().currentTime(), 5.5);
    QElapsedTimer playing;
    playing.start();
    m_player->wrapper().play();
    ASSERT_TRUE(waitForTime(5.7));
    EXPECT_LT(m_player->wrapper().currentTime(), 5.5 + seconds(playing) + 1.0); // played on from 5.5
    m_player->seek(1000.0);
    EXPECT_DOUBLE_EQ(m_player->wrapper().currentTime(), m_player->duration());
    ASSERT_TRUE(waitForState(AudioPlayerState::Paused));
    EXPECT_EQ(m_player->wrapper().rate(), 0.0);
}

// The meter measures only while it is read: metering on, it is attached by a read, reads
// above -45 dB in the tone and below in the silence, and goes away when reads stop or
// metering is switched off.
TEST_F(QueuedAudioPlayerTest, MeterReadsAboveMinus45InToneAndBelowInSilenceWhileRead)
{
    EXPECT_TRUE(std::isnan(m_player->averagePower()));
    EXPECT_FALSE(m_player->measuringLevel()); // metering off
    m_player->setMeteringEnabled(true);
    EXPECT_TRUE(m_player->meteringEnabled());
    ASSERT_TRUE(m_player->load(wavItem(1.0), true));
    m_player->wrapper().setRate(1.5);
    ASSERT_TRUE(waitForTime(1.2));
    EXPECT_FALSE(m_player->measuringLevel()); // not read yet

    QList<QPair<double, float>> readings;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        readings.append({m_player->wrapper().currentTime(), m_player->averagePower()});
        return readings.last().first >= 4.6;
    }, waitMs));
    EXPECT_TRUE(m_player->measuringLevel());
    EXPECT_TRUE(std::isnan(readings.first().second)) << "a level before the meter measured";
    // The meter measures the audio before the output's buffer, ahead of what is heard by up to
    // half a second at this rate: silence from 3 s to 5 s reads as silence from 2.5 s to 4.5 s.
    int tone = 0;
    int silence = 0;
    for (const auto& [t, power] : readings) {
        if (t > 1.5 && t < 2.2 && !std::isnan(power)) {
            EXPECT_GT(power, -45.0f) << "at " << t;
            ++tone;
        } else if (t > 3.2 && t < 4.2) {
            EXPECT_LT(power, -45.0f) << "at " << t;
            ++silence;
        }
    }
    EXPECT_GT(tone, 3);
    EXPECT_GT(silence, 3);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_player->measuringLevel(); }, waitMs)); // unread for a while
    EXPECT_TRUE(std::isnan(m_player->averagePower()));
    EXPECT_TRUE(m_player->measuringLevel());
    m_player->setMeteringEnabled(false);
    EXPECT_FALSE(m_player->measuringLevel());
    EXPECT_TRUE(std::isnan(m_player->averagePower()));
    EXPECT_FALSE(m_player->measuringLevel());
}

// Served as WAV or MP3, with or without range support.
class QueuedAudioPlayerStreamTest : public QueuedAudioPlayerTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(QueuedAudioPlayerStreamTest, PlaysAndSeeksAStream)
{
    const auto [mp3, ranges] = GetParam();
    QString path = m_wavPath;
    if (mp3) {
        path = m_dir.filePath(QStringLiteral("tone.mp3"));
        ASSERT_TRUE(AudioFixtures::encode(path, "mp3", AudioFixtures::toneSilenceTone()));
    }
    HttpTestServer server;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    HttpTestServer::Response response;
    response.body = file.readAll();
    response.contentType = mp3 ? "audio/mpeg" : "audio/wav";
    response.acceptRanges = ranges;
    server.route(QStringLiteral("/episode"), response);

    ASSERT_TRUE(m_player->load(AudioFixtures::item(server.url(QStringLiteral("/episode")).toString(), SourceType::Stream, 2.0), true));
    ASSERT_TRUE(waitForTime(2.3));
    EXPECT_EQ(m_player->state(), AudioPlayerState::Playing);
    // The length and the buffered range come with libmpv's answers, which the position
    // running on by the clock may pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_player->duration() > 0 && m_player->bufferedPosition() > 0; }, waitMs));
    EXPECT_NEAR(m_player->duration(), programmeLength, 0.15);
    EXPECT_GT(m_player->bufferedPosition(), 2.0);
    QElapsedTimer sinceSeek;
    sinceSeek.start();
    m_player->seek(6.0);
    ASSERT_TRUE(waitForTime(6.2));
    EXPECT_LT(m_player->wrapper().currentTime(), 6.0 + seconds(sinceSeek) + 1.0); // played on from 6
}

INSTANTIATE_TEST_SUITE_P(Served, QueuedAudioPlayerStreamTest, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Mp3" : "Wav") + (std::get<1>(info.param) ? "WithRanges" : "WithoutRanges");
                         });

TEST_F(QueuedAudioPlayerTest, RemoteCommandsAndNowPlayingGoThroughTheCentres)
{
    m_player->setRemoteCommands({RemoteCommand::play(), RemoteCommand::pause(), RemoteCommand::skipForward(15), RemoteCommand::skipBackward(30)});
    EXPECT_TRUE(m_commands.isEnabled(RemoteCommandKind::Play));
    EXPECT_EQ(m_commands.preferredIntervals(RemoteCommandKind::SkipForward), QList<double>{15});
    EXPECT_EQ(m_commands.preferredIntervals(RemoteCommandKind::SkipBackward), QList<double>{30});
    EXPECT_EQ(m_commands.dispatch(RemoteCommandKind::SkipForward), RemoteCommandStatus::CommandFailed); // empty slot
    int skips = 0;
    m_player->remoteCommandController.handleSkipForwardCommand = [&] {
        ++skips;
        return RemoteCommandStatus::Success;
    };
    EXPECT_EQ(m_commands.dispatch(RemoteCommandKind::SkipForward), RemoteCommandStatus::Success);
    EXPECT_EQ(skips, 1);
    m_player->setRemoteCommands({RemoteCommand::play()});
    EXPECT_FALSE(m_commands.isEnabled(RemoteCommandKind::SkipForward));

    NowPlayingInfo info;
    info.title = QStringLiteral("Kept");
    m_nowPlaying.setNowPlayingInfo(info);
    ASSERT_TRUE(m_player->load(wavItem(), false));
    ASSERT_TRUE(waitForState(AudioPlayerState::Ready));
    m_player->seek(4.0); // automatic updates off: untouched
    EXPECT_FALSE(m_nowPlaying.nowPlayingInfo().elapsedPlaybackTime.has_value());
    m_player->setAutomaticallyUpdateNowPlayingInfo(true);
    m_player->seek(2.5);
    EXPECT_EQ(m_nowPlaying.nowPlayingInfo().elapsedPlaybackTime, 2.5);
    m_player->wrapper().setRate(1.25);
    EXPECT_EQ(m_nowPlaying.nowPlayingInfo().playbackRate, 1.25);
    EXPECT_EQ(m_nowPlaying.nowPlayingInfo().title, QStringLiteral("Kept"));
}

TEST_F(QueuedAudioPlayerTest, ListsAndSwitchesOutputDevices)
{
    EXPECT_TRUE(AudioSession::shared().setCategory(AudioSession::Category::Playback, AudioSession::Mode::SpokenAudio));
    EXPECT_TRUE(AudioSession::shared().setActive(true));
    QSignalSpy listed(m_player.get(), &QueuedAudioPlayer::routeChanged);
    m_player->startRouteDetection();
    ASSERT_TRUE(listed.wait(waitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_player->audioDevices().isEmpty() && !m_player->audioDevice().isEmpty(); }, waitMs));
    const QList<AudioOutputDevice> devices = m_player->audioDevices();
    const auto other = std::find_if(devices.begin(), devices.end(), [&](const AudioOutputDevice& d) { return d.name != m_player->audioDevice(); });
    ASSERT_NE(other, devices.end());

    int notifications = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(AudioSession::routeChangeNotification, &context, [&](const Notification&) { ++notifications; });
    QSignalSpy changed(m_player.get(), &QueuedAudioPlayer::routeChanged);
    m_player->setAudioDevice(other->name);
    ASSERT_TRUE(changed.wait(waitMs));
    EXPECT_EQ(m_player->audioDevice(), other->name);
    EXPECT_EQ(notifications, 1);
}

TEST_F(QueuedAudioPlayerTest, BrokenStreamsEndIdleWithOneConsoleLine)
{
    HttpTestServer server;
    HttpTestServer::Response garbage;
    garbage.body = QByteArray(4096, 'x');
    garbage.contentType = "audio/mpeg";
    server.route(QStringLiteral("/garbage.mp3"), garbage);
    HttpTestServer::Response cut = wavResponse(); // the host goes away after two seconds of audio
    ASSERT_FALSE(cut.body.isEmpty());
    cut.truncateAfter = cut.body.size() / 4;
    cut.acceptRanges = false;
    server.route(QStringLiteral("/cut.wav"), cut);
    const QUrl addresses[] = {
        server.url(QStringLiteral("/cut.wav")),
        server.url(QStringLiteral("/missing.mp3")), // 404
        server.url(QStringLiteral("/garbage.mp3")), // not audio
        HttpTestServer::refusedUrl(QStringLiteral("/gone.mp3")),
    };
    for (const QUrl& address : addresses) {
        SCOPED_TRACE(address.toString().toStdString());
        ConsoleCapture console;
        QSignalSpy failed(m_player.get(), &QueuedAudioPlayer::failed);
        ASSERT_TRUE(m_player->load(AudioFixtures::item(address.toString()), true));
        m_player->wrapper().setRate(2.0);
        ASSERT_TRUE(failed.wait(waitMs));
        EXPECT_EQ(m_player->state(), AudioPlayerState::Idle);
        EXPECT_EQ(m_player->wrapper().rate(), 0.0);
        QTest::qWait(200); // a second failure line would follow at once
        EXPECT_EQ(console.lines().size(), 1) << console.lines().join(u'\n').toStdString();
        EXPECT_EQ(failed.size(), 1);
    }
}

} // namespace


namespace {

TEST_F(QueuedAudioPlayerTest, AFailureOfAReplacedItemDoesNotReachItsSuccessor)
{
    // libmpv fails the first item while the test holds this thread, so the player handles that
    // failure only after the second item has replaced it: the order a user's quick second pick
    // can make. The 404 waits at a gate until the first item is being opened, and keeps its
    // connection open, so that the end of the connection is libmpv's own, after its failure.
    HttpTestServer server;
    HttpTestServer::Response heldMissing;
    heldMissing.status = 404;
    heldMissing.keepAlive = true;
    heldMissing.gate = std::make_shared<HttpTestServer::Gate>();
    server.route(QStringLiteral("/missing.mp3"), heldMissing);
    ConsoleCapture console;
    QSignalSpy failed(m_player.get(), &QueuedAudioPlayer::failed);
    ASSERT_TRUE(m_player->load(AudioFixtures::item(server.url(QStringLiteral("/missing.mp3")).toString()), true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, waitMs)); // the first is being opened

    heldMissing.gate->open();
    const QDeadlineTimer deadline(waitMs);
    while (server.closedConnections() == 0 && !deadline.hasExpired()) {
        QThread::msleep(1);
    }
    ASSERT_EQ(server.closedConnections(), 1);
    // libmpv reports the failure a moment after it ends the connection. Waiting that moment
    // (with no event handled) only makes it likelier that the replaced item failed in libmpv
    // rather than being stopped by the replacement; a sound player passes either way.
    QThread::msleep(20);
    ASSERT_TRUE(m_player->load(wavItem(1.0), true));
    ASSERT_TRUE(waitForTime(1.4));
    EXPECT_EQ(m_player->state(), AudioPlayerState::Playing);
    EXPECT_EQ(m_player->itemCount(), 1);
    EXPECT_EQ(failed.size(), 0);
    EXPECT_TRUE(console.lines().isEmpty());
}

} // namespace

namespace {

TEST_F(QueuedAudioPlayerTest, ASlowHostMakesThePlayerBufferAndResume)
{
    HttpTestServer server;
    // Half a minute of audio, 16 KiB every 200 ms: less than the audio needs at rate 4 once what
    // was read before playback started has been played.
    HttpTestServer::Response slow;
    slow.body = AudioFixtures::wav({{30.0, true}});
    slow.chunkDelayMs = 200;
    server.route(QStringLiteral("/slow.wav"), slow);
    QList<AudioPlayerState> states;
    QObject::connect(m_player.get(), &QueuedAudioPlayer::stateChanged, [&](AudioPlayerState s) { states.append(s); });

    ASSERT_TRUE(m_player->load(AudioFixtures::item(server.url(QStringLiteral("/slow.wav")).toString()), true));
    m_player->wrapper().setRate(4.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return states.contains(AudioPlayerState::Buffering); }, waitMs));
    EXPECT_GT(m_player->wrapper().rate(), 0.0); // still meant to play
    ASSERT_TRUE(QTest::qWaitFor([&] { return states.last() == AudioPlayerState::Playing; }, waitMs));
    EXPECT_EQ(states.first(), AudioPlayerState::Loading);
}

} // namespace

namespace {

// A host without byte ranges sends the stream from its start. Whatever libmpv manages, the
// position the player reports must be the one being heard: the episode is tone for its first
// 20 s and silence after 25 s, so the meter tells which part plays.
TEST_F(QueuedAudioPlayerTest, ARestoredStreamWithoutRangesReportsThePositionItPlays)
{
    HttpTestServer server;
    HttpTestServer::Response response;
    response.body = AudioFixtures::wav({{20.0, true}, {5.0, false}, {35.0, false}}, 8000);
    response.contentType = "audio/wav";
    response.acceptRanges = false;
    server.route(QStringLiteral("/long.wav"), response);

    m_player->setMeteringEnabled(true);
    ASSERT_TRUE(m_player->load(AudioFixtures::item(server.url(QStringLiteral("/long.wav")).toString(), SourceType::Stream, 40.0), true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_player->state() == AudioPlayerState::Playing; }, waitMs));
    // A second and more of playing, with a level measured over it. Playing is told once the
    // file is open, when the position may still be the one asked for: it steps back when libmpv
    // tells where it starts, so the second counts from the lowest position reported.
    double startedAt = m_player->wrapper().currentTime();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        startedAt = std::min(startedAt, m_player->wrapper().currentTime());
        return m_player->wrapper().currentTime() >= startedAt + 1.2 && std::isfinite(m_player->averagePower());
    }, waitMs));
    const double position = m_player->wrapper().currentTime();
    const double power = m_player->averagePower();
    ASSERT_TRUE(std::isfinite(power));
    if (position > 25.0) {
        EXPECT_LT(power, -45.0) << "reported " << position << " s while the tone plays";
    } else {
        EXPECT_LT(position, 20.0);
        EXPECT_GT(power, -45.0);
    }
}

} // namespace

namespace {

// The host sends two seconds of audio and then nothing, keeping the connection open: the
// player waits through the network timeout (20 s), then gives up with one console line.
TEST_F(QueuedAudioPlayerTest, AStreamThatStallsEndsAfterTheNetworkTimeoutWithOneConsoleLine)
{
    HttpTestServer server;
    HttpTestServer::Response stalling = wavResponse();
    ASSERT_FALSE(stalling.body.isEmpty());
    stalling.stallAfter = stalling.body.size() / 4;
    stalling.acceptRanges = false;
    server.route(QStringLiteral("/stalls.wav"), stalling);
    ConsoleCapture console;
    QSignalSpy failed(m_player.get(), &QueuedAudioPlayer::failed);
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(m_player->load(AudioFixtures::item(server.url(QStringLiteral("/stalls.wav")).toString()), true));
    ASSERT_TRUE(failed.wait(40000));
    EXPECT_LT(elapsed.elapsed(), 35000);
    EXPECT_EQ(m_player->state(), AudioPlayerState::Idle);
    ASSERT_EQ(console.lines().size(), 1);
    EXPECT_TRUE(console.lines()[0].startsWith(
        QStringLiteral("Failed to play %1: the stream ended at ").arg(server.url(QStringLiteral("/stalls.wav")).toString())))
        << console.lines()[0].toStdString();
}

} // namespace

namespace {

// libmpv plays a streamed playlist's entries in its place and refuses those that name local
// files, without opening them. A playlist whose entries are all refused, or that has none, is a
// failed load; the first entry that opens is played as the item.
TEST_F(QueuedAudioPlayerTest, AStreamedPlaylistPlaysItsFirstEntryThatOpensOrFailsWithOneLine)
{
    HttpTestServer server;
    const HttpTestServer::Response audio = wavResponse();
    ASSERT_FALSE(audio.body.isEmpty());
    server.route(QStringLiteral("/tone.wav"), audio);
    const QByteArray served = server.url(QStringLiteral("/tone.wav")).toEncoded();
    const QByteArray path = QFile::encodeName(m_wavPath);
    const QByteArray local = QUrl::fromLocalFile(m_wavPath).toEncoded();
    const struct {
        const char* name;
        QByteArray contentType;
        QByteArray text;
        bool plays;
    } playlists[] = {
        {"m3u of local files", "audio/x-mpegurl", "#EXTM3U\n#EXTINF:8,Local\n" + path + "\n" + local + "\n", false},
        {"pls of a local file", "audio/x-scpls", "[playlist]\nFile1=" + path + "\nNumberOfEntries=1\n", false},
        {"hls of local files", "application/vnd.apple.mpegurl",
         "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:8\n#EXTINF:8.0,\n" + local + "\n#EXTINF:8.0,\n" + path + "\n#EXT-X-ENDLIST\n", false},
        {"empty m3u", "audio/x-mpegurl", "#EXTM3U\n", false},
        {"m3u of a local file, then a served one", "audio/x-mpegurl", "#EXTM3U\n" + path + "\n" + served + "\n", true},
        {"hls of a served file", "application/vnd.apple.mpegurl",
         "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:8\n#EXTINF:8.0,\n" + served + "\n#EXT-X-ENDLIST\n", true},
    };
    for (const auto& playlist : playlists) {
        SCOPED_TRACE(playlist.name);
        HttpTestServer::Response response;
        response.body = playlist.text;
        response.contentType = playlist.contentType;
        server.route(QStringLiteral("/list"), response);
        const QString address = server.url(QStringLiteral("/list")).toString();
        FileOpenWatch watch(m_wavPath);
        ASSERT_TRUE(watch.isWatching());
        ConsoleCapture console;
        QSignalSpy failed(m_player.get(), &QueuedAudioPlayer::failed);
        ASSERT_TRUE(m_player->load(AudioFixtures::item(address), true));
        if (playlist.plays) {
            ASSERT_TRUE(waitForTime(0.5));
            EXPECT_EQ(m_player->state(), AudioPlayerState::Playing);
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_player->duration() > 0; }, waitMs)); // libmpv's answer
            EXPECT_NEAR(m_player->duration(), programmeLength, 0.05);
            EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join(u'\n').toStdString();
        } else {
            ASSERT_TRUE(failed.wait(waitMs));
            EXPECT_EQ(m_player->state(), AudioPlayerState::Idle);
            EXPECT_EQ(m_player->wrapper().rate(), 0.0);
            QTest::qWait(200); // a second failure line would follow at once
            EXPECT_EQ(console.lines(), QStringList{QStringLiteral("Failed to play %1: nothing in the playlist can be played").arg(address)});
        }
        EXPECT_EQ(failed.size(), playlist.plays ? 0 : 1);
        EXPECT_FALSE(watch.opened());
    }
}

} // namespace

namespace {

// Loaded over an item that plays, an item starts a little before 0 by libmpv's reckoning (down
// to -0.2 s, the audio still on its way out): the player's position is 0 there.
TEST_F(QueuedAudioPlayerTest, AnItemLoadedOverOneThatPlaysStartsAtZero)
{
    const QString mp3 = m_dir.filePath(QStringLiteral("tone.mp3"));
    ASSERT_TRUE(AudioFixtures::encode(mp3, "mp3", AudioFixtures::toneSilenceTone()));
    HttpTestServer server;
    const HttpTestServer::Response response = wavResponse();
    ASSERT_FALSE(response.body.isEmpty());
    server.route(QStringLiteral("/episode.wav"), response);
    const struct {
        const char* name;
        AudioItemPtr item;
    } cases[] = {
        {"an MP3 file", AudioFixtures::fileItem(mp3)},
        {"a WAV stream", AudioFixtures::item(server.url(QStringLiteral("/episode.wav")).toString())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_player->load(wavItem(), true));
        ASSERT_TRUE(waitForTime(0.5));
        QSignalSpy positions(m_player.get(), &QueuedAudioPlayer::timeChanged);
        ASSERT_TRUE(m_player->load(c.item, false));
        ASSERT_TRUE(positions.wait(waitMs)); // libmpv's position where it opened the item
        EXPECT_EQ(positions.last().first().toDouble(), 0.0);
        EXPECT_EQ(m_player->wrapper().currentTime(), 0.0);
    }
}

} // namespace
