#pragma once
// The audio player of the program: a queue of items played one after the other by libmpv.
//
// The queue: `load` makes an item the current one, `add` appends (and starts the item when the
// queue was empty), `insert` puts items before an existing position, `stop` empties it all.
// The underlying player (`wrapper()`) plays, pauses and changes the rate with the usual media
// player rules: the rate reads 0 whenever nothing is being played, and setting a rate above 0
// plays the loaded item at that rate.
//
// Everything runs on the GUI thread and never waits for libmpv: commands, property writes and
// reads are asynchronous, and libmpv's events are drained from the event loop after its wake-up
// call. The position is not followed event by event (libmpv would send one per audio chunk,
// each waking the GUI thread): it runs on with a clock while playing and is read back from
// libmpv when it is asked for, at most a few times a second.
// libmpv itself may come later (see MediaLibraries): until the player has its engine, its
// commands wait in order and it reports what it knows (a load stays "loading").
#include "platform/media/AudioPlayer.h"
#include "platform/system/NowPlayingInfoCenter.h"
#include "platform/system/RemoteCommandCenter.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <optional>

struct mpv_handle;
struct mpv_event;
struct mpv_event_end_file;
struct MpvFunctions;
class QueuedAudioPlayer;

// The player underneath the queue.
class SystemMediaPlayer final : public MediaPlayer {
public:
    void play() override;
    void pause() override;
    double rate() const override;
    void setRate(double rate) override;
    double currentTime() const override;

private:
    friend class QueuedAudioPlayer;
    explicit SystemMediaPlayer(QueuedAudioPlayer& owner) : m_owner(owner) {}
    QueuedAudioPlayer& m_owner;
};

class QueuedAudioPlayer : public AudioPlayer {
    Q_OBJECT
public:
    struct Options {
        // libmpv's audio output list; empty: $VELLORAPH_AO, else "pulse,pipewire,alsa,null"
        // (the first that works). Tests use "null".
        QString audioOutput;
        NowPlayingInfoCenter* nowPlayingInfoCenter = nullptr; // null: the default centre
        RemoteCommandCenter* remoteCommandCenter = nullptr;   // null: the shared centre
    };

    explicit QueuedAudioPlayer(QObject* parent = nullptr);
    explicit QueuedAudioPlayer(const Options& options, QObject* parent = nullptr);
    ~QueuedAudioPlayer() override;
    QueuedAudioPlayer(const QueuedAudioPlayer&) = delete;
    QueuedAudioPlayer& operator=(const QueuedAudioPlayer&) = delete;

    // --- queue ---
    // Pauses, unloads the current item and empties the queue (count 0, index 0, idle).
    void stop() override;
    // Makes the item the current one (replacing the current entry, or as the first of an empty
    // queue) and loads it, starting at its initial time. Refused, with the queue unchanged, when
    // its address forms no playable address.
    bool load(const AudioItemPtr& item, bool playWhenReady, QString* error = nullptr) override;
    // Appends the item; when the queue was empty it is loaded (and played when asked).
    bool add(const AudioItemPtr& item, bool playWhenReady = true, QString* error = nullptr) override;
    // Inserts the items before position `index`, accepted from 0 to itemCount() - 1.
    bool insert(const QList<AudioItemPtr>& items, int index, QString* error = nullptr) override;
    // Takes a queued item out; refused for the current item and outside the queue.
    bool remove(int index, QString* error = nullptr) override;
    // Moves to the position, clamped to [0, duration]. Seeks are coalesced: one in flight, the
    // latest target next. In a stream whose host ignores byte ranges libmpv reads forward to
    // the position; one before what it kept is read again from the host.
    void seek(double seconds) override;

    int itemCount() const override { return int(m_items.size()); }
    int currentIndex() const override { return m_index; }
    AudioItemPtr currentItem() const override;
    AudioItemPtr item(int index) const override { return m_items.value(index); }
    double duration() const override { return m_duration; }       // 0 until known
    double bufferedPosition() const override;                       // end of the loaded range, 0 when none
    AudioPlayerState state() const override;
    bool waitsForAudio() const override { return m_wrapper.rate() > 0 && !audioRuns(); }

    SystemMediaPlayer& wrapper() override { return m_wrapper; }
    const SystemMediaPlayer& wrapper() const override { return m_wrapper; }

    // --- remote commands and now playing ---
    void setRemoteCommands(const QList<RemoteCommand>& commands) override;
    QList<RemoteCommand> remoteCommands() const override { return m_remoteCommands; }
    // When on, the player writes the elapsed time, the rate and whether it waits for audio into
    // the now-playing information itself when it seeks, its rate changes, or its audio starts
    // or stops coming (the texts and artwork stay the program's).
    bool automaticallyUpdateNowPlayingInfo() const override { return m_autoNowPlaying; }
    void setAutomaticallyUpdateNowPlayingInfo(bool on) override { m_autoNowPlaying = on; }

    // --- level meter ---
    // While metering is on, the meter measures only while its level is read: a read attaches it
    // to the audio (measuring costs the engine's thread about a third of playing), and a few
    // seconds without a read, or switching metering off, take it away again.
    bool meteringEnabled() const override { return m_meteringEnabled; }
    void setMeteringEnabled(bool enabled) override;
    // Average power of channel 0 in decibels (0 is full scale, -160 the floor); NaN until the
    // meter has measured since it was attached.
    float averagePower() override;
    bool measuringLevel() const { return m_meterAttached; }

    // --- output devices ---
    // Starts following libmpv's output devices: the list arrives (and every later change of
    // it or of the chosen device) with routeChanged. Asking the sound servers for their
    // devices has a cost, so it happens only for a screen that shows them.
    void startRouteDetection() override;
    QList<AudioOutputDevice> audioDevices() const override { return m_devices; }
    QString audioDevice() const override { return m_device; }
    void setAudioDevice(const QString& name) override;

private:
    friend class SystemMediaPlayer;
    enum class Reply : quint64 { Load = 1, Seek, Meter, Position, RestartPosition, CacheTime, Other };

    void startEngine();
    void adoptEngine(mpv_handle* handle);
    void engineUnavailable();
    // Runs the call on libmpv's handle now, or once the handle is made (nothing when libmpv
    // could not be started).
    void onEngine(std::function<void()> call);
    void requestEngine();
    void drainEvents();
    void handleEvent(const mpv_event& event);
    void handlePropertyChange(const mpv_event& event);
    void handleCommandReply(const mpv_event& event);
    void handleEndFile(const mpv_event_end_file& end);
    void handleMeterReading(const mpv_event& event);
    void handlePositionReading(const mpv_event& event);
    void handleCacheReading(const mpv_event& event);
    void handlePlaybackRestart();
    void loadCurrent(bool playWhenReady);
    void open(const QByteArray& address, double start);
    void reopenAt(double seconds);
    void unload();
    void fail(const QString& message);
    void reachedEnd();
    void startSeek(double target);
    void attachMeter();
    void detachMeter();
    void meterTick();
    void requestMeterReading();
    void readEngineWhenDue();
    void requestReadings(Reply positionKind);
    double position() const;
    void setPosition(double seconds);
    bool audioRuns() const;
    void followClock();
    void updateState();
    void updateNowPlayingTimes();
    void setPaused(bool paused);
    void setFlag(const char* name, bool value);
    void command(Reply kind, const QList<QByteArray>& args);
    bool isLoaded() const { return m_loaded && !m_failed; }
    quint64 userdata(Reply kind, quint64 count) const { return (quint64(kind) << 48) | count; }
    quint64 userdata(Reply kind) const { return userdata(kind, m_generation); }

    const MpvFunctions* m_lib = nullptr;
    mpv_handle* m_mpv = nullptr;
    bool m_engineRequested = false;
    bool m_engineStarting = false; // a worker thread makes the handle
    QFutureWatcher<mpv_handle*> m_engineStart;
    bool m_engineUnavailable = false;
    QList<std::function<void()>> m_waitingCalls; // calls made before the handle was there
    std::atomic_bool m_wakeupPending{false};
    SystemMediaPlayer m_wrapper{*this};
    NowPlayingInfoCenter* m_nowPlaying;
    RemoteCommandCenter* m_commandCenter;
    QByteArray m_audioOutput; // libmpv's "ao" option

    QList<AudioItemPtr> m_items;
    int m_index = 0;
    quint64 m_generation = 0; // counts loads; replies of older loads are ignored
    qint64 m_entryId = -1;    // libmpv's playlist entry of the current load
    qint64 m_lastEntryId = -1; // when the current load is a playlist: the entry of its last item
    bool m_currentFileStarted = false; // libmpv started that entry

    bool m_loaded = false;     // the current item was handed to libmpv
    bool m_fileLoaded = false; // libmpv opened it
    bool m_failed = false;
    bool m_ended = false;      // the last item played to its end
    bool m_paused = true;
    bool m_everPlayed = false;
    bool m_pausedForCache = false;
    bool m_seeking = false;
    double m_duration = 0;
    double m_cacheTime = 0;
    double m_speed = 1.0; // the last rate above 0

    // The position: m_position from where m_positionClock started, at m_clockRate, while the
    // clock runs (playing); m_position itself while it stands.
    double m_position = 0;
    QElapsedTimer m_positionClock;
    double m_clockRate = 1.0;
    quint64 m_positionEpoch = 0;    // counts changes of the clock; readings of older ones are dropped
    bool m_awaitingRestart = false; // a load or seek is under way: libmpv's position is not yet the new one
    bool m_readingInFlight = false;
    QElapsedTimer m_lastReading;
    QElapsedTimer m_rateChanged;

    bool m_seekInFlight = false;
    std::optional<double> m_pendingSeek;
    // Where playback was last asked to start, by a load or by a seek.
    double m_landing = 0;
    bool m_landingFromSeek = false;
    bool m_reopening = false; // the stream is being opened again at a position it could not seek to

    QList<RemoteCommand> m_remoteCommands;
    bool m_autoNowPlaying = false;

    bool m_meteringEnabled = false;
    bool m_meterAttached = false;
    bool m_meterReadInFlight = false;
    QElapsedTimer m_meterLastRead;
    float m_averagePower;
    QTimer m_meterTimer;

    bool m_detectingRoutes = false;
    QList<AudioOutputDevice> m_devices;
    QString m_device;

    std::optional<AudioPlayerState> m_reportedState;
    bool m_reportedWaiting = false;
};
