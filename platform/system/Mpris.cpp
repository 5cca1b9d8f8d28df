/*
 * Publishes the now-playing state as an MPRIS player on D-Bus and turns the desktop's calls into
 * remote commands. Each change of the info or the commands runs update, which rebuilds the
 * exported properties, compares them with m_sent and signals only the ones that differ. The
 * position is extrapolated from the last elapsed time, a clock restarted then and the rate, and a
 * reported time that strays from this estimate is announced as a seek. Artwork is written as a PNG
 * in the cache folder and exported by its file address.
 */
#include "platform/system/Mpris.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/FileStorage.h"
#include "platform/system/MprisAdaptors.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QUrl>
#include <cmath>

namespace {

constexpr double seekedThreshold = 1.0; // seconds off the expected position that count as a seek

qlonglong microseconds(double seconds)
{
    // A NaN or infinite time becomes 0; for example 2.5 s gives 2500000 µs.
    return std::isfinite(seconds) ? qlonglong(std::llround(seconds * 1e6)) : 0;
}

// A property value QVariant can compare: the metadata's object path becomes its text.
QVariant comparable(const QVariant& value)
{
    // Only the Metadata map needs converting; all other properties are compared as they are.
    if (value.typeId() != QMetaType::QVariantMap) {
        return value;
    }
    QVariantMap map = value.toMap();
    const QString trackId = QStringLiteral("mpris:trackid");
    map[trackId] = map.value(trackId).value<QDBusObjectPath>().path();
    return map;
}

} // namespace

Mpris::Mpris(NowPlayingInfoCenter& info, RemoteCommandCenter& commands, const QDBusConnection& connection, QObject* parent)
    : QObject(parent), m_info(info), m_commands(commands), m_connection(connection)
{
    m_elapsedClock.start();
    // The adaptors must exist before registerObject exports them with ExportAdaptors.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    connect(&m_info, &NowPlayingInfoCenter::changed, this, &Mpris::update);
    connect(&m_commands, &RemoteCommandCenter::commandsChanged, this, &Mpris::update);
    // update runs before publishing, so m_sent already holds the first state when the object goes
    // on the bus.
    update();
    if (!m_connection.isConnected() || !m_connection.registerObject(objectPath, this, QDBusConnection::ExportAdaptors)) {
        return;
    }
    // A second running copy publishes under its own instance name, as MPRIS allows.
    m_published = m_connection.registerService(serviceName)
        || m_connection.registerService(serviceName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid()));
    if (!m_published) {
        // Without a service name the object is unexported again, and m_published stays false, so
        // update sends nothing and the destructor leaves the bus alone.
        m_connection.unregisterObject(objectPath);
    }
}

Mpris::~Mpris()
{
    if (m_published) {
        m_connection.unregisterObject(objectPath);
        m_connection.unregisterService(serviceName);
    }
}

QString Mpris::playbackStatus() const
{
    const NowPlayingInfo& info = m_info.nowPlayingInfo();
    // Any positive rate is Playing; otherwise a duration or a non-empty title makes it Paused, and
    // neither makes it Stopped.
    if (info.playbackRate.value_or(0) > 0) {
        return QStringLiteral("Playing");
    }
    const bool hasTrack = info.playbackDuration.value_or(0) > 0 || !info.title.value_or(QString()).isEmpty();
    return hasTrack ? QStringLiteral("Paused") : QStringLiteral("Stopped");
}

QVariantMap Mpris::metadata() const
{
    const NowPlayingInfo& info = m_info.nowPlayingInfo();
    QVariantMap map;
    // The track id is numbered by m_trackNumber, which update raises whenever the title or the
    // artist changes.
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/velloraph/track/%1").arg(m_trackNumber))));
    map.insert(QStringLiteral("mpris:length"), microseconds(info.playbackDuration.value_or(0)));
    if (info.title) {
        map.insert(QStringLiteral("xesam:title"), *info.title);
    }
    if (info.artist && !info.artist->isEmpty()) {
        map.insert(QStringLiteral("xesam:artist"), QStringList{*info.artist});
    }
    if (!m_artworkUrl.isEmpty()) {
        map.insert(QStringLiteral("mpris:artUrl"), m_artworkUrl);
    }
    return map;
}

qlonglong Mpris::position() const
{
    // For example, last elapsed 10 s, 3000 ms since then and rate 1.5 give 14.5 s, capped at a
    // known duration and never below 0.
    double seconds = m_elapsed + double(m_elapsedClock.elapsed()) / 1000.0 * m_elapsedRate;
    if (m_duration > 0) {
        seconds = std::min(seconds, m_duration);
    }
    return microseconds(std::max(0.0, seconds));
}

void Mpris::playPause()
{
    // Toggles according to the rate the info reports, not the status last sent.
    m_commands.dispatch(m_info.nowPlayingInfo().playbackRate.value_or(0) > 0 ? RemoteCommandKind::Pause : RemoteCommandKind::Play);
}

void Mpris::update()
{
    const NowPlayingInfo& info = m_info.nowPlayingInfo();
    const QString trackKey = info.title.value_or(QString()) + u'\n' + info.artist.value_or(QString());
    if (trackKey != m_trackKey) {
        m_trackKey = trackKey;
        ++m_trackNumber;
    }
    // Artwork is resolved before metadata() reads m_artworkUrl below.
    m_artworkUrl = artworkUrl(info.artwork);

    // The position runs on from the last elapsed time at the rate; a jump is a seek. While the
    // player waits for audio it stands though the status says Playing: a desktop that ran it on
    // meanwhile is told where it is at the next change (when the audio comes).
    const double expected = double(position()) / 1e6;
    const bool stood = m_elapsedRate == 0 && m_sent.value(QStringLiteral("PlaybackStatus")) == QStringLiteral("Playing");
    const double elapsed = info.elapsedPlaybackTime.value_or(0);
    m_elapsed = std::isfinite(elapsed) ? elapsed : 0;
    m_elapsedClock.restart();
    // While waiting for audio the rate is 0, so the position stands; negative rates are clamped to
    // 0.
    m_elapsedRate = info.waitingForAudio.value_or(false) ? 0.0 : std::max(0.0, info.playbackRate.value_or(0));
    m_duration = info.playbackDuration.value_or(0);
    // Rate keeps the last positive rate, so pausing never reports a rate of 0.
    if (info.playbackRate.value_or(0) > 0) {
        m_lastRate = *info.playbackRate;
    }

    const QVariantMap current{
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Rate"), m_lastRate},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("CanGoNext"), canGoNext()},
        {QStringLiteral("CanGoPrevious"), canGoPrevious()},
        {QStringLiteral("CanPlay"), canPlay()},
        {QStringLiteral("CanPause"), canPause()},
    };
    QVariantMap changed;
    for (auto it = current.begin(); it != current.end(); ++it) {
        // A key is sent when it was never sent or its comparable value differs.
        if (!m_sent.contains(it.key()) || comparable(m_sent.value(it.key())) != comparable(it.value())) {
            changed.insert(it.key(), it.value());
        }
    }
    // For example, an expected 14.5 s against a reported 30 s is 15.5 s off, more than the 1 s
    // threshold, so a seek; 14.9 s would not be.
    const bool jumped = stood || std::abs(m_elapsed - expected) > seekedThreshold;
    m_sent = current;
    if (!m_published) {
        return;
    }
    if (!changed.isEmpty()) {
        QDBusMessage signal = QDBusMessage::createSignal(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // The body is the interface, the changed values and an empty list of invalidated
        // properties.
        signal << playerInterface << changed << QStringList();
        m_connection.send(signal);
    }
    if (jumped) {
        emit seeked(microseconds(m_elapsed));
    }
}

QString Mpris::artworkUrl(const std::optional<QImage>& artwork)
{
    if (!artwork || artwork->isNull()) {
        // Clearing the key makes the next image hashed anew.
        m_artworkKey = 0;
        return {};
    }
    // The same QImage as last time reuses the address without hashing.
    if (artwork->cacheKey() == m_artworkKey && !m_artworkUrl.isEmpty()) {
        return m_artworkUrl;
    }
    // One PNG per distinct image, named after its pixels, written once.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(artwork->constBits()), artwork->sizeInBytes()));
    // Hashing the size too gives equal bytes with other dimensions a different file.
    hash.addData(QByteArray::number(artwork->width()) + 'x' + QByteArray::number(artwork->height()));
    const QString path = AppPaths::cacheDir() + QStringLiteral("/artwork/") + QString::fromLatin1(hash.result().toHex()) + QStringLiteral(".png");
    if (!QFileInfo::exists(path)) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // On failure no address is exported and the key stays unchanged, so the next update tries
        // again.
        if (!artwork->save(&buffer, "PNG") || !FileStorage::writeFileAtomically(path, png)) {
            return {};
        }
    }
    m_artworkKey = artwork->cacheKey();
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}
