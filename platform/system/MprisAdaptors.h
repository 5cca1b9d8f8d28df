/*
 * Exposes Mpris on D-Bus through two adaptors attached to it as children. The root interface
 * answers fixed identity values. The player interface reads each property from Mpris when asked
 * and forwards the desktop's commands to it. Mpris's seeked signal is relayed as the bus's Seeked
 * signal, and the features the program lacks answer fixed values or have methods that do nothing.
 */
#pragma once
// The two D-Bus interfaces of the MPRIS object; both forward to Mpris.
#include "platform/system/Mpris.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>

class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(Mpris* parent) : QDBusAbstractAdaptor(parent) {}
    // Quit and Raise are declared unavailable, which matches the empty Quit and Raise slots below.
    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Velloraph"); }
    QString desktopEntry() const { return QStringLiteral("velloraph"); }
    // The lists are empty because the player takes no URIs or types from the desktop, and OpenUri
    // below ignores what it gets.
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise() {}
    void Quit() {}
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(Mpris* parent) : QDBusAbstractAdaptor(parent), m_mpris(parent)
    {
        // Relays Mpris::seeked to this adaptor's own signal, which is the one the bus emits as
        // Seeked.
        connect(parent, &Mpris::seeked, this, &MprisPlayerAdaptor::Seeked);
    }
    QString playbackStatus() const { return m_mpris->playbackStatus(); }
    double rate() const { return m_mpris->rate(); }
    QVariantMap metadata() const { return m_mpris->metadata(); }
    // Volume is a constant 1.0 with no setter, so the desktop cannot change it.
    double volume() const { return 1.0; }
    qlonglong position() const { return m_mpris->position(); }
    // The published rate range is 0.5 to 4.0, and the rate itself is Mpris's last nonzero rate.
    double minimumRate() const { return 0.5; }
    double maximumRate() const { return 4.0; }
    bool canGoNext() const { return m_mpris->canGoNext(); }
    bool canGoPrevious() const { return m_mpris->canGoPrevious(); }
    bool canPlay() const { return m_mpris->canPlay(); }
    bool canPause() const { return m_mpris->canPause(); }
    // Seeking is declared unavailable, which matches the Seek and SetPosition slots; both ignore
    // their arguments.
    bool canSeek() const { return false; }
    bool canControl() const { return true; }

public slots:
    void Next() { m_mpris->next(); }
    void Previous() { m_mpris->previous(); }
    void Pause() { m_mpris->pause(); }
    void PlayPause() { m_mpris->playPause(); }
    // Stop is answered as a pause, so it dispatches the Pause command.
    void Stop() { m_mpris->pause(); }
    void Play() { m_mpris->play(); }
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString&) {}

signals:
    void Seeked(qlonglong Position);

private:
    Mpris* m_mpris;
};
