#pragma once
// A parsed RSS channel turned into the program's podcast and episodes, with the readers of the two
// item values that need more than copying: the publication date and the iTunes duration.
#include "Model/Episode.h"
#include "Model/Podcast.h"
#include "platform/net/FeedParser.h"

#include <QDateTime>
#include <QList>
#include <QStringView>
#include <QUrl>
#include <optional>

// The podcast of a channel read from `address`: its title, iTunes author, image (the
// <image> url, else the iTunes image), item count (absent without items), the address as
// its feed, its first iTunes category and its explicit flag.
PodcastPtr makePodcast(const RSSFeed& feed, const QUrl& address);

// One episode per item of the channel, in document order; an item without an image of its
// own takes the channel's iTunes image. No item is skipped. Any thread; no side effects.
QList<EpisodePtr> makeEpisodes(const RSSFeed& feed);

// The episode of one item, from the item alone: a missing title, description, author or
// enclosure gives "", a missing or unreadable date the current date and time, a missing or
// unreadable duration none.
EpisodePtr makeEpisode(const RSSFeedItem& item);

// <pubDate>: RFC 822/1123 (weekday, its comma and seconds optional, zone required:
// +hhmm/-hhmm, GMT, UT, UTC, Z or a US zone name; a zone name after a numeric offset is
// ignored), else RFC 3339 / ISO 8601. Surrounding white space is ignored. nullopt when the
// text is in none of these forms or names no real date.
std::optional<QDateTime> readFeedDate(QStringView text);

// <itunes:duration>: the text split at ":" into whole numbers (a sign allowed, none
// negative), the last counting seconds, each earlier one 60 times the next; pieces are not
// limited to 59. nullopt for anything else ("12.5", "45 min", an empty piece) and for more
// than 2^53 seconds.
std::optional<double> readFeedDuration(QStringView text);
