#include "platform/foundation/KeyedArchive.h"

#include <gtest/gtest.h>

TEST(KeyedArchive, RoundTripsEveryEntryKind)
{
    KeyedArchive archive(QStringLiteral("Episode"));
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    archive.encode(QStringLiteral("title"), QStringLiteral("Ünïcode"));
    archive.encode(QStringLiteral("duration"), 1800.5);
    archive.encode(QStringLiteral("blob"), QByteArray("\x00\xff", 2));
    archive.encode(QStringLiteral("pubDate"), date);
    archive.encode(QStringLiteral("tint"), Color::rgb255(230, 128, 67));

    const std::optional<KeyedArchive> back = KeyedArchive::fromData(archive.toData());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->className(), QStringLiteral("Episode"));
    EXPECT_EQ(back->text(QStringLiteral("title")), QStringLiteral("Ünïcode"));
    EXPECT_EQ(back->number(QStringLiteral("duration")), 1800.5);
    EXPECT_EQ(back->data(QStringLiteral("blob")), QByteArray("\x00\xff", 2));
    EXPECT_EQ(back->date(QStringLiteral("pubDate")), date);
    EXPECT_TRUE(back->color(QStringLiteral("tint")) == Color::rgb255(230, 128, 67));
    // A mistyped or missing entry reads as absent.
    EXPECT_FALSE(back->number(QStringLiteral("title")));
    EXPECT_FALSE(back->text(QStringLiteral("nothing")));
}

TEST(KeyedArchive, ColoursKeepSystemNamesAndGarbageIsNoArchive)
{
    const auto indigo = KeyedArchive::unarchivedColor(KeyedArchive::archivedColor(Color::systemIndigo()));
    ASSERT_TRUE(indigo);
    EXPECT_EQ(indigo->systemName(), QStringLiteral("systemIndigo"));
    EXPECT_NE(indigo->resolved(false), indigo->resolved(true));

    EXPECT_FALSE(KeyedArchive::fromData("not an archive"));
    EXPECT_FALSE(KeyedArchive::unarchivedColor(KeyedArchive(QStringLiteral("Podcast")).toData()));
    EXPECT_FALSE(KeyedArchive::unarchivedColor(QByteArray()));
}
