// The timeline of recent episodes and automatic downloads.
#include "Library/Timeline.h"

#include "Model/GlobalStruct.h"
#include "Player/ViewController.h"
#include "Services/DownloadPaths.h"
#include "Services/DownloadService.h"
#include "Services/FetchContent.h"
#include "platform/foundation/MainQueue.h"
#include "platform/net/TransferQueue.h"
#include "platform/net/UrlText.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// The feed reads of the timeline, bounded per host like the downloads: every run reads the
// whole library, and most of it often lives on one hosting service.
TransferQueue& feedReads()
{
    static TransferQueue reads(2, 4);
    return reads;
}

quint64 latestRun = 0;

// Enough that a library of a few dozen feeds is queued at once, few enough to take well under a
// millisecond.
constexpr qsizetype readsQueuedPerTurn = 100;

// The title of the subscription each entry was read from, for the entries on the timeline.
QHash<const Episode*, QString>& entryPodcasts()
{
    static QHash<const Episode*, QString> titles;
    return titles;
}

// The entries at the first occurrence of their title, newest first; equal dates keep their order.
QList<EpisodePtr> distinctNewestFirst(const QList<EpisodePtr>& episodes, qsizetype limit)
{
    QList<EpisodePtr> distinct;
    QSet<QString> titles;
    for (const EpisodePtr& episode : episodes) {
        if (!titles.contains(episode->title)) {
            titles.insert(episode->title);
            distinct.append(episode);
        }
    }
    std::stable_sort(distinct.begin(), distinct.end(), [](const EpisodePtr& a, const EpisodePtr& b) { return a->pubDate > b->pubDate; });
    distinct.resize(std::min(distinct.size(), limit));
    return distinct;
}

// Queues the feed reads of the run's subscriptions from `first` on, a slice each turn of the event
// loop, so that a library of thousands never holds the window up for all of its reads at once.
// `floor` is the timeline's floor as the run's merges raise it: each feed is cut down by it off
// the GUI thread, and in a large library most feeds bring nothing newer, so nothing of them
// reaches the GUI thread.
void queueReads(const QPointer<ViewController>& screen, quint64 run, const QList<PodcastPtr>& subscriptions, qsizetype first,
                const std::shared_ptr<std::atomic<double>>& floor)
{
    if (!screen || run != latestRun) {
        return;
    }
    const qsizetype end = std::min(subscriptions.size(), first + readsQueuedPerTurn);
    for (qsizetype index = first; index < end; ++index) {
        const PodcastPtr& podcast = subscriptions.at(index);
        const std::optional<QUrl> url = urlFromString(podcast->feedUrl.value_or(QString()));
        if (!url) {
            continue;
        }
        const std::optional<QString> title = podcast->trackName;
        FetchContent::shared().readFeedEpisodes(*url, feedReads(), [screen, run, title, floor](const QList<EpisodePtr>& episodes) {
            // The feed is cut down here, off the GUI thread, to what can still reach the timeline.
            MainQueue::async([screen, run, title, floor, candidates = Timeline::candidates(episodes, *floor)] {
                if (screen && run == latestRun) {
                    for (const EpisodePtr& episode : candidates) {
                        entryPodcasts().insert(episode.get(), title.value_or(QString()));
                    }
                    screen->mergeTimelineFeed(candidates);
                    *floor = Timeline::entryFloor(GlobalStruct::timelineEpisodes);
                }
            });
        });
    }
    if (end < subscriptions.size()) {
        MainQueue::async([screen, run, subscriptions, end, floor] { queueReads(screen, run, subscriptions, end, floor); });
    }
}

} // namespace

QList<EpisodePtr> Timeline::merged(QList<EpisodePtr> timeline, const QList<EpisodePtr>& feedEpisodes, bool newestFirst)
{
    timeline.append(feedEpisodes);
    QList<EpisodePtr> kept = distinctNewestFirst(timeline, length);
    if (!newestFirst) {
        std::stable_sort(kept.begin(), kept.end(), [](const EpisodePtr& a, const EpisodePtr& b) { return a->pubDate < b->pubDate; });
    }
    return kept;
}

QStringList Timeline::podcastOf(const Episode& entry)
{
    const auto title = entryPodcasts().constFind(&entry);
    return title == entryPodcasts().cend() ? QStringList() : QStringList{*title};
}

QList<EpisodePtr> Timeline::candidates(const QList<EpisodePtr>& feedEpisodes, double floor)
{
    // At most `length` of a feed's distinct titles lose to entries of the timeline (which holds
    // no more than `length`), so what merges from this feed lies within its 2 x `length` newest.
    // An episode no newer than a full timeline's oldest entry sorts below all of them (equal
    // dates keep the listed entry first) and never stays.
    QList<EpisodePtr> newest = distinctNewestFirst(feedEpisodes, 2 * length);
    newest.removeIf([floor](const EpisodePtr& episode) { return episode->pubDate <= floor; });
    return newest;
}

double Timeline::entryFloor(const QList<EpisodePtr>& timeline)
{
    if (timeline.size() < length) {
        return -std::numeric_limits<double>::infinity();
    }
    return (*std::min_element(timeline.begin(), timeline.end(), [](const EpisodePtr& a, const EpisodePtr& b) {
        return a->pubDate < b->pubDate;
    }))->pubDate;
}

void ViewController::createTimeline()
{
    // A new run supersedes the last one: its reads still waiting are dropped, and those
    // already under way merge nothing, so two runs never interleave their merges.
    const quint64 run = ++latestRun;
    feedReads().clearWaiting();
    queueReads(this, run, GlobalStruct::bookmarkedPodcasts, 0,
               std::make_shared<std::atomic<double>>(Timeline::entryFloor(GlobalStruct::timelineEpisodes)));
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
    QHash<const Episode*, QString> listed; // the podcasts of entries that left the timeline go
    for (const EpisodePtr& entry : std::as_const(GlobalStruct::timelineEpisodes)) {
        if (const auto title = entryPodcasts().constFind(entry.get()); title != entryPodcasts().cend()) {
            listed.insert(entry.get(), *title);
        }
    }
    entryPodcasts() = listed;
    NotificationCenter::defaultCenter().post(QStringLiteral("refreshTable"), this);
}

void ViewController::downloadEpisode(const EpisodePtr& episode)
{
    if (DownloadPaths::isDownloaded(*episode) || DownloadService::shared().wasRefusedAsNotAudio(*episode)) {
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
