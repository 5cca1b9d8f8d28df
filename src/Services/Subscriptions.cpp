/*
 * Keeps the subscriptions in GlobalStruct::bookmarkedPodcasts and uses isSamePodcast for every
 * lookup and removal; subscribe and unsubscribe change the list in memory, then save it, and only
 * subscribe also sends it to the watch.
 */
#include "Services/Subscriptions.h"

#include "Model/GlobalStruct.h"
#include "Other/GlobalExtensions.h"
#include "Services/LibraryFiles.h"
#include "Services/WatchSessionManager.h"

namespace {

bool isSamePodcast(const Podcast& subscription, const Podcast& podcast)
{
    if (&subscription == &podcast) {
        return true;
    }
    const QString feed = podcast.feedUrl.value_or(QString());
    const QString subscribedFeed = subscription.feedUrl.value_or(QString());
    // Feed addresses decide only when both are non-empty; an absent address and an empty one both
    // fall through to the title comparison.
    if (!feed.isEmpty() && !subscribedFeed.isEmpty()) {
        return subscribedFeed == feed;
    }
    return subscription.trackName == podcast.trackName;
}

} // namespace

QList<PodcastPtr> Subscriptions::matching(const PodcastPtr& podcast)
{
    QList<PodcastPtr> matches;
    for (const PodcastPtr& subscription : std::as_const(GlobalStruct::bookmarkedPodcasts)) {
        if (isSamePodcast(*subscription, *podcast)) {
            matches.append(subscription);
        }
    }
    return matches;
}

bool Subscriptions::contains(const PodcastPtr& podcast)
{
    return !matching(podcast).isEmpty();
}

void Subscriptions::subscribe(const PodcastPtr& podcast)
{
    if (!contains(podcast)) {
        GlobalStruct::bookmarkedPodcasts.append(podcast);
    }
    // Runs even when nothing was appended, before the save.
    GlobalStruct::bookmarkedPodcasts = removingDuplicates(GlobalStruct::bookmarkedPodcasts);
    LibraryFiles::save(LibraryFile::BookmarkedPodcasts);
    WatchSessionManager::shared().sendBookmarks();
}

void Subscriptions::unsubscribe(const PodcastPtr& podcast)
{
    // Removes every match, not only the first, so a podcast held by several matching records
    // leaves no subscription behind.
    GlobalStruct::bookmarkedPodcasts.removeIf(
        [&](const PodcastPtr& subscription) { return isSamePodcast(*subscription, *podcast); });
    LibraryFiles::save(LibraryFile::BookmarkedPodcasts);
}
