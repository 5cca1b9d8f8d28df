#include "Services/Subscriptions.h"

#include "Model/GlobalStruct.h"
#include "Other/GlobalExtensions.h"
#include "Services/LibraryFiles.h"
#include "Services/WatchSessionManager.h"

namespace {

bool isSamePodcast(const PodcastPtr& subscription, const PodcastPtr& podcast)
{
    if (subscription == podcast) {
        return true;
    }
    const QString feed = podcast->feedUrl.value_or(QString());
    return !feed.isEmpty() && subscription->feedUrl.value_or(QString()) == feed;
}

} // namespace

bool Subscriptions::contains(const PodcastPtr& podcast)
{
    return std::any_of(GlobalStruct::bookmarkedPodcasts.cbegin(), GlobalStruct::bookmarkedPodcasts.cend(),
                       [&](const PodcastPtr& subscription) { return isSamePodcast(subscription, podcast); });
}

void Subscriptions::subscribe(const PodcastPtr& podcast)
{
    if (!contains(podcast)) {
        GlobalStruct::bookmarkedPodcasts.append(podcast);
    }
    GlobalStruct::bookmarkedPodcasts = removingDuplicates(GlobalStruct::bookmarkedPodcasts);
    LibraryFiles::save(LibraryFile::BookmarkedPodcasts);
    WatchSessionManager::shared().sendBookmarks();
}

void Subscriptions::unsubscribe(const PodcastPtr& podcast)
{
    GlobalStruct::bookmarkedPodcasts.removeIf(
        [&](const PodcastPtr& subscription) { return isSamePodcast(subscription, podcast); });
    LibraryFiles::save(LibraryFile::BookmarkedPodcasts);
}
