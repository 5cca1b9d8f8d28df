/*
 * Checks that makeEpisodes turns a parsed RSS feed into one Episode per item, in the order the
 * items appear in the file, and which fallbacks fill the values an item lacks. Feeds come either
 * from fixture files through fixtureFeed or from inline strings given to FeedParser::parse, and
 * each test passes the resulting RSSFeed to makeEpisodes. FixedClock pins the Clock date-time
 * source for the tests that depend on the current time, so an item without a usable date gets a
 * known publication time. Further tests cover damaged input: a misnested description, a missing
 * channel start tag, and dates outside the strict form.
 */
#include "Services/FeedConversion.h"
#include "platform/foundation/Clock.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
// Failures are reported with EXPECT rather than ASSERT because gtest's ASSERT macros can only
// return from void functions, so the caller still receives result.rss even when the file did not
// open or parse.
RSSFeed fixtureFeed(const QString& name)
{
    QFile file(QStringLiteral(VELLORAPH_FIXTURES_DIR "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const FeedParseResult result = FeedParser::parse(file.readAll());
    // The streamed parser error is printed only when the format check fails.
    EXPECT_EQ(result.format, FeedFormat::rss) << result.error.toStdString();
    return result.rss;
}

// Scope guard: the constructor installs a source that always returns the captured instant, and the
// destructor hands Clock an empty function when the guard goes out of scope.
struct FixedClock {
    explicit FixedClock(const QDateTime& now) { Clock::setDateTimeSource([now] { return now; }); }
    ~FixedClock() { Clock::setDateTimeSource({}); }
};
} // namespace

TEST(MakeEpisodes, OneEpisodePerItemInDocumentOrderWithFallbacks)
{
    // Expected date of the third item, which has no date of its own.
    const QDateTime now(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    FixedClock clock(now);
    // The first item is dated 2020-07-07 and the second 2020-07-05, so the expected order shows
    // that episodes keep file order and are not sorted by date.
    const QList<EpisodePtr> episodes = makeEpisodes(fixtureFeed(QStringLiteral("feed-items-missing-values.xml")));
    ASSERT_EQ(episodes.size(), 3);

    const Episode& first = *episodes[0];
    EXPECT_EQ(first.title, QStringLiteral("Newer first in the file"));
    EXPECT_EQ(first.pubDateTime(), QDateTime(QDate(2020, 7, 7), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(first.descriptionLabel, QStringLiteral("<p>Hello <b>world</b></p>"));
    EXPECT_EQ(first.author, QStringLiteral("Host"));
    EXPECT_EQ(first.imageUrl, QStringLiteral("https://example.com/own.jpg"));
    EXPECT_EQ(first.streamUrl, QStringLiteral("https://example.com/2.mp3"));
    // 3723 seconds is 1 h 2 min 3 s.
    EXPECT_EQ(first.duration, 3723.0);

    const Episode& second = *episodes[1];
    EXPECT_EQ(second.pubDateTime(), QDateTime(QDate(2020, 7, 5), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(second.author, QString()); // RSS <author> is not read
    // This item has no image of its own, so it takes the channel's image.
    EXPECT_EQ(second.imageUrl, QStringLiteral("https://example.com/show.jpg"));
    // The duration is optional and stays empty when the item gives none.
    EXPECT_FALSE(second.duration);

    const Episode& third = *episodes[2];
    // The third item gives no enclosure, no description and no date: the strings stay empty and
    // the date falls back to the fixed clock.
    EXPECT_EQ(third.streamUrl, QString());
    EXPECT_EQ(third.descriptionLabel, QString());
    EXPECT_EQ(third.pubDateTime(), now);
}

TEST(MakeEpisodes, NoChannelITunesImageLeavesItemsWithoutOneAndNoItemsGiveNothing)
{
    const FeedParseResult parsed = FeedParser::parse(
        "<rss><channel><image><url>https://example.com/rss.png</url></image><item><title>A</title></item></channel></rss>");
    const QList<EpisodePtr> episodes = makeEpisodes(parsed.rss);
    ASSERT_EQ(episodes.size(), 1);
    // Only a plain RSS channel image is present, and it is not used as a fallback.
    EXPECT_FALSE(episodes[0]->imageUrl);

    // A channel without items yields an empty list.
    EXPECT_TRUE(makeEpisodes(FeedParser::parse("<rss><channel><title>Empty</title></channel></rss>").rss).isEmpty());
}

TEST(MakeEpisodes, MisnestedDescriptionInTheFirstItemLosesNoLaterItem)
{
    const QList<EpisodePtr> episodes = makeEpisodes(fixtureFeed(QStringLiteral("feed-misnested-description.xml")));
    ASSERT_EQ(episodes.size(), 3);
    EXPECT_EQ(episodes[0]->title, QStringLiteral("One"));
    EXPECT_EQ(episodes[0]->streamUrl, QStringLiteral("https://example.com/1.mp3"));
    EXPECT_EQ(episodes[0]->duration, 60.0);
    // Texts after the fault are decoded as in a well-formed feed: HTML entities read,
    // bare ampersands kept, CDATA literal.
    EXPECT_EQ(episodes[1]->title, QString::fromUtf8("Two & more\u00a0after the fault"));
    EXPECT_EQ(episodes[1]->pubDateTime(), QDateTime(QDate(2020, 7, 5), QTime(10, 0), Qt::UTC));
    // The bare ampersand in the query string survives as written.
    EXPECT_EQ(episodes[1]->streamUrl, QStringLiteral("https://example.com/2.mp3?a=1&b=2"));
    EXPECT_EQ(episodes[2]->streamUrl, QStringLiteral("https://example.com/3.mp3"));
    // CDATA content is kept literally, so the entity text is not decoded.
    EXPECT_EQ(episodes[2]->descriptionLabel, QStringLiteral("<p>Keep &nbsp; as written</p>"));
    EXPECT_EQ(episodes[2]->imageUrl, QStringLiteral("https://example.com/show.jpg"));
}

TEST(MakeEpisodes, MissingChannelStartTagReadsTheItemsUnderRss)
{
    const RSSFeed feed = fixtureFeed(QStringLiteral("feed-missing-channel-start-tag.xml"));
    // The channel title is still read although the channel start tag is missing.
    EXPECT_EQ(feed.title, QStringLiteral("No Channel Tag"));
    const QList<EpisodePtr> episodes = makeEpisodes(feed);
    ASSERT_EQ(episodes.size(), 2);
    EXPECT_EQ(episodes[0]->streamUrl, QStringLiteral("https://example.com/1.mp3"));
    EXPECT_EQ(episodes[1]->streamUrl, QStringLiteral("https://example.com/2.mp3"));
    EXPECT_EQ(episodes[1]->imageUrl, QStringLiteral("https://example.com/show.jpg"));

    // Also in an otherwise well-formed document.
    const QList<EpisodePtr> wellFormed = makeEpisodes(FeedParser::parse("<rss><item><title>A</title></item></rss>").rss);
    ASSERT_EQ(wellFormed.size(), 1);
    EXPECT_EQ(wellFormed[0]->title, QStringLiteral("A"));
}

TEST(MakeEpisodes, DatesWithoutWeekdayCommaOrWithZoneWordAfterOffsetAreRead)
{
    // With the clock fixed, a date that fails to parse would show up as 2024-01-02 and fail the
    // comparison.
    FixedClock clock(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    const struct {
        const char* fixture;
        QDateTime expected;
    } cases[] = {
        {"feed-date-weekday-without-comma.xml", QDateTime(QDate(2010, 9, 25), QTime(1, 30), Qt::UTC)},
        {"feed-date-zone-word-after-offset.xml", QDateTime(QDate(2021, 7, 19), QTime(16, 14, 29), Qt::UTC)},
    };
    for (const auto& c : cases) {
        const QList<EpisodePtr> episodes = makeEpisodes(fixtureFeed(QString::fromUtf8(c.fixture)));
        // The fixture name is streamed so a failure names the case.
        ASSERT_EQ(episodes.size(), 1) << c.fixture;
        EXPECT_EQ(episodes[0]->pubDateTime(), c.expected) << c.fixture;
    }
}
