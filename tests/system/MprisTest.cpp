// MPRIS on a private dbus-daemon: commands reach the handlers, properties carry MPRIS's types
// and are announced only when they change.
#include "platform/foundation/AppPaths.h"
#include "platform/system/Mpris.h"
#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Keeps every D-Bus signal the client connection hands over, in arrival order, so tests can read
// signatures and arguments afterwards.
class SignalRecorder : public QObject {
    Q_OBJECT
public:
    QList<QDBusMessage> messages;
public slots:
    void record(const QDBusMessage& message) { messages.append(message); }
};

// Runs Mpris on one connection to a private bus and talks to it from a second connection, so every
// call and signal really crosses the bus. The client subscribes to PropertiesChanged in SetUp,
// before any test changes state, so no announcement is missed.
class MprisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_bus.address().isEmpty());
        m_server = std::make_unique<QDBusConnection>(m_bus.connect(QStringLiteral("mpris-server")));
        m_client = std::make_unique<QDBusConnection>(m_bus.connect(QStringLiteral("mpris-client")));
        ASSERT_TRUE(m_server->isConnected());
        ASSERT_TRUE(m_client->isConnected());
        m_mpris = std::make_unique<Mpris>(m_info, m_commands, *m_server);
        // Unless the adaptor is published, the client's calls would have nothing to reach.
        ASSERT_TRUE(m_mpris->isPublished());
        ASSERT_TRUE(m_client->connect(Mpris::serviceName, Mpris::objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                      QStringLiteral("PropertiesChanged"), &m_recorder, SLOT(record(QDBusMessage))));
    }
    void TearDown() override
    {
        // Mpris was built on *m_server, so it goes first, before the connection it uses.
        m_mpris.reset();
        m_server.reset();
        m_client.reset();
    }

    // Waits up to 5 s while processing events, so the Mpris object on this same thread can handle
    // the call. It returns whatever reply came, including an error.
    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(Mpris::serviceName, Mpris::objectPath, interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = m_client->asyncCall(message);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 5000));
        return pending.reply();
    }
    QVariant property(const QString& name)
    {
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {Mpris::playerInterface, name});
        // Properties.Get answers with one variant. An error reply has no arguments, so value(0)
        // yields an empty QVariant instead of crashing.
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    // Lets every signal sent so far arrive. The server sends them ahead of its answer to a call,
    // and the bus thread hands each to the recorder as a posted event before it marks the call
    // finished; those events are delivered here, not at some later wait.
    void roundTrip()
    {
        // Any Get would do, and its value is dropped; only the ordering behind earlier signals
        // matters.
        property(QStringLiteral("CanControl"));
        QCoreApplication::sendPostedEvents();
    }

    PrivateBus m_bus;
    std::unique_ptr<QDBusConnection> m_server;
    std::unique_ptr<QDBusConnection> m_client;
    // Declared before m_mpris, so both centres outlive it, even if TearDown never ran.
    NowPlayingInfoCenter m_info;
    RemoteCommandCenter m_commands;
    std::unique_ptr<Mpris> m_mpris;
    SignalRecorder m_recorder;
};

// Builds a playing or paused audio episode. Rate 0 reads as paused and any other rate as playing.
// The duration of 1800.5 s becomes an mpris:length of 1800500000 µs.
NowPlayingInfo episodeInfo(double rate, double elapsed)
{
    NowPlayingInfo info;
    info.title = QStringLiteral("Episode 12");
    info.artist = QStringLiteral("The Host");
    info.playbackRate = rate;
    info.elapsedPlaybackTime = elapsed;
    info.playbackDuration = 1800.5;
    info.mediaType = NowPlayingInfoCenter::mediaTypeAudio;
    return info;
}

TEST_F(MprisTest, DesktopCommandsReachTheRemoteCommandHandlers)
{
    QStringList handled;
    // Each handler logs its name and returns the given status. Pause returns CommandFailed, yet
    // later commands still reach their handlers.
    const auto handler = [&](const QString& name, RemoteCommandStatus status) {
        return [&handled, name, status] {
            handled.append(name);
            return status;
        };
    };
    // The four commands are enabled before their handlers are set. A disabled command is not
    // passed on, as the final Next shows.
    for (const RemoteCommandKind kind : {RemoteCommandKind::Play, RemoteCommandKind::Pause, RemoteCommandKind::SkipForward, RemoteCommandKind::SkipBackward}) {
        m_commands.setEnabled(kind, true);
    }
    m_commands.setHandler(RemoteCommandKind::Play, handler(QStringLiteral("play"), RemoteCommandStatus::Success));
    m_commands.setHandler(RemoteCommandKind::Pause, handler(QStringLiteral("pause"), RemoteCommandStatus::CommandFailed));
    m_commands.setHandler(RemoteCommandKind::SkipForward, handler(QStringLiteral("forward"), RemoteCommandStatus::Success));
    m_commands.setHandler(RemoteCommandKind::SkipBackward, handler(QStringLiteral("backward"), RemoteCommandStatus::Success));

    call(Mpris::playerInterface, QStringLiteral("Next"));
    EXPECT_EQ(handled, QStringList{QStringLiteral("forward")});
    call(Mpris::playerInterface, QStringLiteral("Previous"));
    call(Mpris::playerInterface, QStringLiteral("PlayPause")); // rate 0: play
    // PlayPause chooses by the current rate: the rate was 0 before this and is 1.5 after it, so
    // the two PlayPause calls give play, then pause.
    m_info.setNowPlayingInfo(episodeInfo(1.5, 10));
    call(Mpris::playerInterface, QStringLiteral("PlayPause")); // playing: pause
    call(Mpris::playerInterface, QStringLiteral("Play"));
    call(Mpris::playerInterface, QStringLiteral("Pause"));
    EXPECT_EQ(handled, (QStringList{QStringLiteral("forward"), QStringLiteral("backward"), QStringLiteral("play"),
                                    QStringLiteral("pause"), QStringLiteral("play"), QStringLiteral("pause")}));

    // Disabling SkipForward clears CanGoNext and makes Next do nothing: the handled count stays at
    // the six entries above.
    m_commands.setEnabled(RemoteCommandKind::SkipForward, false);
    EXPECT_FALSE(property(QStringLiteral("CanGoNext")).toBool());
    call(Mpris::playerInterface, QStringLiteral("Next"));
    EXPECT_EQ(handled.size(), 6);
}

TEST_F(MprisTest, PropertiesChangedCarriesMetadataWithMprisTypesOnlyWhenSomethingChanged)
{
    m_info.setNowPlayingInfo(episodeInfo(1.5, 10));
    // The announcement comes asynchronously over the bus, so it is awaited rather than read at
    // once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_recorder.messages.isEmpty(); }, 5000));
    const QDBusMessage changed = m_recorder.messages.last();
    // This is the standard PropertiesChanged shape: the interface name, a map of changed values,
    // and a list of invalidated names.
    EXPECT_EQ(changed.signature(), QStringLiteral("sa{sv}as"));
    EXPECT_EQ(changed.arguments().value(0).toString(), Mpris::playerInterface);
    const QVariantMap properties = qdbus_cast<QVariantMap>(changed.arguments().value(1));
    EXPECT_EQ(properties.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    EXPECT_EQ(properties.value(QStringLiteral("Rate")).toDouble(), 1.5);

    // A nested map arrives as an unconverted QDBusArgument, so its signature is checked before
    // qdbus_cast turns it into a map.
    const auto metadataArgument = properties.value(QStringLiteral("Metadata")).value<QDBusArgument>();
    EXPECT_EQ(metadataArgument.currentSignature(), QStringLiteral("a{sv}"));
    const QVariantMap metadata = qdbus_cast<QVariantMap>(metadataArgument);
    // MPRIS types: the track id is an object path, and the length is a 64-bit count of
    // microseconds (1800.5 s × 1e6 = 1800500000).
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:trackid")).typeId(), qMetaTypeId<QDBusObjectPath>());
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:length")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 1800500000LL);
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Episode 12"));
    // The artist goes out as a list of strings, even when there is only one.
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:artist")).toStringList(), QStringList{QStringLiteral("The Host")});

    // The tick rewrites the information every second; only the elapsed time moves.
    const qsizetype before = m_recorder.messages.size();
    // Elapsed goes 11, 12, 13 at a steady rate of 1.5. Position is not announced through
    // PropertiesChanged, so the signal count must stay at before.
    for (int second = 11; second < 14; ++second) {
        m_info.setNowPlayingInfo(episodeInfo(1.5, second));
    }
    roundTrip();
    EXPECT_EQ(m_recorder.messages.size(), before);
    // Position is in microseconds. Dividing by 1e6 gives about 13 s, and the 0.5 s margin allows
    // for the playing clock moving on before the read.
    EXPECT_NEAR(property(QStringLiteral("Position")).toLongLong() / 1e6, 13.0, 0.5);

    m_info.setNowPlayingInfo(episodeInfo(0, 13)); // paused: the status changes, the rate stays
    // Exactly one new signal, carrying only PlaybackStatus. Rate keeps its last value of 1.5 when
    // paused, so it is neither sent nor changed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_recorder.messages.size() == before + 1; }, 5000));
    const QVariantMap paused = qdbus_cast<QVariantMap>(m_recorder.messages.last().arguments().value(1));
    EXPECT_EQ(paused.keys(), QStringList{QStringLiteral("PlaybackStatus")});
    EXPECT_EQ(paused.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
    EXPECT_EQ(property(QStringLiteral("Rate")).toDouble(), 1.5);
}

// Told to play, the player may first have to wait for its audio (reading a stream up to the
// position): the status says Playing, as the window's button does, but the position stands
// until the audio comes, and a desktop that ran it on meanwhile is told where it is then.
TEST_F(MprisTest, PositionStandsWhileThePlayerWaitsForAudio)
{
    // Seeked is a separate signal on the player interface. It goes into the same recorder, beside
    // the PropertiesChanged messages.
    ASSERT_TRUE(m_client->connect(Mpris::serviceName, Mpris::objectPath, Mpris::playerInterface, QStringLiteral("Seeked"),
                                  &m_recorder, SLOT(record(QDBusMessage))));
    m_info.setNowPlayingInfo(episodeInfo(0, 50)); // restored, paused
    NowPlayingInfo waiting = episodeInfo(1, 50);
    waiting.waitingForAudio = true;
    m_info.setNowPlayingInfo(waiting);
    roundTrip();
    m_recorder.messages.clear(); // the restored position came as a seek
    EXPECT_EQ(property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    // 50 s is 50000000 µs, unchanged because no audio has been heard yet.
    EXPECT_EQ(property(QStringLiteral("Position")).toLongLong(), 50000000LL);
    QTest::qWait(1200); // as long as a desktop would have run it on by more than a second
    EXPECT_EQ(property(QStringLiteral("Position")).toLongLong(), 50000000LL);
    // Picks the positions out of Seeked messages only, skipping the PropertiesChanged messages the
    // recorder also holds.
    const auto seeks = [&] {
        QList<qlonglong> positions;
        for (const QDBusMessage& message : std::as_const(m_recorder.messages)) {
            if (message.member() == QStringLiteral("Seeked")) {
                positions.append(message.arguments().value(0).toLongLong());
            }
        }
        return positions;
    };
    EXPECT_TRUE(seeks().isEmpty());

    m_info.setNowPlayingInfo(episodeInfo(1, 50.25)); // the audio is heard
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seeks().isEmpty(); }, 5000));
    // Exactly one seek, at the position where the audio began: 50.25 s, or 50250000 µs.
    EXPECT_EQ(seeks(), QList<qlonglong>{50250000LL});
    // From here the clock runs again, so Position soon passes the seek position.
    EXPECT_TRUE(QTest::qWaitFor([&] { return property(QStringLiteral("Position")).toLongLong() > 50250000LL; }, 5000));
}

TEST_F(MprisTest, ArtworkIsWrittenOnceAsACachedPng)
{
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    NowPlayingInfo info = episodeInfo(0, 0);
    info.artwork = image;
    m_info.setNowPlayingInfo(info);
    // Read straight from the object, without a bus call: the file already exists once
    // setNowPlayingInfo returns.
    const QString artUrl = m_mpris->metadata().value(QStringLiteral("mpris:artUrl")).toString();
    const QString path = QUrl(artUrl).toLocalFile();
    ASSERT_TRUE(path.startsWith(AppPaths::cacheDir())) << artUrl.toStdString();
    EXPECT_EQ(QImage(path).size(), QSize(32, 32));

    // A separate image with the same pixels must map to the same file and URL.
    info.artwork = image.copy(); // the same picture in another image
    info.elapsedPlaybackTime = 1;
    m_info.setNowPlayingInfo(info);
    EXPECT_EQ(m_mpris->metadata().value(QStringLiteral("mpris:artUrl")).toString(), artUrl);
    // Only one file sits in the cache folder, so the second update wrote nothing new.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files).size(), 1);

    // Dropping the artwork removes artUrl from the metadata altogether.
    info.artwork.reset();
    m_info.setNowPlayingInfo(info);
    EXPECT_FALSE(m_mpris->metadata().contains(QStringLiteral("mpris:artUrl")));
}

// A bus address that cannot connect: Mpris publishes nothing, but it still follows the info
// centre, so playbackStatus reads Playing at rate 1.0.
TEST(MprisWithoutBus, PublishesNothingAndFailsNothing)
{
    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus"));
    NowPlayingInfoCenter info;
    RemoteCommandCenter commands;
    Mpris mpris(info, commands, none);
    EXPECT_FALSE(mpris.isPublished());
    info.setNowPlayingInfo(episodeInfo(1.0, 5));
    EXPECT_EQ(mpris.playbackStatus(), QStringLiteral("Playing"));
}

} // namespace

#include "MprisTest.moc"
