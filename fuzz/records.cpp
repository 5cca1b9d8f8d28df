// The records as directory answers and library files hold them: what decodes must encode to
// JSON that decodes to the same record again.
#include "FuzzSupport.h"
#include "Model/Episode.h"
#include "Model/Podcast.h"
#include "Model/SearchResults.h"
#include "platform/foundation/Json.h"

namespace {

// The record's JSON text after one decode; nullopt when the value does not decode.
std::optional<QByteArray> roundTrip(int kind, const QJsonValue& value)
{
    QJsonValue encoded;
    switch (kind) {
    case 0: {
        const std::optional<PodcastPtr> podcast = Podcast::fromJson(value);
        if (!podcast) {
            return std::nullopt;
        }
        encoded = (*podcast)->toJson();
        break;
    }
    case 1: {
        const std::optional<QList<PodcastPtr>> podcasts = Podcast::listFromJson(value);
        if (!podcasts) {
            return std::nullopt;
        }
        encoded = Podcast::toJsonArray(*podcasts);
        break;
    }
    case 2: {
        const std::optional<QList<EpisodePtr>> episodes = Episode::listFromJson(value);
        if (!episodes) {
            return std::nullopt;
        }
        encoded = Episode::toJsonArray(*episodes);
        break;
    }
    default: {
        const std::optional<SearchResults> results = SearchResults::fromJson(value);
        if (!results) {
            return std::nullopt;
        }
        encoded = QJsonObject{{QStringLiteral("resultCount"), results->resultCount},
                              {QStringLiteral("results"), Podcast::toJsonArray(results->results)}};
        break;
    }
    }
    const std::optional<QByteArray> text = Json::write(encoded);
    Fuzz::check(text.has_value(), "a decoded record that cannot be written");
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte picks the decoder: a podcast, a podcast list, an episode list, a directory answer.
    const int kind = data[0] % 4;
    const std::optional<QJsonValue> value = Json::parse(Fuzz::bytes(data + 1, size - 1));
    if (!value) {
        return 0;
    }
    const std::optional<QByteArray> first = roundTrip(kind, *value);
    if (!first) {
        return 0;
    }
    const std::optional<QJsonValue> reread = Json::parse(*first);
    Fuzz::check(reread.has_value(), "written record text that is no JSON", [&] { return QString::fromUtf8(*first); });
    const std::optional<QByteArray> second = roundTrip(kind, *reread);
    Fuzz::check(second.has_value(), "a written record that does not decode again", [&] { return QString::fromUtf8(*first); });
    Fuzz::check(*second == *first, "a record that changed on its way through its file",
                [&] { return QString::fromUtf8(*first + " -> " + *second); });
    return 0;
}
