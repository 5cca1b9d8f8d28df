#pragma once
// The subscriptions as the list panel, the search results, the genre and artist list and the
// podcast page change them, and the one rule all of them use for "is this podcast subscribed".
// A subscription stands for a podcast when it is that very record, or when both have feed
// addresses and they are the same: the directory hands out new records after every chart
// reload and restart, and a podcast keeps its feed when its title changes (a renamed show,
// one added from OPML or a pasted address carries the feed's own title). Only when one of the
// two has no feed address do the titles decide, two missing titles counting as equal.
#include "Model/Podcast.h"

namespace Subscriptions {

// The subscriptions that stand for the podcast, in list order.
QList<PodcastPtr> matching(const PodcastPtr& podcast);
bool contains(const PodcastPtr& podcast);

// Appends the podcast unless it is subscribed already, saves "bookmarkedPodcasts.json"
// (mirrored when the save succeeded) and sends the subscriptions to the watch.
void subscribe(const PodcastPtr& podcast);

// Removes every subscription that stands for the podcast, and saves the list.
void unsubscribe(const PodcastPtr& podcast);

} // namespace Subscriptions
