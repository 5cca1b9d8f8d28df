#pragma once
#include "Model/Podcast.h"

// The body of a directory answer (search or top charts). Only ever decoded.
struct SearchResults {
    qint64 resultCount = 0;
    QList<PodcastPtr> results;

    // Both keys are required; one result that fails to decode fails the whole answer.
    static std::optional<SearchResults> fromJson(const QJsonValue& value, QString* error = nullptr);
};
