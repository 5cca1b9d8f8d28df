// The timeline of recent episodes and automatic downloads.
#include "Library/Timeline.h"

#include "Model/GlobalStruct.h"
#include "Player/ViewController.h"
#include "Services/DownloadPaths.h"
#include "Services/DownloadService.h"
#include "Services/FetchContent.h"
#include "platform/net/TransferQueue.h"
#include "platform/net/UrlText.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

namespace {

// The feed reads of the timeline, bounded per host like the downloads: every run reads the
// whole library, and most of it often lives on one hosting service.
TransferQueue& feedReads()
{
    static TransferQueue reads(2, 4);
    return reads;
}

quint64 latestRun = 0;

} // namespace

QList<EpisodePtr> Timeline::merged(QList<EpisodePtr> timeline, const QList<EpisodePtr>& feedEpisodes, bool newestFirst)
{
    timeline.append(feedEpisodes);
    QList<EpisodePtr> distinct;
    QSet<QString> titles;
    for (EpisodePtr& episode : timeline) {
        if (!titles.contains(episode->title)) {
            titles.insert(episode->title);
            distinct.append(std::move(episode));
        }
    }
    std::stable_sort(distinct.begin(), distinct.end(), [](const EpisodePtr& a, const EpisodePtr& b) { return a->pubDate > b->pubDate; });
    distinct.resize(std::min(distinct.size(), qsizetype(length)));
    if (!newestFirst) {
        std::stable_sort(distinct.begin(), distinct.end(), [](const EpisodePtr& a, const EpisodePtr& b) { return a->pubDate < b->pubDate; });
    }
    return distinct;
}

void ViewController::createTimeline()
{
    // A new run supersedes the last one: its reads still waiting are dropped, and those
    // already under way merge nothing, so two runs never interleave their merges.
    const quint64 run = ++latestRun;
    feedReads().clearWaiting();
    const QPointer<ViewController> screen(this);
    for (const PodcastPtr& podcast : GlobalStruct::bookmarkedPodcasts) {
        const std::optional<QUrl> url = urlFromString(podcast->feedUrl.value_or(QString()));
        if (!url) {
            continue;
        }
        FetchContent::shared().readFeedEpisodes(*url, feedReads(), [screen, run](const QList<EpisodePtr>& episodes) {
            if (screen && run == latestRun) {
                screen->mergeTimelineFeed(episodes);
            }
        });
    }
    if (GlobalStruct::autoDownloads) {
        // None of this run's feeds has arrived yet: this downloads what earlier runs merged.
        for (const EpisodePtr& episode : GlobalStruct::timelineEpisodes) {
            downloadEpisode(episode);
        }
    }
}

void ViewController::mergeTimelineFeed(const QList<EpisodePtr>& episodes)
{
    GlobalStruct::timelineEpisodes = Timeline::merged(GlobalStruct::timelineEpisodes, episodes, GlobalStruct::currentOrderNormal2);
    NotificationCenter::defaultCenter().post(QStringLiteral("refreshTable"), this);
}

void ViewController::downloadEpisode(const EpisodePtr& episode)
{
    if (DownloadPaths::isDownloaded(episode->title)) {
        return;
    }
    DownloadService::shared().download(*episode);
}

void ViewController::toggleAutomaticDownloads()
{
    // Lasts until the program quits: the menu bar's switch stores nothing, the Library
    // section menu's does.
    GlobalStruct::autoDownloads = !GlobalStruct::autoDownloads;
}
