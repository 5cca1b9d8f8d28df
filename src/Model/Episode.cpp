/*
 * An episode keeps its publication date as seconds from a fixed UTC reference date. It converts to
 * and from JSON, where a strict reader rejects malformed objects, and to and from a keyed archive,
 * where the date is stored as a date.
 */
#include "Model/Episode.h"

#include "Model/StrictJson.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/KeyedArchive.h"

#include <QTimeZone>
#include <cmath>

namespace {

// These keys are shared by the JSON and archive forms, so renaming one stops older stored data
// from being read.
const QString kTitle = QStringLiteral("title");
const QString kPubDate = QStringLiteral("pubDate");
const QString kDescriptionLabel = QStringLiteral("descriptionLabel");
const QString kAuthor = QStringLiteral("author");
const QString kImageUrl = QStringLiteral("imageUrl");
const QString kStreamUrl = QStringLiteral("streamUrl");
const QString kDuration = QStringLiteral("duration");

// A function-local static is built once, on first use, which avoids depending on the
// initialization order of globals.
const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

} // namespace

Episode::Episode(QString title, double pubDate, QString descriptionLabel, QString author,
                 std::optional<QString> imageUrl, QString streamUrl, std::optional<double> duration)
    : title(std::move(title))
    , pubDate(pubDate)
    , descriptionLabel(std::move(descriptionLabel))
    , author(std::move(author))
    , imageUrl(std::move(imageUrl))
    , streamUrl(std::move(streamUrl))
    , duration(duration)
{
}

double Episode::referenceSeconds(const QDateTime& date)
{
    // msecsTo gives whole milliseconds, and dividing keeps fractions. For example, a date 1.5 s
    // after the reference gives 1500 ms and then 1.5, while earlier dates come out negative.
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime Episode::dateFromReferenceSeconds(double seconds)
{
    // Beyond a few million years no date can be formed; an invalid date stands for it.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14) {
        return {};
    }
    // Rounds to the nearest millisecond: 1.2345 s gives 1234.5, and llround turns that into 1235
    // ms (halves round away from zero).
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

QJsonObject Episode::toJson() const
{
    QJsonObject object{
        {kTitle, title},
        {kPubDate, pubDate},
        {kDescriptionLabel, descriptionLabel},
        {kAuthor, author},
        {kStreamUrl, streamUrl},
    };
    // Absent optional fields are left out of the object rather than written as null.
    if (imageUrl) {
        object.insert(kImageUrl, *imageUrl);
    }
    if (duration) {
        object.insert(kDuration, *duration);
    }
    return object;
}

std::optional<EpisodePtr> Episode::fromJson(const QJsonValue& value, QString* error)
{
    StrictJsonReader reader(value, QStringLiteral("Episode"));
    // Every field is read before the single ok() check. On failure all values read so far are
    // dropped, and the error text is written only when a pointer was given.
    QString title = reader.requiredString(kTitle);
    const double pubDate = reader.requiredNumber(kPubDate);
    QString descriptionLabel = reader.requiredString(kDescriptionLabel);
    QString author = reader.requiredString(kAuthor);
    std::optional<QString> imageUrl = reader.optionalString(kImageUrl);
    QString streamUrl = reader.requiredString(kStreamUrl);
    const std::optional<double> duration = reader.optionalNumber(kDuration);
    if (!reader.ok()) {
        if (error) {
            *error = reader.error();
        }
        return std::nullopt;
    }
    return std::make_shared<Episode>(std::move(title), pubDate, std::move(descriptionLabel), std::move(author),
                                     std::move(imageUrl), std::move(streamUrl), duration);
}

QJsonArray Episode::toJsonArray(const QList<EpisodePtr>& episodes)
{
    return StrictJson::encodeList(episodes);
}

std::optional<QList<EpisodePtr>> Episode::listFromJson(const QJsonValue& value, QString* error)
{
    // fromJson serves as the per-element decoder, so one bad element makes the whole list fail in
    // the same way.
    return StrictJson::decodeList<QList<EpisodePtr>>(value, &Episode::fromJson, error);
}

void Episode::encode(KeyedArchive& archive) const
{
    archive.encode(kTitle, title);
    archive.encode(kPubDate, pubDateTime());
    archive.encode(kDescriptionLabel, descriptionLabel);
    archive.encode(kAuthor, author);
    // An absent image address is archived as the empty text.
    archive.encode(kImageUrl, imageUrl.value_or(QString()));
    archive.encode(kStreamUrl, streamUrl);
    // An absent duration is archived as the empty text, which reads back as absent.
    if (duration) {
        archive.encode(kDuration, *duration);
    } else {
        archive.encode(kDuration, QString());
    }
}

EpisodePtr Episode::fromArchive(const KeyedArchive& archive)
{
    // A missing or unreadable date falls back to the current time, so such an episode sorts as the
    // newest.
    const QDateTime pubDate = archive.date(kPubDate).value_or(Clock::currentDateTime());
    // Missing texts become empty strings, while the image address and duration are passed on as
    // optional values.
    return std::make_shared<Episode>(archive.text(kTitle).value_or(QString()), referenceSeconds(pubDate),
                                     archive.text(kDescriptionLabel).value_or(QString()),
                                     archive.text(kAuthor).value_or(QString()), archive.text(kImageUrl),
                                     archive.text(kStreamUrl).value_or(QString()), archive.number(kDuration));
}
