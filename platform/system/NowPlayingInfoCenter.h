#pragma once
// What the desktop is told about the audio that plays: the now-playing information, replaced
// whole by the program (or, for the elapsed time and rate, by the audio player when its
// automatic updates are on). The MPRIS service publishes it.
#include <QImage>
#include <QObject>
#include <QString>
#include <optional>

struct NowPlayingInfo {
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QImage> artwork;
    std::optional<double> playbackRate;       // 0 while paused
    std::optional<double> elapsedPlaybackTime; // seconds
    // The player is to play but waits for audio (opening a stream, reading up to the position,
    // refilling its buffer): the elapsed time stands, nothing is heard.
    std::optional<bool> waitingForAudio;
    std::optional<double> playbackDuration;    // seconds
    std::optional<uint> mediaType;             // 1: audio

    bool operator==(const NowPlayingInfo& other) const;
};

class NowPlayingInfoCenter : public QObject {
    Q_OBJECT
public:
    static constexpr uint mediaTypeAudio = 1;

    // The centre the program's player and the MPRIS service share.
    static NowPlayingInfoCenter& defaultCenter();

    NowPlayingInfoCenter() = default;

    const NowPlayingInfo& nowPlayingInfo() const { return m_info; }
    // Replaces the information whole; `changed` follows only when it differs.
    void setNowPlayingInfo(const NowPlayingInfo& info);

signals:
    void changed();

private:
    NowPlayingInfo m_info;
};
