/*
 * Decodes a directory answer: the count and the results array are checked first, then each result
 * is decoded as a Podcast.
 */
#include "Model/SearchResults.h"

#include "Model/StrictJson.h"

std::optional<SearchResults> SearchResults::fromJson(const QJsonValue& value, QString* error)
{
    StrictJsonReader reader(value, QStringLiteral("SearchResults"));
    const qint64 resultCount = reader.requiredInteger(QStringLiteral("resultCount"));
    const QJsonArray results = reader.requiredArray(QStringLiteral("results"));
    if (!reader.ok()) {
        if (error) {
            *error = reader.error();
        }
        return std::nullopt;
    }
    // The list decoder writes its own failure into `error`. resultCount is kept as given and never
    // compared with the list's length.
    std::optional<QList<PodcastPtr>> podcasts = Podcast::listFromJson(results, error);
    if (!podcasts) {
        return std::nullopt;
    }
    return SearchResults{resultCount, std::move(*podcasts)};
}
