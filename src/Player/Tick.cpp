// The one-second playback tick: slider, buffer bar and time titles, the saved position, the
// end of an episode and silence skipping.
#include "Player/ViewController.h"

#include "Model/GlobalStruct.h"
#include "Other/GlobalExtensions.h"
#include "Services/CloudDataManager.h"
#include "Services/LibraryFiles.h"
#include "platform/media/AudioPlayer.h"
#include "platform/ui/Button.h"
#include "platform/ui/FloatSlider.h"
#include "platform/ui/SmallViews.h"
#include "platform/ui/TableView.h"

#include <QPointer>
#include <QTimer>
#include <cmath>

namespace {

constexpr int tickIntervalMs = 1000;
constexpr float silenceThreshold = -45.0f; // decibels of channel 0
constexpr double silenceRate = 4.0;

// Whether the value can be truncated to a signed 64-bit integer.
bool fitsInt64(double value)
{
    return std::isfinite(value) && value >= -9223372036854775808.0 && value < 9223372036854775808.0;
}

// The slider at the end: its value and the length have the same whole seconds, not 0.
bool reachedEnd(double sliderValue, float length)
{
    if (!fitsInt64(sliderValue) || !fitsInt64(length)) {
        return false;
    }
    const qint64 whole = qint64(sliderValue);
    return whole == qint64(length) && whole != 0;
}

} // namespace

QString ViewController::formatPlaybackTime(float seconds)
{
    if (!fitsInt64(seconds)) {
        return QStringLiteral("00:00:00");
    }
    const qint64 n = qint64(seconds);
    return QString::asprintf("%02lld:%02lld:%02lld", n / 3600, (n / 60) % 60, n % 60);
}

void ViewController::startTickTimer(void (ViewController::*tick)())
{
    if (timer) {
        timer->stop();
        timer->deleteLater(); // may be the timer whose tick is running now
    }
    timer = new QTimer(this);
    timer->setInterval(tickIntervalMs);
    connect(timer, &QTimer::timeout, this, tick);
    timer->start();
    (this->*tick)();
}

void ViewController::playbackTick()
{
    tick(false);
}

void ViewController::restoredPlaybackTick()
{
    tick(true);
}

void ViewController::markPlayed(const QString& streamUrl)
{
    // A mark goes into the marks read from disk. Before the library's first read (a restored
    // episode standing at its end) it waits for that read, once, though the tick repeats it.
    CloudDataManager& library = CloudDataManager::shared();
    if (!library.libraryRead()) {
        if (!m_marksAwaitingRead.contains(streamUrl)) {
            m_marksAwaitingRead.append(streamUrl);
            library.afterLibraryRead([screen = QPointer<ViewController>(this), streamUrl] {
                if (screen) {
                    screen->m_marksAwaitingRead.removeOne(streamUrl);
                    screen->markPlayed(streamUrl);
                }
            });
        }
        return;
    }
    GlobalStruct::markedEpisodes.append(streamUrl);
    GlobalStruct::markedEpisodes = removingDuplicates(GlobalStruct::markedEpisodes);
    refreshTable();
    LibraryFiles::save(LibraryFile::MarkedEpisodes, LibraryFiles::Mirror::Skip);
}

double ViewController::knownLength() const
{
    const double length = player->duration();
    const bool ownItem = m_loadedItem && player->currentItem() == m_loadedItem;
    return length > 0 || !ownItem ? length : m_loadedFeedLength;
}

void ViewController::tick(bool restored)
{
    const double current = player->wrapper().currentTime();
    const double t = std::isnan(current) ? 0.0 : current;
    // The player knows the length once it has opened the stream; a restored position on a host
    // that sends every episode from its start is reached only after reading up to it. Until
    // then the window shows the position the player is to start at, in the feed's length.
    const double d = player->duration();
    const double shownLength = knownLength();
    const float length = float(shownLength);
    const float position = shownLength > 0 ? float(t / shownLength) * 100.0f * length / 100.0f : float(t);

    slider->setMaximumValue(length);
    slider->setValue(position, true);
    startTime->setTitle(formatPlaybackTime(position));
    endTime->setTitle(formatPlaybackTime(length));

    // Once the player has moved on to an item queued after the one loaded here, its position
    // and end belong to another episode than the current one.
    const bool ownItem = m_loadedItem && player->currentItem() == m_loadedItem;
    // An episode loaded before the library was cleared plays on, but nothing of it is saved.
    const bool savedItem = ownItem && m_loadedItem != m_clearedItem;
    // There is no position while the player does not know the length (the start of every
    // episode, a stream that failed to load): nothing is offered for saving then. A restored
    // episode's position is kept only while it plays, so that the restored value is not
    // replaced by a start position before the player has reached it.
    const bool keepPosition = savedItem && d > 0 && std::isfinite(position) &&
        (!restored || player->state() == AudioPlayerState::Playing);
    if (keepPosition) {
        GlobalStruct::currentEpisodeTime = position;
    }
    progressView->setProgress(float(player->bufferedPosition()) / length, true);
    if (keepPosition) {
        LibraryFiles::save(LibraryFile::CurrentEpisodeTime, LibraryFiles::Mirror::Skip);
    }
    updateNowPlayingInfo();

    // The end is the player's: a feed's length is only what the feed says.
    if (ownItem && d > 0 && reachedEnd(slider->value(), length)) {
        if (GlobalStruct::isPlaying) {
            playTap();
        }
        if (savedItem) {
            markPlayed(GlobalStruct::currentEpisode.isEmpty() ? QString() : GlobalStruct::currentEpisode.first()->streamUrl);
        }
    }

    if (player->state() == AudioPlayerState::Playing && GlobalStruct::skipSilence &&
        (!restored || GlobalStruct::isPlaying)) {
        const float power = player->averagePower();
        player->wrapper().setRate(power < silenceThreshold ? silenceRate : double(GlobalStruct::playbackSpeed));
    }
}

void ViewController::silenceSkip()
{
    GlobalStruct::skipSilence = !GlobalStruct::skipSilence;
    // Only the tick sets the silence rate, and once skipping is off it leaves the rate alone:
    // a skip under way ends here, or it would run on at that rate.
    if (!GlobalStruct::skipSilence && player->wrapper().rate() == silenceRate) {
        player->wrapper().setRate(double(GlobalStruct::playbackSpeed));
    }
}
