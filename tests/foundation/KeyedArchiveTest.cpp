/*
 * Checks KeyedArchive, a class name plus typed entries that toData turns into bytes and fromData
 * reads back. Every entry kind must survive the round trip, and an entry read as the wrong kind or
 * under a missing key yields nothing. Colours pass through archivedColor and unarchivedColor and
 * keep a system colour's name. Dates are seconds counted from a fixed reference instant. A stored
 * number that no date can hold makes only that entry unreadable, and this is checked both on
 * hand-made bytes and on a settings file's data value.
 */
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

TEST(KeyedArchive, RoundTripsEveryEntryKind)
{
    KeyedArchive archive(QStringLiteral("Episode"));
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    archive.encode(QStringLiteral("title"), QStringLiteral("Ünïcode"));
    archive.encode(QStringLiteral("duration"), 1800.5);
    // The explicit length keeps the leading zero byte, which would otherwise end the literal.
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
    // A system colour comes back by its name, and it still resolves differently for false and
    // true, so it is not frozen to one shade.
    const auto indigo = KeyedArchive::unarchivedColor(KeyedArchive::archivedColor(Color::systemIndigo()));
    ASSERT_TRUE(indigo);
    EXPECT_EQ(indigo->systemName(), QStringLiteral("systemIndigo"));
    EXPECT_NE(indigo->resolved(false), indigo->resolved(true));

    EXPECT_FALSE(KeyedArchive::fromData("not an archive"));
    // A valid archive of another class is not taken for a colour, and neither are empty bytes.
    EXPECT_FALSE(KeyedArchive::unarchivedColor(KeyedArchive(QStringLiteral("Podcast")).toData()));
    EXPECT_FALSE(KeyedArchive::unarchivedColor(QByteArray()));
}

TEST(KeyedArchive, DatesBeyondWhatADateCanCountAreUnreadable)
{
    const auto dateOf = [](const char* seconds) {
        // Builds archive bytes by hand so that the date entry can hold numbers the encoder would
        // never write.
        const QByteArray bytes = R"({"archive":"velloraph.keyed.1","class":"Color","entries":{"d":{"date":)" +
                                 QByteArray(seconds) + "}}}";
        const std::optional<KeyedArchive> archive = KeyedArchive::fromData(bytes);
        EXPECT_TRUE(archive) << seconds; // the rest of the archive still reads
        return archive ? archive->date(QStringLiteral("d")) : std::nullopt;
    };
    // 9.3e15 is refused while 9.1e15 reads, so the accepted range ends between the two. Both signs
    // are checked.
    for (const char* outOfRange : {"1e16", "-1e16", "9.3e15", "1e300", "-1.7976931348623157e308"}) {
        EXPECT_FALSE(dateOf(outOfRange)) << outOfRange;
    }
    EXPECT_EQ(dateOf("0"), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    // Seconds are counted from the reference instant, which lies 978307200 s after the Unix epoch,
    // so this value reads as the epoch itself.
    EXPECT_EQ(dateOf("-978307200"), QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    EXPECT_TRUE(dateOf("9.1e15"));
    // A date with a fraction of a millisecond reads as the nearest millisecond, and what is
    // written of it reads back as the same date.
    const std::optional<QDateTime> fractional = dateOf("16501.1");
    ASSERT_TRUE(fractional);
    // 16501.1 s is 16501100 ms after the reference instant, so the tenth of a second is kept
    // exactly.
    EXPECT_EQ(fractional->toMSecsSinceEpoch() - dateOf("0")->toMSecsSinceEpoch(), 16501100);
    KeyedArchive again(QStringLiteral("Episode"));
    again.encode(QStringLiteral("d"), *fractional);
    // Writing the millisecond-exact date and reading it again must give the same QDateTime, so no
    // second rounding creeps in.
    EXPECT_EQ(KeyedArchive::fromData(again.toData())->date(QStringLiteral("d")), fractional);
    EXPECT_TRUE(dateOf("-9.1e15"));

    // A corrupt settings file reaches the archive through the tint colour: no colour, the
    // other settings unharmed.
    const UserDefaults settings(QStringLiteral(VELLORAPH_FIXTURES_DIR "/settings-tint-date-out-of-range.json"));
    const std::optional<QByteArray> tint = settings.dataValue(QStringLiteral("baseTint"));
    ASSERT_TRUE(tint);
    EXPECT_FALSE(KeyedArchive::unarchivedColor(*tint));
    // The bytes still parse as an archive; only the entry named color cannot be read as a date.
    ASSERT_TRUE(KeyedArchive::fromData(*tint));
    EXPECT_FALSE(KeyedArchive::fromData(*tint)->date(QStringLiteral("color")));
    EXPECT_EQ(settings.doubleValue(QStringLiteral("playbackSpeed")), 1.5);
}
