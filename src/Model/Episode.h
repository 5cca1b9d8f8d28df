#pragma once
// One episode: one item of a feed. A shared object: two records are "the same" only when they
// are the same pointer. Only the artwork address can change after construction (the feed
// conversion gives an item without its own image the podcast's artwork).
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class KeyedArchive;
class Episode;
using EpisodePtr = std::shared_ptr<Episode>;

class Episode {
public:
    // `pubDate` is in seconds since 2001-01-01 00:00:00 UTC (negative before it), the form the
    // data files store, kept exactly as a double.
    Episode(QString title, double pubDate, QString descriptionLabel, QString author,
            std::optional<QString> imageUrl, QString streamUrl, std::optional<double> duration);
    Episode(const Episode&) = delete;
    Episode& operator=(const Episode&) = delete;

    const QString title;
    const double pubDate;
    const QString descriptionLabel; // as the feed gives it, markup included
    const QString author;
    std::optional<QString> imageUrl;
    const QString streamUrl; // identifies the episode in the played marks
    const std::optional<double> duration; // seconds

    QDateTime pubDateTime() const { return dateFromReferenceSeconds(pubDate); }
    static double referenceSeconds(const QDateTime& date);
    static QDateTime dateFromReferenceSeconds(double seconds);

    // JSON object with the field names as keys; absent optionals are left out, never null.
    QJsonObject toJson() const;
    // Strict decoding: a required key missing or null, or any key of another JSON type,
    // fails the record. A null "imageUrl" or "duration" counts as absent.
    static std::optional<EpisodePtr> fromJson(const QJsonValue& value, QString* error = nullptr);

    static QJsonArray toJsonArray(const QList<EpisodePtr>& episodes);
    // One element that fails to decode fails the whole list.
    static std::optional<QList<EpisodePtr>> listFromJson(const QJsonValue& value, QString* error = nullptr);

    // Keyed archive: seven entries by field name. Reading never fails: a missing or mistyped
    // text reads as "", the date as the current date and time, an absent duration stays absent.
    void encode(KeyedArchive& archive) const;
    static EpisodePtr fromArchive(const KeyedArchive& archive);

    // Drag and drop between applications: an episode offers no representation.
    static QStringList writableTypeIdentifiers() { return {}; }
};
