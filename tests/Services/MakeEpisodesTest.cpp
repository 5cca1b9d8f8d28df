#include "Services/FeedConversion.h"
#include "platform/foundation/Clock.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
RSSFeed fixtureFeed(const QString& name)
{
    QFile file(QStringLiteral(VELLORAPH_FIXTURES_DIR "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const FeedParseResult result = FeedParser::parse(file.readAll());
    EXPECT_EQ(result.format, FeedFormat::rss) << result.error.toStdString();
    return result.rss;
}

struct FixedClock {
    explicit FixedClock(const QDateTime& now) { Clock::setDateTimeSource([now] { return now; }); }
    ~FixedClock() { Clock::setDateTimeSource({}); }
};
} // namespace

TEST(MakeEpisodes, OneEpisodePerItemInDocumentOrderWithFallbacks)
{
    const QDateTime now(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    FixedClock clock(now);
    const QList<EpisodePtr> episodes = makeEpisodes(fixtureFeed(QStringLiteral("feed-items-missing-values.xml")));
    ASSERT_EQ(episodes.size(), 3);

    const Episode& first = *episodes[0];
    EXPECT_EQ(first.title, QStringLiteral("Newer first in the file"));
    EXPECT_EQ(first.pubDateTime(), QDateTime(QDate(2020, 7, 7), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(first.descriptionLabel, QStringLiteral("<p>Hello <b>world</b></p>"));
    EXPECT_EQ(first.author, QStringLiteral("Host"));
    EXPECT_EQ(first.imageUrl, QStringLiteral("https://example.com/own.jpg"));
    EXPECT_EQ(first.streamUrl, QStringLiteral("https://example.com/2.mp3"));
    EXPECT_EQ(first.duration, 3723.0);

    const Episode& second = *episodes[1];
    EXPECT_EQ(second.pubDateTime(), QDateTime(QDate(2020, 7, 5), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(second.author, QString()); // RSS <author> is not read
    EXPECT_EQ(second.imageUrl, QStringLiteral("https://example.com/show.jpg"));
    EXPECT_FALSE(second.duration);

    const Episode& third = *episodes[2];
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
    EXPECT_FALSE(episodes[0]->imageUrl);

    EXPECT_TRUE(makeEpisodes(FeedParser::parse("<rss><channel><title>Empty</title></channel></rss>").rss).isEmpty());
}
