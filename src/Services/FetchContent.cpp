/*
 * Fetches podcast directory searches and RSS feeds. A directory query is built by directoryUrl
 * into a sorted, percent-encoded search address, fetched through HttpClient, decoded on a worker
 * thread and handed to its completion on the GUI thread. Feed requests go through FeedParser, and
 * every parse result is printed. fetchFeed passes an RSS channel to the GUI thread, while
 * readFeedEpisodes turns it into episodes inside the parser's callback and sends its transfers
 * through the caller's queue. On any failure the completion does not run.
 */
#include "Services/FetchContent.h"

#include "Model/SearchResults.h"
#include "Services/FeedConversion.h"
#include "Services/SettingsKeys.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/MainQueue.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlText.h"

#include <QThreadPool>
#include <algorithm>

FetchContent& FetchContent::shared()
{
    static FetchContent instance;
    return instance;
}

QUrl FetchContent::directoryUrl(QList<QPair<QString, QString>> query)
{
    // Sorting by key makes the same query give the same address whatever the order of its pairs,
    // so {term, media} becomes "media=podcast&term=…"; being stable, pairs with equal keys keep
    // their order.
    std::stable_sort(query.begin(), query.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArrayList pairs;
    for (const auto& [key, value] : query) {
        // Only unreserved characters, "/" and "?" stay as they are.
        pairs.append(QUrl::toPercentEncoding(key, "/?") + '=' + QUrl::toPercentEncoding(value, "/?"));
    }
    QByteArray base = SettingsKeys::directoryBaseUrl().toUtf8();
    // Trailing slashes are dropped so that a base ending in "/" or "//" joins "search" with
    // exactly one "/".
    while (base.endsWith('/')) {
        base.chop(1);
    }
    // The pairs are already percent-encoded, and fromEncoded takes the bytes as they are, so
    // nothing is encoded twice.
    return QUrl::fromEncoded(base + "/search?" + pairs.join('&'));
}

void FetchContent::searchPodcasts(const QString& term, PodcastsCompletion completion)
{
    requestDirectory(directoryUrl({{QStringLiteral("term"), term}, {QStringLiteral("media"), QStringLiteral("podcast")}}),
                     std::move(completion));
}

void FetchContent::fetchTopPodcasts(const QString& genreId, const std::optional<QString>& limit, const QString& country,
                                    PodcastsCompletion completion)
{
    // Without a limit, up to 200 podcasts are asked for.
    requestDirectory(directoryUrl({{QStringLiteral("term"), QStringLiteral("podcast")},
                                   {QStringLiteral("genreId"), genreId},
                                   {QStringLiteral("limit"), limit.value_or(QStringLiteral("200"))},
                                   {QStringLiteral("country"), country}}),
                     std::move(completion));
}

namespace {
// A directory answer of 200 podcasts is about half a megabyte; one far larger is no answer.
constexpr qint64 maximumDirectoryAnswerBytes = 8 * 1024 * 1024;
} // namespace

void FetchContent::requestDirectory(const QUrl& url, PodcastsCompletion completion)
{
    // The status is not examined: an error page simply fails to decode.
    HttpClient::shared().get(url, [completion = std::move(completion)](const HttpClient::Response& response) {
        // A failed request is only printed, and the completion never runs.
        if (response.failed()) {
            Console::print(QStringLiteral("iTunes search failed ") + response.error);
            return;
        }
        // An empty body is dropped silently: nothing is printed and there is no completion.
        if (response.body.isEmpty()) {
            return;
        }
        // Decoding an answer of many results takes long: it is done off the GUI thread.
        QThreadPool::globalInstance()->start([completion, body = response.body] {
            QString error;
            const std::optional<QJsonValue> json = Json::parse(body, &error);
            std::optional<SearchResults> results = json ? SearchResults::fromJson(*json, &error) : std::nullopt;
            // The error holds either the JSON parse error or the decoding error, whichever stopped
            // the results.
            MainQueue::async([completion, results = std::move(results), error] {
                if (!results) {
                    Console::print(QStringLiteral("Failed to decode: ") + error);
                    return;
                }
                completion(results->results);
            });
        });
    }, maximumDirectoryAnswerBytes);
}

void FetchContent::fetchFeed(const QString& urlString, FeedCompletion completion)
{
    const std::optional<QUrl> url = urlFromString(urlString);
    // An address that urlFromString cannot read ends the request silently, with no completion.
    if (!url) {
        return;
    }
    QThreadPool::globalInstance()->start([this, url = *url, completion = std::move(completion)]() mutable {
        parseFeed(url, std::move(completion));
    });
}

namespace {

// Every feed read prints its parse result (and a failure's error); only an RSS channel goes on.
std::optional<RSSFeed> reportedRssFeed(const FeedParseResult& result)
{
    Console::print(result.description());
    if (result.isFailure()) {
        Console::print(result.error);
        return std::nullopt;
    }
    // A feed that parsed in another format has already been printed but goes no further.
    if (result.format != FeedFormat::rss) {
        return std::nullopt;
    }
    return result.rss;
}

} // namespace

void FetchContent::parseFeed(const QUrl& url, FeedCompletion completion)
{
    FeedParser(url).parseAsync([completion = std::move(completion)](const FeedParseResult& result) {
        if (std::optional<RSSFeed> feed = reportedRssFeed(result)) {
            MainQueue::async([completion, feed = std::move(*feed)] { completion({feed}); });
        }
    });
}

void FetchContent::readFeedEpisodes(const QUrl& url, TransferQueue& transfers, EpisodesCompletion completion)
{
    FeedParser(url).parseAsync(
        [completion = std::move(completion)](const FeedParseResult& result) {
            if (const std::optional<RSSFeed> feed = reportedRssFeed(result)) {
                // The episodes are made and passed on in the parser's callback, with no hop to the
                // GUI thread as fetchFeed makes.
                completion(makeEpisodes(*feed));
            }
        },
        &transfers);
}
