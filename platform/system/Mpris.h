#pragma once
// The desktop's media controls: MPRIS 2 on the session bus as "org.mpris.MediaPlayer2.velloraph".
// It publishes the now-playing information (title, artist, artwork, rate, position, duration)
// and turns the desktop's Play, Pause, PlayPause, Next and Previous into the program's remote
// commands. Property changes are announced only when a published value changed. Without a
// session bus nothing is published and nothing fails.
#include "platform/system/NowPlayingInfoCenter.h"
#include "platform/system/RemoteCommandCenter.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QVariantMap>

class Mpris : public QObject {
    Q_OBJECT
public:
    static inline const QString serviceName = QStringLiteral("org.mpris.MediaPlayer2.velloraph");
    static inline const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
    static inline const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

    Mpris(NowPlayingInfoCenter& info, RemoteCommandCenter& commands,
          const QDBusConnection& connection = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~Mpris() override;
    Mpris(const Mpris&) = delete;
    Mpris& operator=(const Mpris&) = delete;

    bool isPublished() const { return m_published; }

    // --- what the adaptors publish ---
    QString playbackStatus() const;
    double rate() const { return m_lastRate; }
    QVariantMap metadata() const;
    qlonglong position() const; // microseconds
    bool canGoNext() const { return m_commands.isEnabled(RemoteCommandKind::SkipForward); }
    bool canGoPrevious() const { return m_commands.isEnabled(RemoteCommandKind::SkipBackward); }
    bool canPlay() const { return m_commands.isEnabled(RemoteCommandKind::Play); }
    bool canPause() const { return m_commands.isEnabled(RemoteCommandKind::Pause); }

    // --- what the adaptors receive ---
    void play() { m_commands.dispatch(RemoteCommandKind::Play); }
    void pause() { m_commands.dispatch(RemoteCommandKind::Pause); }
    void playPause();
    void next() { m_commands.dispatch(RemoteCommandKind::SkipForward); }
    void previous() { m_commands.dispatch(RemoteCommandKind::SkipBackward); }

signals:
    void seeked(qlonglong position);

private:
    void update();
    QString artworkUrl(const std::optional<QImage>& artwork);

    NowPlayingInfoCenter& m_info;
    RemoteCommandCenter& m_commands;
    QDBusConnection m_connection;
    bool m_published = false;

    double m_lastRate = 1.0;     // MPRIS rates are never 0: a pause keeps the last one
    double m_elapsed = 0;        // seconds, at m_elapsedClock's start
    double m_elapsedRate = 0;    // the rate the position runs on at: 0 while paused or waiting for audio
    double m_duration = 0;
    QElapsedTimer m_elapsedClock;
    QString m_trackKey;          // title and artist of the track the id belongs to
    int m_trackNumber = 0;
    qint64 m_artworkKey = 0;
    QString m_artworkUrl;
    QVariantMap m_sent;          // the player properties as last announced
};
