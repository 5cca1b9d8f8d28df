#pragma once
// What the screens ask of an audio player: a queue of items, the player underneath it with
// play, pause, rate and position, the remote-command list and handlers, the level meter and
// the output devices. QueuedAudioPlayer implements it over libmpv; tests drive the screens
// through a double of it.
#include "platform/media/AudioItem.h"
#include "platform/system/RemoteCommandCenter.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

enum class AudioPlayerState { Loading, Ready, Buffering, Paused, Playing, Idle };

// The player underneath the queue.
class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;
    virtual void play() = 0;  // plays the loaded item at the last rate above 0
    virtual void pause() = 0;
    virtual double rate() const = 0; // 0 while paused, stopped, without an item and after the last item ended
    virtual void setRate(double rate) = 0; // above 0: plays at that rate; 0: pauses
    virtual double currentTime() const = 0; // seconds; NaN without an item
};

// One entry of the remote-command list: the command and its preferred skip intervals.
struct RemoteCommand {
    RemoteCommandKind kind;
    QList<double> preferredIntervals;

    static RemoteCommand play() { return {RemoteCommandKind::Play, {}}; }
    static RemoteCommand pause() { return {RemoteCommandKind::Pause, {}}; }
    static RemoteCommand skipForward(double seconds) { return {RemoteCommandKind::SkipForward, {seconds}}; }
    static RemoteCommand skipBackward(double seconds) { return {RemoteCommandKind::SkipBackward, {seconds}}; }
};

// The handler slots of the remote commands; an empty slot answers command failed.
struct RemoteCommandController {
    std::function<RemoteCommandStatus()> handlePlayCommand;
    std::function<RemoteCommandStatus()> handlePauseCommand;
    std::function<RemoteCommandStatus()> handleSkipForwardCommand;
    std::function<RemoteCommandStatus()> handleSkipBackwardCommand;
};

struct AudioOutputDevice {
    QString name;        // the engine's device name, e.g. "auto" or "pulse/alsa_output..."
    QString description; // the text to show
    bool operator==(const AudioOutputDevice&) const = default;
};

class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // --- queue ---
    // Pauses, unloads the current item and empties the queue.
    virtual void stop() = 0;
    // Makes the item the current one and loads it, starting at its initial time. Refused, with
    // the queue unchanged, when its address forms no playable address.
    virtual bool load(const AudioItemPtr& item, bool playWhenReady, QString* error = nullptr) = 0;
    // Appends the item; when the queue was empty it is loaded (and played when asked).
    virtual bool add(const AudioItemPtr& item, bool playWhenReady = true, QString* error = nullptr) = 0;
    // Inserts the items before position `index`, accepted from 0 to itemCount() - 1.
    virtual bool insert(const QList<AudioItemPtr>& items, int index, QString* error = nullptr) = 0;
    // Takes the item at position `index` out of the queue; refused for the current item and
    // for positions outside the queue.
    virtual bool remove(int index, QString* error = nullptr) = 0;
    virtual void seek(double seconds) = 0;

    virtual int itemCount() const = 0;
    virtual int currentIndex() const = 0;
    virtual AudioItemPtr currentItem() const = 0;
    virtual AudioItemPtr item(int index) const = 0; // null outside the queue
    virtual double duration() const = 0;         // 0 until known
    virtual double bufferedPosition() const = 0; // end of the loaded range, 0 when none
    virtual AudioPlayerState state() const = 0;
    // Told to play, but nothing is heard yet: the item opens, the stream is read up to the
    // position or refills, or playback has not started again after a load or a seek. Only
    // the player knows: its state may already read Ready or Playing then.
    virtual bool waitsForAudio() const = 0;

    virtual MediaPlayer& wrapper() = 0;
    virtual const MediaPlayer& wrapper() const = 0;

    // --- remote commands and now playing ---
    virtual void setRemoteCommands(const QList<RemoteCommand>& commands) = 0;
    virtual QList<RemoteCommand> remoteCommands() const = 0;
    RemoteCommandController remoteCommandController;
    virtual bool automaticallyUpdateNowPlayingInfo() const = 0;
    virtual void setAutomaticallyUpdateNowPlayingInfo(bool on) = 0;

    // --- level meter ---
    virtual bool meteringEnabled() const = 0;
    virtual void setMeteringEnabled(bool enabled) = 0;
    // Average power of channel 0 in decibels (0 is full scale); NaN until measured. A player
    // may measure only while this is read, so a read can be what starts the measuring.
    virtual float averagePower() = 0;

    // --- output devices ---
    // Starts following the output devices (the list is asked for only from then on).
    virtual void startRouteDetection() = 0;
    virtual QList<AudioOutputDevice> audioDevices() const = 0;
    virtual QString audioDevice() const = 0;
    virtual void setAudioDevice(const QString& name) = 0;

signals:
    void stateChanged(AudioPlayerState state);
    void currentItemChanged();
    // The position was set by a seek or the end, or corrected from the engine; between those it
    // runs on with playback (read currentTime()).
    void timeChanged(double seconds);
    void durationChanged(double seconds);
    void failed(const QString& message);
    void routeChanged(); // the device list or the chosen device changed
};
