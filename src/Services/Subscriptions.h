#pragma once
// The subscriptions as the list panel, the genre and artist list and the podcast page change
// them. A podcast counts as subscribed when the list holds that very record or one with the
// same non-empty feed address: the directory hands out new records after every chart reload
// and restart, and subscribing one of those must not list the podcast a second time.
#include "Model/Podcast.h"

namespace Subscriptions {

bool contains(const PodcastPtr& podcast);

// Appends the podcast unless it is subscribed already, saves "bookmarkedPodcasts.json"
// (mirrored when the save succeeded) and sends the subscriptions to the watch.
void subscribe(const PodcastPtr& podcast);

// Removes the podcast and every subscription with its feed address, and saves the list.
void unsubscribe(const PodcastPtr& podcast);

} // namespace Subscriptions
