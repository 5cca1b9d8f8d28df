/*
 * Media is the player's wrapper and keeps a reference to its owner, so playing and currentTime
 * depend on whether the queue holds items. Tests drive the fake by writing its public fields
 * directly, and read back stops, seeks, rateChanges and lastPlayWhenReady. load and add reject
 * items that isPlayable refuses, and insert and remove reject bad positions. Each rejection goes
 * through refuse, which sets the error text.
 */
#pragma once
// A double of the audio player for screen tests: the queue rules of the real player (load
// replaces the current entry, add appends and loads into an empty queue, insert takes only
// existing positions, stop empties everything), with the position, length, buffered range,
// state and level set by the test, and a record of seeks and rate changes.
#include "platform/media/AudioPlayer.h"

#include <QUrl>
#include <cmath>
#include <limits>

class FakeAudioPlayer : public AudioPlayer {
public:
    class Media : public MediaPlayer {
    public:
        explicit Media(FakeAudioPlayer& owner) : m_owner(owner) {}
        // With an empty queue, play leaves playing false, so the rate stays 0 and nothing reads as
        // Playing.
        void play() override { playing = m_owner.itemCount() > 0; }
        void pause() override { playing = false; }
        double rate() const override { return playing ? speed : 0.0; }
        // Every request is recorded, 0 included. A rate of 0 pauses but keeps the previous speed,
        // so the next play resumes at it.
        void setRate(double rate) override
        {
            rateChanges.append(rate);
            if (rate == 0) {
                pause();
                return;
            }
            speed = rate;
            play();
        }
        double currentTime() const override
        {
            return m_owner.itemCount() > 0 ? time : std::numeric_limits<double>::quiet_NaN();
        }

        bool playing = false;
        double speed = 1.0;
        double time = 0.0;
        QList<double> rateChanges;

    private:
        FakeAudioPlayer& m_owner;
    };

    FakeAudioPlayer() : media(*this) {}

    void stop() override
    {
        items.clear();
        index = 0;
        media.playing = false;
        media.time = 0;
        ++stops;
    }
    // In a non-empty queue the item at index is replaced and the queue keeps its length. The start
    // time and playWhenReady are applied in both cases.
    bool load(const AudioItemPtr& item, bool playWhenReady, QString* error = nullptr) override
    {
        if (!isPlayable(*item)) {
            return refuse(error);
        }
        if (items.isEmpty()) {
            items.append(item);
            index = 0;
        } else {
            items[index] = item;
        }
        media.time = item->getInitialTime();
        media.playing = playWhenReady;
        lastPlayWhenReady = playWhenReady;
        return true;
    }
    bool add(const AudioItemPtr& item, bool playWhenReady = true, QString* error = nullptr) override
    {
        if (!isPlayable(*item)) {
            return refuse(error);
        }
        items.append(item);
        // Only the first item of an empty queue is loaded. Appending to a non-empty queue leaves
        // time and playing as they were.
        if (items.size() == 1) {
            media.time = item->getInitialTime();
            media.playing = playWhenReady;
        }
        return true;
    }
    bool insert(const QList<AudioItemPtr>& inserted, int position, QString* error = nullptr) override
    {
        // Only existing positions are taken, so an empty queue, or the position just past the end,
        // is refused.
        if (position < 0 || position >= items.size()) {
            return refuse(error);
        }
        for (int i = 0; i < inserted.size(); ++i) {
            items.insert(position + i, inserted.at(i));
        }
        // Insertion at or before the current entry pushes it back: with index 2, inserting three
        // items at 1 makes index 5.
        if (position <= index) {
            index += int(inserted.size());
        }
        return true;
    }
    bool remove(int position, QString* error = nullptr) override
    {
        // The current entry cannot be removed. Removing an earlier one moves index down by one, so
        // it keeps pointing at the same item.
        if (position < 0 || position >= items.size() || position == index) {
            return refuse(error);
        }
        items.removeAt(position);
        if (position < index) {
            --index;
        }
        return true;
    }
    void seek(double seconds) override
    {
        seeks.append(seconds);
        media.time = seconds;
    }

    int itemCount() const override { return int(items.size()); }
    int currentIndex() const override { return index; }
    AudioItemPtr currentItem() const override { return items.isEmpty() ? nullptr : items.at(index); }
    // value gives a null pointer for positions outside the queue.
    AudioItemPtr item(int position) const override { return items.value(position); }
    double duration() const override { return items.isEmpty() ? 0.0 : length; }
    double bufferedPosition() const override { return buffered; }
    AudioPlayerState state() const override
    {
        // A state set by the test wins over the one derived from the queue.
        if (stateOverride) {
            return *stateOverride;
        }
        if (items.isEmpty()) {
            return AudioPlayerState::Idle;
        }
        return media.playing ? AudioPlayerState::Playing : AudioPlayerState::Paused;
    }
    bool waitsForAudio() const override
    {
        const AudioPlayerState current = state();
        // It can wait for audio only while the rate is above 0, that is, while playing with items
        // in the queue.
        return media.rate() > 0 && (audioPending || current == AudioPlayerState::Loading || current == AudioPlayerState::Buffering);
    }

    MediaPlayer& wrapper() override { return media; }
    const MediaPlayer& wrapper() const override { return media; }

    void setRemoteCommands(const QList<RemoteCommand>& list) override { commands = list; }
    QList<RemoteCommand> remoteCommands() const override { return commands; }
    bool automaticallyUpdateNowPlayingInfo() const override { return autoNowPlaying; }
    void setAutomaticallyUpdateNowPlayingInfo(bool on) override { autoNowPlaying = on; }

    bool meteringEnabled() const override { return metering; }
    void setMeteringEnabled(bool enabled) override { metering = enabled; }
    float averagePower() override { return power; }

    void startRouteDetection() override {}
    QList<AudioOutputDevice> audioDevices() const override { return {{QStringLiteral("null"), QStringLiteral("Null")}}; }
    QString audioDevice() const override { return QStringLiteral("null"); }
    void setAudioDevice(const QString&) override {}

    // Moves the player on to the next item of its queue, as it does at the end of an item.
    void advance()
    {
        // Only the index and the time change; playing stays as it was.
        ++index;
        media.time = 0;
    }

    Media media;
    QList<AudioItemPtr> items;
    int index = 0;
    double length = 0;   // seconds, reported while an item is loaded
    double buffered = 0; // seconds
    std::optional<AudioPlayerState> stateOverride;
    bool audioPending = false; // told to play, its audio has not started yet, whatever the state reads
    float power = std::numeric_limits<float>::quiet_NaN();
    bool metering = false;
    bool autoNowPlaying = false;
    bool lastPlayWhenReady = false;
    int stops = 0;
    QList<double> seeks;
    QList<RemoteCommand> commands;

private:
    static bool isPlayable(const AudioItem& item)
    {
        // StrictMode rejects addresses with invalid characters instead of correcting them. File
        // items need a file: address, so a bare path such as /tmp/a.wav is refused; any other kind
        // needs http or https.
        const QUrl url(item.getSourceUrl(), QUrl::StrictMode);
        if (item.getSourceUrl().isEmpty() || !url.isValid()) {
            return false;
        }
        return item.getSourceType() == SourceType::File ? url.isLocalFile()
                                                        : (url.scheme() == QStringLiteral("http") ||
                                                           url.scheme() == QStringLiteral("https"));
    }
    static bool refuse(QString* error)
    {
        if (error) {
            *error = QStringLiteral("refused");
        }
        return false;
    }
};
