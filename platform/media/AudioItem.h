#pragma once
// What the queued audio player asks of an item it plays. The player knows nothing of
// episodes: it reads the source, the descriptive texts, the artwork and the start position
// through this interface.
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

enum class SourceType { Stream, File };

class AudioItem {
public:
    virtual ~AudioItem() = default;

    // For a stream the web address text; for a file the absolute text of its file address.
    virtual QString getSourceUrl() const = 0;
    virtual std::optional<QString> getArtist() const = 0;
    virtual std::optional<QString> getTitle() const = 0;
    virtual std::optional<QString> getAlbumTitle() const = 0;
    virtual SourceType getSourceType() const = 0;
    // Calls the completion (possibly at once, on the calling thread) with the artwork or none.
    virtual void getArtwork(const std::function<void(std::optional<QImage>)>& completion) const = 0;
    // Seconds at which playback of the item starts.
    virtual double getInitialTime() const = 0;
};

using AudioItemPtr = std::shared_ptr<AudioItem>;
