/*
 * Converts a Podcast between its record form and two stored forms: a JSON object keyed by the
 * directory field names, and a keyed archive with its own key names. JSON reading goes through
 * StrictJsonReader, which keeps the first type mismatch. Lists reuse fromJson through
 * StrictJson::decodeList, so one bad element fails the whole list. The archive keeps six texts and
 * drops the episode count, so a podcast read from an archive always has trackCount absent.
 */
#include "Model/Podcast.h"

#include "Model/StrictJson.h"
#include "platform/foundation/KeyedArchive.h"

namespace {

// The JSON keys, one per member. toJson and fromJson both use them, so changing a key changes both
// writing and reading.
const QString kTrackName = QStringLiteral("trackName");
const QString kArtistName = QStringLiteral("artistName");
const QString kArtworkUrl600 = QStringLiteral("artworkUrl600");
const QString kTrackCount = QStringLiteral("trackCount");
const QString kFeedUrl = QStringLiteral("feedUrl");
const QString kPrimaryGenreName = QStringLiteral("primaryGenreName");
const QString kContentAdvisoryRating = QStringLiteral("contentAdvisoryRating");

// Keys of the archived form, in the order they are written and read.
const QString kArchiveTrackName = QStringLiteral("trackNameKey");
const QString kArchiveArtistName = QStringLiteral("artistNameKey");
const QString kArchiveArtwork = QStringLiteral("artworkKey");
const QString kArchiveFeed = QStringLiteral("feedKey");
// Unlike the four "...Key" names above, the genre and rating archive keys are the same strings as
// their JSON keys.
const QString kArchivePrimaryGenreName = QStringLiteral("primaryGenreName");
const QString kArchiveContentAdvisoryRating = QStringLiteral("contentAdvisoryRating");

// Adds the key only when the optional holds text. An empty but present string is still written, so
// JSON keeps absent and "" apart.
void insertPresent(QJsonObject& object, const QString& key, const std::optional<QString>& text)
{
    if (text) {
        object.insert(key, *text);
    }
}

} // namespace

Podcast::Podcast(std::optional<QString> trackName, std::optional<QString> artistName,
                 std::optional<QString> artworkUrl600, std::optional<qint64> trackCount,
                 std::optional<QString> feedUrl, std::optional<QString> primaryGenreName,
                 std::optional<QString> contentAdvisoryRating)
    : trackName(std::move(trackName))
    , artistName(std::move(artistName))
    , artworkUrl600(std::move(artworkUrl600))
    , trackCount(trackCount)
    , feedUrl(std::move(feedUrl))
    , primaryGenreName(std::move(primaryGenreName))
    , contentAdvisoryRating(std::move(contentAdvisoryRating))
{
}

QJsonObject Podcast::toJson() const
{
    QJsonObject object;
    insertPresent(object, kTrackName, trackName);
    insertPresent(object, kArtistName, artistName);
    insertPresent(object, kArtworkUrl600, artworkUrl600);
    if (trackCount) {
        object.insert(kTrackCount, *trackCount);
    }
    insertPresent(object, kFeedUrl, feedUrl);
    insertPresent(object, kPrimaryGenreName, primaryGenreName);
    insertPresent(object, kContentAdvisoryRating, contentAdvisoryRating);
    return object;
}

// Reads every field first and checks ok() once; after a failure the reader only returns empty
// values, so none of them are used. On failure, the error text, for example 'Podcast: "feedUrl" is
// not a string', goes to `error` when one is given.
std::optional<PodcastPtr> Podcast::fromJson(const QJsonValue& value, QString* error)
{
    StrictJsonReader reader(value, QStringLiteral("Podcast"));
    auto trackName = reader.optionalString(kTrackName);
    auto artistName = reader.optionalString(kArtistName);
    auto artworkUrl600 = reader.optionalString(kArtworkUrl600);
    auto trackCount = reader.optionalInteger(kTrackCount);
    auto feedUrl = reader.optionalString(kFeedUrl);
    auto primaryGenreName = reader.optionalString(kPrimaryGenreName);
    auto contentAdvisoryRating = reader.optionalString(kContentAdvisoryRating);
    if (!reader.ok()) {
        if (error) {
            *error = reader.error();
        }
        return std::nullopt;
    }
    // Null counts as absent, so {"trackCount": null} gives a podcast with no count instead of a
    // failure.
    return std::make_shared<Podcast>(std::move(trackName), std::move(artistName), std::move(artworkUrl600),
                                     trackCount, std::move(feedUrl), std::move(primaryGenreName),
                                     std::move(contentAdvisoryRating));
}

QJsonArray Podcast::toJsonArray(const QList<PodcastPtr>& podcasts)
{
    return StrictJson::encodeList(podcasts);
}

std::optional<QList<PodcastPtr>> Podcast::listFromJson(const QJsonValue& value, QString* error)
{
    // Input that is not an array fails with "expected an array". A bad element gives "element i: "
    // followed by the Podcast error.
    return StrictJson::decodeList<QList<PodcastPtr>>(value, &Podcast::fromJson, error);
}

void Podcast::encode(KeyedArchive& archive) const
{
    // Absent fields are stored as empty text, so every archive written here holds all six keys.
    archive.encode(kArchiveTrackName, trackName.value_or(QString()));
    archive.encode(kArchiveArtistName, artistName.value_or(QString()));
    archive.encode(kArchiveArtwork, artworkUrl600.value_or(QString()));
    archive.encode(kArchiveFeed, feedUrl.value_or(QString()));
    archive.encode(kArchivePrimaryGenreName, primaryGenreName.value_or(QString()));
    archive.encode(kArchiveContentAdvisoryRating, contentAdvisoryRating.value_or(QString()));
}

PodcastPtr Podcast::fromArchive(const KeyedArchive& archive)
{
    // A missing or non-text entry leaves its field absent; the episode count is never archived.
    return std::make_shared<Podcast>(archive.text(kArchiveTrackName), archive.text(kArchiveArtistName),
                                     archive.text(kArchiveArtwork), std::nullopt, archive.text(kArchiveFeed),
                                     archive.text(kArchivePrimaryGenreName),
                                     archive.text(kArchiveContentAdvisoryRating));
}
