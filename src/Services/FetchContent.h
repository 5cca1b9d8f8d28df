#pragma once
// The one way to the podcast directory (search and top charts) and to podcast feeds.
// Requests are independent and never retried or cancelled; every failure ends in a console
// line and no call of the completion. Completions run on the GUI thread.
#include "Model/Episode.h"
#include "Model/Podcast.h"
#include "platform/net/FeedParser.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class TransferQueue;

class FetchContent {
public:
    using PodcastsCompletion = std::function<void(const QList<PodcastPtr>& podcasts)>;
    using FeedCompletion = std::function<void(const QList<RSSFeed>& feeds)>; // always one element
    using EpisodesCompletion = std::function<void(const QList<EpisodePtr>& episodes)>;

    static FetchContent& shared();

    // Directory search: "term" = term, "media" = "podcast".
    void searchPodcasts(const QString& term, PodcastsCompletion completion);
    // Top charts: "term" = "podcast", "genreId", "limit" (absent: "200"), "country".
    void fetchTopPodcasts(const QString& genreId, const std::optional<QString>& limit, const QString& country,
                          PodcastsCompletion completion);

    // Reads and parses a feed on background threads; only an RSS feed reaches the completion.
    // A text that is no address returns at once.
    void fetchFeed(const QString& urlString, FeedCompletion completion);
    // The same for an address at hand, without the first background hop.
    void parseFeed(const QUrl& url, FeedCompletion completion);
    // The same read with its transfer waiting for a slot of `transfers` (called on the GUI
    // thread), and the feed converted into episodes off the GUI thread as well. Unlike the
    // others, this completion runs on the thread pool, so that the caller can go on there.
    void readFeedEpisodes(const QUrl& url, TransferQueue& transfers, EpisodesCompletion completion);

    // The directory address for these query pairs: the base address + "/search?" + the pairs
    // in ascending key order, each key and value percent-encoded ("%20" for a space).
    static QUrl directoryUrl(QList<QPair<QString, QString>> query);

private:
    FetchContent() = default;
    void requestDirectory(const QUrl& url, PodcastsCompletion completion);
};
