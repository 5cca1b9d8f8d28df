#pragma once
// One podcast: a directory entry, the podcast a page shows, or one subscription.
// A shared object: two records are "the same" only when they are the same pointer.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class KeyedArchive;
class Podcast;
using PodcastPtr = std::shared_ptr<Podcast>;

class Podcast {
public:
    Podcast(std::optional<QString> trackName, std::optional<QString> artistName,
            std::optional<QString> artworkUrl600, std::optional<qint64> trackCount,
            std::optional<QString> feedUrl, std::optional<QString> primaryGenreName,
            std::optional<QString> contentAdvisoryRating);
    Podcast(const Podcast&) = delete;
    Podcast& operator=(const Podcast&) = delete;

    const std::optional<QString> trackName;
    const std::optional<QString> artistName;
    const std::optional<QString> artworkUrl600;
    const std::optional<qint64> trackCount;
    const std::optional<QString> feedUrl;
    const std::optional<QString> primaryGenreName;
    const std::optional<QString> contentAdvisoryRating; // "Explicit" and "yes" mean explicit

    // JSON object with the field names as keys; absent fields are left out, never null.
    QJsonObject toJson() const;
    // Strict decoding: a field of another JSON type fails the record; null counts as absent.
    static std::optional<PodcastPtr> fromJson(const QJsonValue& value, QString* error = nullptr);

    static QJsonArray toJsonArray(const QList<PodcastPtr>& podcasts);
    // One element that fails to decode fails the whole list.
    static std::optional<QList<PodcastPtr>> listFromJson(const QJsonValue& value, QString* error = nullptr);

    // Keyed archive: six texts ("" for an absent field); the episode count is not archived.
    void encode(KeyedArchive& archive) const;
    static PodcastPtr fromArchive(const KeyedArchive& archive);

    // Drag and drop between applications: a podcast offers no representation.
    static QStringList writableTypeIdentifiers() { return {}; }
};
