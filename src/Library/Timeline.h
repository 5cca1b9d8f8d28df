#pragma once
// The timeline of recent episodes: the newest distinct titles across all subscriptions.
#include "Model/Episode.h"

#include <QList>
#include <QStringList>
#include <limits>

namespace Timeline {

inline constexpr int length = 20;

// The timeline after one feed's episodes arrived: appended to it, then every title kept only
// at its first occurrence (an entry already listed wins over its new copy), then the `length`
// newest by publication date, listed newest first or, with newestFirst false, oldest first.
// Entries with equal dates keep the order they had.
QList<EpisodePtr> merged(QList<EpisodePtr> timeline, const QList<EpisodePtr>& feedEpisodes, bool newestFirst);

// The episodes of a feed that can reach the timeline, for merging in their place: every title
// at its first occurrence, then the 2 x `length` newest, newest first (equal dates in feed
// order), of those the ones published after `floor` (see below). Any thread.
QList<EpisodePtr> candidates(const QList<EpisodePtr>& feedEpisodes, double floor = -std::numeric_limits<double>::infinity());

// The publication date an episode must pass to enter the timeline: that of its oldest entry
// once it holds `length` entries, else minus infinity. An entry leaves only for newer ones, so
// the floor of a timeline never falls as feeds merge into it.
double entryFloor(const QList<EpisodePtr>& timeline);

// The podcast an entry of the timeline was read from, as the one-title list that goes into
// GlobalStruct::extraDetails when the entry is played; empty when the entry is not known.
QStringList podcastOf(const Episode& entry);

} // namespace Timeline
