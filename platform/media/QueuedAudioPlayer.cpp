#include "platform/media/QueuedAudioPlayer.h"

#include "platform/foundation/Console.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AudioSession.h"
#include "platform/media/MediaLibraries.h"

#include <QUrl>
#include <QtConcurrent>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

constexpr double meterFloor = -160.0;
constexpr int meterIntervalMs = 100;
constexpr qint64 meterIdleMs = 3000; // without a read for this long the meter is taken away
// The position and a stream's buffered range are read from libmpv at most this often, when
// they are asked for; in between the position runs on with the clock.
constexpr qint64 readingIntervalMs = 500;
// For a moment after a rate change libmpv's position is off by the buffered audio times the
// change of rate (it scales audio that is still played at the old rate); readings wait for it.
constexpr qint64 rateSettleMs = 1000;
// A stream that ends more than this before its duration ended because the transfer broke
// (durations estimated from the bit rate may be a little off).
constexpr double earlyEndTolerance = 3.0;
constexpr double earlyEndFraction = 0.05;
// A stream that ends within this of where playback was to start could not be read there.
constexpr double landingTolerance = 1.0;
constexpr double rateJitter = 2.0; // seconds a rate change can move the clock ahead of what is heard
// astats measures each audio frame on its own (reset=1) and publishes the RMS level as frame
// metadata, which libmpv exposes under af-metadata/meter.
const char* const meterFilter = "@meter:lavfi=[astats=metadata=1:reset=1:measure_perchannel=RMS_level:measure_overall=none]";

// A reply's userdata: its kind in the top 16 bits, below them the count it was asked under.
quint64 replyCount(quint64 userdata)
{
    return userdata & ((quint64(1) << 48) - 1);
}

// A local file is a downloaded copy of outside bytes, and libmpv trusts local files: it would
// follow a playlist, an mpv EDL or a cue sheet in one, and libavformat an HLS or DASH index or
// an ffconcat list, to other local files. With these file options it reads the file itself and
// opens nothing the file names: no references (playlists, EDL, cue sheets, ordered chapters,
// HLS), and no protocol at all for libavformat's nested reads.
constexpr const char* localFileOptions = ",access-references=no,demuxer-lavf-o=[protocol_whitelist=none]";

// Half of the stream buffer is kept for reading back, and the format probe reads up to 256 KiB
// before playback starts. In a stream whose host ignores byte ranges a start position within
// that is then found in the buffer, where the default 128 KiB would have libmpv seek back in
// the stream, which fails. A local file can seek: it keeps the default, whose memory its first
// open finds warm (see MediaLibraries).
constexpr const char* streamOptions = ",stream-buffer-size=1MiB";

QString itemAddressError(const QString& text)
{
    return QStringLiteral("Failed to load URL: ") + text;
}

// The address libmpv gets for an item: a stream's http(s) address, or a file's local path.
std::optional<QByteArray> playableAddress(const AudioItem& item)
{
    const QString text = item.getSourceUrl();
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid()) {
        return std::nullopt;
    }
    if (item.getSourceType() == SourceType::File) {
        // The source is the file's fully encoded address: "%2520" in it is a literal "%20" of
        // the name. libmpv gets the decoded path itself, which it never decodes again.
        if (!url.isLocalFile() || url.toLocalFile().isEmpty()) {
            return std::nullopt;
        }
        return url.toLocalFile().toUtf8();
    }
    const QString scheme = url.scheme().toLower();
    if ((scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url.toString(QUrl::FullyEncoded).toUtf8();
}

QString defaultAudioOutput()
{
    const QString fromEnvironment = qEnvironmentVariable("VELLORAPH_AO");
    return fromEnvironment.isEmpty() ? QStringLiteral("pulse,pipewire,alsa,null") : fromEnvironment;
}

const mpv_node* mapValue(const mpv_node& map, const char* key)
{
    if (map.format != MPV_FORMAT_NODE_MAP) {
        return nullptr;
    }
    for (int i = 0; i < map.u.list->num; ++i) {
        if (std::strcmp(map.u.list->keys[i], key) == 0) {
            return &map.u.list->values[i];
        }
    }
    return nullptr;
}

QString nodeString(const mpv_node* node)
{
    return node && node->format == MPV_FORMAT_STRING ? QString::fromUtf8(node->u.string) : QString();
}

// A handle with the player's options, initialised; null when libmpv refuses. Any thread.
mpv_handle* makeHandle(const MpvFunctions& lib, const QByteArray& audioOutput)
{
    mpv_handle* handle = lib.mpv_create();
    if (!handle) {
        return nullptr;
    }
    lib.mpv_set_option_string(handle, "ao", audioOutput.constData());
    lib.mpv_set_option_string(handle, "vid", "no");
    lib.mpv_set_option_string(handle, "audio-display", "no");
    lib.mpv_set_option_string(handle, "idle", "yes");
    // At the end of a file libmpv pauses on its last frame instead of unloading it, so the
    // position can rest at the duration.
    lib.mpv_set_option_string(handle, "keep-open", "yes");
    lib.mpv_set_option_string(handle, "pause", "yes");
    lib.mpv_set_option_string(handle, "network-timeout", "20");
    // A host that ignores byte ranges sends every episode from its start. libmpv still starts
    // at a position and seeks forward in it by reading up to the position, which it does only
    // when seeking in such a stream is forced.
    lib.mpv_set_option_string(handle, "force-seekable", "yes");
    // A stream is read five minutes ahead, within 16 MiB, and 8 MiB of what was heard is kept
    // for skipping back: libmpv would otherwise hold a whole episode in memory, even paused.
    lib.mpv_set_option_string(handle, "cache-secs", "300");
    lib.mpv_set_option_string(handle, "demuxer-max-bytes", "16MiB");
    lib.mpv_set_option_string(handle, "demuxer-max-back-bytes", "8MiB");
    lib.mpv_set_option_string(handle, "audio-client-name", "Velloraph");
    lib.mpv_set_option_string(handle, "ytdl", "no");
    lib.mpv_set_option_string(handle, "load-scripts", "no");
    lib.mpv_set_option_string(handle, "input-default-bindings", "no");
    // Nothing here shows video or an on-screen display: the built-in scripts for them (each a
    // thread with its own interpreter, 4 MiB together) and the search for cover art, audio and
    // subtitle files next to a file would only cost memory and time.
    for (const char* option : {"osc", "load-stats-overlay", "load-osd-console", "load-auto-profiles", "audio-file-auto",
                               "cover-art-auto", "sub-auto"}) {
        lib.mpv_set_option_string(handle, option, "no");
    }
    if (lib.mpv_initialize(handle) < 0) {
        lib.mpv_destroy(handle);
        return nullptr;
    }
    return handle;
}

} // namespace

// --- the underlying player ---

void SystemMediaPlayer::play()
{
    QueuedAudioPlayer& player = m_owner;
    if (!player.isLoaded() || player.m_ended) {
        return;
    }
    player.m_everPlayed = true;
    player.setPaused(false);
}

void SystemMediaPlayer::pause()
{
    if (m_owner.isLoaded()) {
        m_owner.setPaused(true);
    }
}

double SystemMediaPlayer::rate() const
{
    const QueuedAudioPlayer& player = m_owner;
    return player.isLoaded() && !player.m_paused && !player.m_ended ? player.m_speed : 0.0;
}

void SystemMediaPlayer::setRate(double rate)
{
    if (!std::isfinite(rate) || rate < 0) {
        return;
    }
    if (rate == 0) {
        pause();
        return;
    }
    QueuedAudioPlayer& player = m_owner;
    if (rate != player.m_speed && !player.m_engineUnavailable) {
        player.m_speed = rate;
        player.m_rateChanged.start();
        player.onEngine([&player, rate] {
            double speed = rate;
            player.m_lib->mpv_set_property_async(player.m_mpv, quint64(QueuedAudioPlayer::Reply::Other), "speed",
                                                 MPV_FORMAT_DOUBLE, &speed);
        });
    }
    play();
    player.updateState(); // the clock takes the new rate
    player.updateNowPlayingTimes();
}

double SystemMediaPlayer::currentTime() const
{
    QueuedAudioPlayer& player = m_owner;
    if (!player.m_loaded) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (player.m_ended) {
        return player.m_duration;
    }
    player.readEngineWhenDue();
    return player.position();
}

// --- the queued player ---

QueuedAudioPlayer::QueuedAudioPlayer(QObject* parent) : QueuedAudioPlayer(Options{}, parent) {}

QueuedAudioPlayer::QueuedAudioPlayer(const Options& options, QObject* parent)
    : AudioPlayer(parent)
    , m_nowPlaying(options.nowPlayingInfoCenter ? options.nowPlayingInfoCenter : &NowPlayingInfoCenter::defaultCenter())
    , m_commandCenter(options.remoteCommandCenter ? options.remoteCommandCenter : &RemoteCommandCenter::shared())
    , m_audioOutput((options.audioOutput.isEmpty() ? defaultAudioOutput() : options.audioOutput).toUtf8())
    , m_averagePower(std::numeric_limits<float>::quiet_NaN())
{
    m_meterTimer.setInterval(meterIntervalMs);
    connect(&m_meterTimer, &QTimer::timeout, this, &QueuedAudioPlayer::meterTick);
}

// Making and initialising a handle takes 10 to 30 ms: a worker thread does it, so that the
// window never stalls for it.
void QueuedAudioPlayer::startEngine()
{
    m_lib = MediaLibraries::mpv();
    if (!m_lib) {
        engineUnavailable();
        return;
    }
    m_engineStarting = true;
    connect(&m_engineStart, &QFutureWatcherBase::finished, this, [this] { adoptEngine(m_engineStart.result()); });
    m_engineStart.setFuture(QtConcurrent::run(makeHandle, *m_lib, m_audioOutput));
}

void QueuedAudioPlayer::adoptEngine(mpv_handle* handle)
{
    m_engineStarting = false;
    m_mpv = handle;
    if (!m_mpv) {
        engineUnavailable();
        return;
    }
    m_lib->mpv_observe_property(m_mpv, 0, "duration", MPV_FORMAT_DOUBLE);
    m_lib->mpv_observe_property(m_mpv, 0, "eof-reached", MPV_FORMAT_FLAG);
    m_lib->mpv_observe_property(m_mpv, 0, "paused-for-cache", MPV_FORMAT_FLAG);
    m_lib->mpv_observe_property(m_mpv, 0, "seeking", MPV_FORMAT_FLAG);

    // Called by libmpv on any of its threads: only schedule the drain on the GUI thread.
    m_lib->mpv_set_wakeup_callback(
        m_mpv,
        [](void* context) {
            auto* self = static_cast<QueuedAudioPlayer*>(context);
            if (!self->m_wakeupPending.exchange(true)) {
                QMetaObject::invokeMethod(self, &QueuedAudioPlayer::drainEvents, Qt::QueuedConnection);
            }
        },
        this);
    for (const std::function<void()>& call : std::exchange(m_waitingCalls, {})) {
        call();
    }
}

void QueuedAudioPlayer::engineUnavailable()
{
    m_engineUnavailable = true;
    m_waitingCalls.clear();
    Console::print(QStringLiteral("Audio engine unavailable"));
    if (m_loaded) { // accepted while libmpv was held back at start-up
        const AudioItemPtr item = currentItem();
        fail(itemAddressError(item ? item->getSourceUrl() : QString()));
    }
}

void QueuedAudioPlayer::onEngine(std::function<void()> call)
{
    if (m_mpv) {
        call();
    } else if (!m_engineUnavailable) {
        m_waitingCalls.append(std::move(call));
    }
}

// libmpv and the libraries it needs take tens of MiB: they are loaded when the player first
// has a file to play or output devices to list, not when it is made. Settings made before
// (rate, meter, device) wait for the engine with the rest.
void QueuedAudioPlayer::requestEngine()
{
    if (!m_mpv && !m_engineUnavailable && !std::exchange(m_engineRequested, true)) {
        MediaLibraries::whenMpvReady(this, [this] { startEngine(); });
    }
}

QueuedAudioPlayer::~QueuedAudioPlayer()
{
    if (m_engineStarting) { // made on its worker thread and not taken over yet
        m_engineStart.waitForFinished();
        m_mpv = m_engineStart.result();
    }
    if (m_mpv) {
        m_lib->mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
        m_lib->mpv_terminate_destroy(m_mpv);
    }
}

AudioItemPtr QueuedAudioPlayer::currentItem() const
{
    return m_index < m_items.size() ? m_items[m_index] : nullptr;
}

double QueuedAudioPlayer::bufferedPosition() const
{
    if (!isLoaded() || !m_fileLoaded) {
        return 0;
    }
    const AudioItemPtr item = currentItem();
    if (item && item->getSourceType() == SourceType::File) {
        return m_duration; // a local file is available whole
    }
    return m_cacheTime;
}

AudioPlayerState QueuedAudioPlayer::state() const
{
    if (!isLoaded()) {
        return AudioPlayerState::Idle;
    }
    if (!m_fileLoaded) {
        return AudioPlayerState::Loading;
    }
    if (m_ended) {
        return AudioPlayerState::Paused;
    }
    if (m_paused) {
        return m_everPlayed ? AudioPlayerState::Paused : AudioPlayerState::Ready;
    }
    if (m_pausedForCache || m_seeking) {
        return AudioPlayerState::Buffering;
    }
    return AudioPlayerState::Playing;
}

void QueuedAudioPlayer::stop()
{
    unload();
    const bool hadItems = !m_items.isEmpty();
    m_items.clear();
    m_index = 0;
    if (hadItems) {
        emit currentItemChanged();
    }
    updateState();
}

bool QueuedAudioPlayer::load(const AudioItemPtr& item, bool playWhenReady, QString* error)
{
    if (!item || !playableAddress(*item)) {
        const QString message = itemAddressError(item ? item->getSourceUrl() : QString());
        if (error) {
            *error = message;
        }
        return false;
    }
    if (m_items.isEmpty()) {
        m_items.append(item);
        m_index = 0;
    } else {
        m_items[m_index] = item;
    }
    loadCurrent(playWhenReady);
    emit currentItemChanged();
    return true;
}

bool QueuedAudioPlayer::add(const AudioItemPtr& item, bool playWhenReady, QString* error)
{
    if (!item || !playableAddress(*item)) {
        if (error) {
            *error = itemAddressError(item ? item->getSourceUrl() : QString());
        }
        return false;
    }
    m_items.append(item);
    if (m_items.size() == 1) {
        m_index = 0;
        loadCurrent(playWhenReady);
        emit currentItemChanged();
    }
    return true;
}

bool QueuedAudioPlayer::insert(const QList<AudioItemPtr>& items, int index, QString* error)
{
    if (index < 0 || index >= m_items.size()) {
        if (error) {
            *error = QStringLiteral("Index out of bounds: %1 (item count %2)").arg(index).arg(m_items.size());
        }
        return false;
    }
    for (int i = 0; i < items.size(); ++i) {
        m_items.insert(index + i, items[i]);
    }
    if (index <= m_index) {
        m_index += int(items.size());
    }
    return true;
}

bool QueuedAudioPlayer::remove(int index, QString* error)
{
    if (index < 0 || index >= m_items.size() || index == m_index) {
        if (error) {
            *error = index == m_index && index < m_items.size()
                ? QStringLiteral("The current item cannot be removed")
                : QStringLiteral("Index out of bounds: %1 (item count %2)").arg(index).arg(m_items.size());
        }
        return false;
    }
    m_items.removeAt(index);
    if (index < m_index) {
        --m_index;
    }
    return true;
}

void QueuedAudioPlayer::seek(double seconds)
{
    if (!isLoaded() || std::isnan(seconds)) {
        return;
    }
    double target = std::max(0.0, seconds);
    if (m_duration > 0) {
        target = std::min(target, m_duration);
    }
    m_ended = false;
    setPosition(target);
    m_awaitingRestart = true;
    m_landing = target;
    m_landingFromSeek = true;
    if (!m_fileLoaded || m_seekInFlight) {
        m_pendingSeek = target; // applied when the file is open or the running seek is done
    } else {
        startSeek(target);
    }
    updateNowPlayingTimes();
    emit timeChanged(m_position);
    updateState();
}

void QueuedAudioPlayer::setRemoteCommands(const QList<RemoteCommand>& commands)
{
    m_remoteCommands = commands;
    const auto slot = [this](RemoteCommandKind kind) -> std::function<RemoteCommandStatus()>& {
        switch (kind) {
        case RemoteCommandKind::Play:
            return remoteCommandController.handlePlayCommand;
        case RemoteCommandKind::Pause:
            return remoteCommandController.handlePauseCommand;
        case RemoteCommandKind::SkipForward:
            return remoteCommandController.handleSkipForwardCommand;
        case RemoteCommandKind::SkipBackward:
            break;
        }
        return remoteCommandController.handleSkipBackwardCommand;
    };
    for (const RemoteCommandKind kind : {RemoteCommandKind::Play, RemoteCommandKind::Pause,
                                         RemoteCommandKind::SkipForward, RemoteCommandKind::SkipBackward}) {
        const auto entry = std::find_if(commands.begin(), commands.end(), [kind](const RemoteCommand& c) { return c.kind == kind; });
        m_commandCenter->setPreferredIntervals(kind, entry != commands.end() ? entry->preferredIntervals : QList<double>{});
        m_commandCenter->setEnabled(kind, entry != commands.end());
        m_commandCenter->setHandler(kind, [slot, kind]() {
            const auto& handler = slot(kind);
            return handler ? handler() : RemoteCommandStatus::CommandFailed;
        });
    }
}

void QueuedAudioPlayer::setMeteringEnabled(bool enabled)
{
    if (m_engineUnavailable) {
        return;
    }
    m_meteringEnabled = enabled;
    if (!enabled) {
        detachMeter();
    }
}

float QueuedAudioPlayer::averagePower()
{
    if (m_meteringEnabled && !m_engineUnavailable) {
        m_meterLastRead.start();
        attachMeter();
    }
    return m_averagePower;
}

void QueuedAudioPlayer::attachMeter()
{
    if (std::exchange(m_meterAttached, true)) {
        return;
    }
    onEngine([this] {
        const char* filters = meterFilter;
        m_lib->mpv_set_property_async(m_mpv, quint64(Reply::Other), "af", MPV_FORMAT_STRING, &filters);
    });
    m_meterTimer.start();
}

void QueuedAudioPlayer::detachMeter()
{
    if (!std::exchange(m_meterAttached, false)) {
        return;
    }
    onEngine([this] {
        const char* filters = "";
        m_lib->mpv_set_property_async(m_mpv, quint64(Reply::Other), "af", MPV_FORMAT_STRING, &filters);
    });
    m_meterTimer.stop();
    m_averagePower = std::numeric_limits<float>::quiet_NaN();
}

void QueuedAudioPlayer::meterTick()
{
    if (m_meterLastRead.hasExpired(meterIdleMs)) {
        detachMeter();
    } else {
        requestMeterReading();
    }
}

void QueuedAudioPlayer::startRouteDetection()
{
    if (!m_engineUnavailable && !m_detectingRoutes) {
        m_detectingRoutes = true;
        onEngine([this] {
            m_lib->mpv_observe_property(m_mpv, 0, "audio-device-list", MPV_FORMAT_NODE);
            m_lib->mpv_observe_property(m_mpv, 0, "audio-device", MPV_FORMAT_STRING);
        });
        requestEngine();
    }
}

void QueuedAudioPlayer::setAudioDevice(const QString& name)
{
    onEngine([this, utf8 = name.toUtf8()] {
        const char* value = utf8.constData();
        m_lib->mpv_set_property_async(m_mpv, quint64(Reply::Other), "audio-device", MPV_FORMAT_STRING, &value);
    });
}

// --- loading ---

void QueuedAudioPlayer::loadCurrent(bool playWhenReady)
{
    unload();
    const AudioItemPtr item = currentItem();
    const std::optional<QByteArray> address = item ? playableAddress(*item) : std::nullopt;
    if (m_engineUnavailable || !address) {
        fail(itemAddressError(item ? item->getSourceUrl() : QString()));
        return;
    }
    const double start = std::max(0.0, std::isfinite(item->getInitialTime()) ? item->getInitialTime() : 0.0);
    m_loaded = true;
    m_paused = !playWhenReady;
    m_everPlayed = playWhenReady;
    open(*address, start);
    requestEngine();
    updateState();
}

// Has libmpv open the current item's address from the start position on.
void QueuedAudioPlayer::open(const QByteArray& address, double start)
{
    setPosition(start);
    m_awaitingRestart = true;
    m_landing = start;
    m_landingFromSeek = false;
    setFlag("pause", m_paused);

    // Resuming starts the file at its position (libmpv's "start" file option) rather than
    // seeking once it already plays.
    QByteArray options = "start=" + QByteArray::number(start, 'f', 3);
    options += currentItem()->getSourceType() == SourceType::File ? localFileOptions : streamOptions;
    onEngine([this, address, options, reply = userdata(Reply::Load)] {
        mpv_node values[4];
        char* keys[4] = {const_cast<char*>("name"), const_cast<char*>("url"), const_cast<char*>("flags"), const_cast<char*>("options")};
        const char* texts[4] = {"loadfile", address.constData(), "replace", options.constData()};
        for (int i = 0; i < 4; ++i) {
            values[i].format = MPV_FORMAT_STRING;
            values[i].u.string = const_cast<char*>(texts[i]);
        }
        mpv_node_list list{4, values, keys};
        mpv_node args;
        args.format = MPV_FORMAT_NODE_MAP;
        args.u.list = &list;
        MediaLibraries::releaseProbeBlock();
        m_lib->mpv_command_node_async(m_mpv, reply, &args);
    });
}

// A host that cannot seek sends the stream from its start again, and libmpv reads forward to
// the position. Playing or paused stays as it was.
void QueuedAudioPlayer::reopenAt(double seconds)
{
    ++m_generation; // replies to the stream opened before (its seek among them) no longer count
    m_entryId = m_lastEntryId = -1;
    m_currentFileStarted = false;
    m_fileLoaded = false;
    m_reopening = true;
    m_seekInFlight = false;
    m_cacheTime = 0;
    open(*playableAddress(*currentItem()), seconds);
    updateState();
}

void QueuedAudioPlayer::unload()
{
    const bool wasLoaded = m_loaded;
    ++m_generation;
    m_entryId = m_lastEntryId = -1;
    m_currentFileStarted = false;
    m_loaded = m_fileLoaded = m_failed = m_ended = m_reopening = false;
    m_paused = true;
    m_everPlayed = m_pausedForCache = m_seeking = false;
    m_duration = m_cacheTime = 0;
    setPosition(0);
    m_awaitingRestart = false;
    m_lastReading.invalidate();
    m_seekInFlight = false;
    m_pendingSeek.reset();
    if (wasLoaded && !m_engineUnavailable) {
        setFlag("pause", true);
        onEngine([this] {
            const char* args[] = {"stop", nullptr};
            m_lib->mpv_command_async(m_mpv, quint64(Reply::Other), args);
        });
    }
}

void QueuedAudioPlayer::fail(const QString& message)
{
    const bool wasLoaded = m_loaded;
    m_failed = true;
    m_paused = true;
    if (wasLoaded && !m_engineUnavailable) {
        setFlag("pause", true);
    }
    Console::print(message);
    emit failed(message);
    updateState();
}

void QueuedAudioPlayer::reachedEnd()
{
    // A host that goes away mid-transfer ends the stream early; libmpv sees only an end of
    // file, which must not pass for the end of the episode.
    const AudioItemPtr item = currentItem();
    const double endedAt = position();
    if (item && item->getSourceType() == SourceType::Stream && m_duration > 0
        && endedAt + std::max(earlyEndTolerance, earlyEndFraction * m_duration) < m_duration) {
        // Ending right where playback was asked to start, the stream could not be read up to
        // there. After a seek that is a seek back out of what libmpv kept, which a host that
        // ignores byte ranges cannot serve: the stream is read again from its start. After a
        // load the host's answer ends before the position.
        if (m_landing > 0 && endedAt < m_landing + landingTolerance) {
            if (m_landingFromSeek) {
                reopenAt(m_landing);
                return;
            }
            fail(QStringLiteral("Failed to play %1: the stream ended before %2 of %3 seconds")
                     .arg(item->getSourceUrl(), QString::number(m_landing, 'f', 1), QString::number(m_duration, 'f', 1)));
            return;
        }
        fail(QStringLiteral("Failed to play %1: the stream ended at %2 of %3 seconds")
                 .arg(item->getSourceUrl(), QString::number(endedAt, 'f', 1), QString::number(m_duration, 'f', 1)));
        return;
    }
    if (m_index + 1 < m_items.size()) {
        ++m_index;
        loadCurrent(true);
        emit currentItemChanged();
        return;
    }
    m_ended = true;
    m_paused = true;
    setPosition(m_duration);
    updateNowPlayingTimes();
    emit timeChanged(m_position);
    updateState();
}

void QueuedAudioPlayer::startSeek(double target)
{
    m_seekInFlight = true;
    onEngine([this, position = QByteArray::number(target, 'f', 3), reply = userdata(Reply::Seek)] {
        const char* args[] = {"seek", position.constData(), "absolute+exact", nullptr};
        m_lib->mpv_command_async(m_mpv, reply, args);
    });
}

void QueuedAudioPlayer::requestMeterReading()
{
    if (m_mpv && !m_meterReadInFlight && state() == AudioPlayerState::Playing) {
        m_meterReadInFlight = true;
        m_lib->mpv_get_property_async(m_mpv, userdata(Reply::Meter), "af-metadata/meter", MPV_FORMAT_NODE);
    }
}

// --- the position ---

double QueuedAudioPlayer::position() const
{
    double seconds = m_position;
    if (m_positionClock.isValid()) {
        seconds += double(m_positionClock.nsecsElapsed()) / 1e9 * m_clockRate;
    }
    return m_duration > 0 ? std::min(seconds, m_duration) : seconds;
}

// The clock starts again from here at the next updateState() that finds the player playing.
void QueuedAudioPlayer::setPosition(double seconds)
{
    m_positionClock.invalidate();
    m_position = seconds;
    ++m_positionEpoch;
}

// The audio is heard: libmpv plays, and has started again since the last load or seek. The
// state alone does not tell: it reads Playing from the moment a load or seek is asked for until
// libmpv's "seeking" flag comes, and Ready while a paused stream is read up to its position,
// which goes on after Play.
bool QueuedAudioPlayer::audioRuns() const
{
    return state() == AudioPlayerState::Playing && !m_awaitingRestart;
}

// Called after anything that may start or stop playback or change its rate: the position
// moved on until now at the rate it ran at, and from now on runs at the rate there is.
void QueuedAudioPlayer::followClock()
{
    const bool runs = audioRuns();
    if (runs == m_positionClock.isValid() && m_clockRate == m_speed) {
        return;
    }
    m_position = position();
    m_clockRate = m_speed;
    if (runs) {
        m_positionClock.start();
    } else {
        m_positionClock.invalidate();
    }
    ++m_positionEpoch;
}

// A read of the position asks libmpv for it (and for a stream's buffered range) when the last
// reading is old enough and libmpv's answer would mean something.
void QueuedAudioPlayer::readEngineWhenDue()
{
    const bool due = !m_lastReading.isValid() || m_lastReading.hasExpired(readingIntervalMs);
    const bool rateSettled = !m_rateChanged.isValid() || m_rateChanged.hasExpired(rateSettleMs);
    if (m_mpv && isLoaded() && m_fileLoaded && !m_awaitingRestart && !m_ended && !m_readingInFlight && due
        && rateSettled) {
        requestReadings(Reply::Position);
    }
}

void QueuedAudioPlayer::requestReadings(Reply positionKind)
{
    m_readingInFlight = true;
    m_lastReading.start();
    m_lib->mpv_get_property_async(m_mpv, userdata(positionKind, m_positionEpoch), "time-pos", MPV_FORMAT_DOUBLE);
    const AudioItemPtr item = currentItem();
    if (item && item->getSourceType() == SourceType::Stream) {
        m_lib->mpv_get_property_async(m_mpv, userdata(Reply::CacheTime), "demuxer-cache-time", MPV_FORMAT_DOUBLE);
    }
}

void QueuedAudioPlayer::setPaused(bool paused)
{
    if (m_paused == paused) {
        return;
    }
    m_paused = paused;
    setFlag("pause", paused);
    updateNowPlayingTimes();
    updateState();
}

void QueuedAudioPlayer::setFlag(const char* name, bool value)
{
    onEngine([this, name, value] {
        int flag = value ? 1 : 0;
        m_lib->mpv_set_property_async(m_mpv, quint64(Reply::Other), name, MPV_FORMAT_FLAG, &flag);
    });
}

void QueuedAudioPlayer::updateState()
{
    followClock();
    // A desktop runs the position on by itself from the last one it was told: it learns at
    // once when the audio stops coming (to stand) and when it comes (to run on from there).
    const bool waiting = waitsForAudio();
    if (waiting != std::exchange(m_reportedWaiting, waiting)) {
        updateNowPlayingTimes();
    }
    const AudioPlayerState current = state();
    if (m_reportedState != current) {
        m_reportedState = current;
        emit stateChanged(current);
    }
}

void QueuedAudioPlayer::updateNowPlayingTimes()
{
    if (!m_autoNowPlaying) {
        return;
    }
    NowPlayingInfo info = m_nowPlaying->nowPlayingInfo();
    const double time = m_wrapper.currentTime();
    info.elapsedPlaybackTime = std::isnan(time) ? 0.0 : time;
    info.playbackRate = m_wrapper.rate();
    info.waitingForAudio = waitsForAudio();
    m_nowPlaying->setNowPlayingInfo(info);
}

// --- libmpv's events ---

void QueuedAudioPlayer::drainEvents()
{
    m_wakeupPending = false;
    while (m_mpv) {
        const mpv_event* event = m_lib->mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE) {
            break;
        }
        handleEvent(*event);
    }
}

void QueuedAudioPlayer::handleEvent(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE:
        handlePropertyChange(event);
        break;
    case MPV_EVENT_COMMAND_REPLY:
        handleCommandReply(event);
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY:
        switch (Reply(event.reply_userdata >> 48)) {
        case Reply::Meter:
            handleMeterReading(event);
            break;
        case Reply::Position:
        case Reply::RestartPosition:
            handlePositionReading(event);
            break;
        case Reply::CacheTime:
            handleCacheReading(event);
            break;
        default:
            break;
        }
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        handlePlaybackRestart();
        break;
    case MPV_EVENT_START_FILE:
        // Events of a file that was replaced before it opened must not count for the current one.
        m_currentFileStarted = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id == m_entryId;
        break;
    case MPV_EVENT_FILE_LOADED:
        if (isLoaded() && m_currentFileStarted && !m_fileLoaded) {
            m_fileLoaded = true;
            m_reopening = false;
            if (m_pendingSeek) {
                const double target = *std::exchange(m_pendingSeek, std::nullopt);
                startSeek(m_duration > 0 ? std::min(target, m_duration) : target);
            }
            updateState();
        }
        break;
    case MPV_EVENT_END_FILE:
        handleEndFile(*static_cast<const mpv_event_end_file*>(event.data));
        break;
    default:
        break;
    }
}

void QueuedAudioPlayer::handleEndFile(const mpv_event_end_file& end)
{
    if (!isLoaded() || end.playlist_entry_id != m_entryId) {
        return;
    }
    // A playlist: libmpv plays its entries in its place, one after the other until one opens,
    // and refuses those that name local files.
    if (end.reason == MPV_END_FILE_REASON_REDIRECT && end.playlist_insert_num_entries > 0) {
        m_entryId = end.playlist_insert_id;
        m_lastEntryId = end.playlist_insert_id + end.playlist_insert_num_entries - 1;
        return;
    }
    if (end.reason == MPV_END_FILE_REASON_ERROR && m_entryId < m_lastEntryId) {
        ++m_entryId; // libmpv goes on with the playlist's next entry
        return;
    }
    const AudioItemPtr item = currentItem();
    const QString address = item ? item->getSourceUrl() : QString();
    // An empty playlist, or one whose last entry failed too.
    if (end.reason == MPV_END_FILE_REASON_REDIRECT || (end.reason == MPV_END_FILE_REASON_ERROR && m_lastEntryId >= 0)) {
        fail(QStringLiteral("Failed to play %1: nothing in the playlist can be played").arg(address));
    } else if (end.reason == MPV_END_FILE_REASON_ERROR) {
        fail(QStringLiteral("Failed to play %1: %2").arg(address, QString::fromUtf8(m_lib->mpv_error_string(end.error))));
    }
}

void QueuedAudioPlayer::handleMeterReading(const mpv_event& event)
{
    m_meterReadInFlight = false;
    const auto* property = static_cast<const mpv_event_property*>(event.data);
    if (!m_meterAttached || event.error < 0 || property->format != MPV_FORMAT_NODE) {
        return;
    }
    const QString level = nodeString(mapValue(*static_cast<const mpv_node*>(property->data), "lavfi.astats.1.RMS_level"));
    if (level == QStringLiteral("-inf")) { // digital silence
        m_averagePower = float(meterFloor);
        return;
    }
    bool ok = false;
    const double decibels = level.toDouble(&ok);
    if (ok) {
        m_averagePower = float(std::max(meterFloor, decibels));
    }
}

void QueuedAudioPlayer::handleCacheReading(const mpv_event& event)
{
    const auto* property = static_cast<const mpv_event_property*>(event.data);
    if (event.error >= 0 && property->format == MPV_FORMAT_DOUBLE && replyCount(event.reply_userdata) == m_generation) {
        m_cacheTime = *static_cast<double*>(property->data);
    }
}

// Playback (re)starts after a load or a seek, where libmpv has landed: its position is taken
// as it is, also when it is not where the load or seek asked for.
void QueuedAudioPlayer::handlePlaybackRestart()
{
    if (!isLoaded() || !m_fileLoaded || m_seekInFlight || m_pendingSeek) {
        return;
    }
    m_awaitingRestart = false;
    // Playback restarting ends libmpv's seek. Its "seeking" flag may say so only after the answer
    // to the reading asked for here, which would then land while the state still read Buffering.
    m_seeking = false;
    updateState();
    requestReadings(Reply::RestartPosition);
}

void QueuedAudioPlayer::handlePositionReading(const mpv_event& event)
{
    m_readingInFlight = false;
    const auto* property = static_cast<const mpv_event_property*>(event.data);
    if (replyCount(event.reply_userdata) != replyCount(m_positionEpoch) || event.error < 0
        || property->format != MPV_FORMAT_DOUBLE || !isLoaded() || m_awaitingRestart || m_ended) {
        return; // asked before the position was set or the clock changed
    }
    // libmpv puts the start of an item a little before 0 (by up to the audio still on its way out
    // when it replaced one that played): there is no position before the start.
    const double reading = std::max(0.0, *static_cast<double*>(property->data));
    const double now = position();
    const auto kind = Reply(event.reply_userdata >> 48);
    // While playing the position does not step back by less than rateJitter: after a rate
    // change the clock runs ahead of libmpv by what libmpv still plays at the old rate, which
    // is made up when the rate changes back or playback stops.
    if (kind == Reply::Position && m_positionClock.isValid() && reading < now && now - reading < rateJitter) {
        return;
    }
    m_position = reading;
    if (m_positionClock.isValid()) {
        m_positionClock.start();
    }
    emit timeChanged(reading);
}

void QueuedAudioPlayer::handleCommandReply(const mpv_event& event)
{
    const auto kind = Reply(event.reply_userdata >> 48);
    const quint64 generation = replyCount(event.reply_userdata);
    if (generation != m_generation || !isLoaded()) {
        return; // the reply of a load that was replaced since
    }
    if (kind == Reply::Load) {
        if (event.error < 0) {
            const AudioItemPtr item = currentItem();
            fail(QStringLiteral("Failed to play %1: %2").arg(item ? item->getSourceUrl() : QString(), QString::fromUtf8(m_lib->mpv_error_string(event.error))));
            return;
        }
        const auto* result = static_cast<const mpv_event_command*>(event.data);
        if (const mpv_node* id = mapValue(result->result, "playlist_entry_id"); id && id->format == MPV_FORMAT_INT64) {
            m_entryId = id->u.int64;
        }
    } else if (kind == Reply::Seek) {
        m_seekInFlight = false;
        if (m_pendingSeek) {
            startSeek(*std::exchange(m_pendingSeek, std::nullopt));
        }
    }
}

void QueuedAudioPlayer::handlePropertyChange(const mpv_event& event)
{
    const auto* property = static_cast<const mpv_event_property*>(event.data);
    const QByteArray name(property->name);
    const bool hasValue = property->format != MPV_FORMAT_NONE;
    if (name == "duration") {
        if (!hasValue && m_reopening) {
            return; // the stream opened again has the length it had
        }
        const double duration = hasValue && isLoaded() ? *static_cast<double*>(property->data) : 0.0;
        if (duration != m_duration) {
            m_duration = duration;
            emit durationChanged(m_duration);
        }
    } else if (name == "eof-reached") {
        if (hasValue && *static_cast<int*>(property->data) && isLoaded() && m_fileLoaded && !m_ended) {
            reachedEnd();
        }
    } else if (name == "paused-for-cache") {
        m_pausedForCache = hasValue && *static_cast<int*>(property->data);
        updateState();
    } else if (name == "seeking") {
        m_seeking = hasValue && *static_cast<int*>(property->data);
        updateState();
    } else if (name == "audio-device-list") {
        QList<AudioOutputDevice> devices;
        const auto* list = hasValue ? static_cast<const mpv_node*>(property->data) : nullptr;
        if (list && list->format == MPV_FORMAT_NODE_ARRAY) {
            for (int i = 0; i < list->u.list->num; ++i) {
                const mpv_node& entry = list->u.list->values[i];
                devices.append({nodeString(mapValue(entry, "name")), nodeString(mapValue(entry, "description"))});
            }
        }
        if (devices != m_devices) {
            m_devices = devices;
            emit routeChanged();
            NotificationCenter::defaultCenter().post(AudioSession::routeChangeNotification);
        }
    } else if (name == "audio-device") {
        const QString device = hasValue ? QString::fromUtf8(*static_cast<char**>(property->data)) : QString();
        if (device != m_device) {
            m_device = device;
            emit routeChanged();
            NotificationCenter::defaultCenter().post(AudioSession::routeChangeNotification);
        }
    }
}
