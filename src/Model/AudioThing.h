#pragma once
// The item the main screen hands to the audio player for an episode: where the audio is
// (a stream's web address or a local file's address text), the descriptive texts and artwork
// for the player's own now-playing information, and the position to start from.
#include "platform/media/AudioItem.h"

#include <QImage>
#include <QString>
#include <optional>

class AudioThing : public AudioItem {
public:
    AudioThing(QString audioUrl, std::optional<QString> artist, std::optional<QString> title,
               std::optional<QString> albumTitle, SourceType sourceType, std::optional<QImage> artwork,
               std::optional<double> initialTime);

    QString audioUrl;
    std::optional<QString> artist;
    std::optional<QString> title;
    std::optional<QString> albumTitle;
    SourceType sourceType;
    std::optional<QImage> artwork;
    std::optional<double> initialTime; // seconds; absent starts at 0

    QString getSourceUrl() const override { return audioUrl; }
    std::optional<QString> getArtist() const override { return artist; }
    std::optional<QString> getTitle() const override { return title; }
    std::optional<QString> getAlbumTitle() const override { return albumTitle; }
    SourceType getSourceType() const override { return sourceType; }
    // Nothing is loaded: the completion runs at once, on the calling thread.
    void getArtwork(const std::function<void(std::optional<QImage>)>& completion) const override
    {
        completion(artwork);
    }
    double getInitialTime() const override { return initialTime.value_or(0.0); }
};
