/*
 * Tests the feed readers in FeedConversion. readFeedDate is given RFC 822 and ISO 8601 texts with
 * various zones and forms, along with texts that must give no date. readFeedDuration is given
 * colon-separated pieces read in base 60, with bounds where a double stops being exact or finite.
 */
#include "Services/FeedConversion.h"

#include <gtest/gtest.h>

namespace {
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    // QDateTime equality compares instants, so a date read with any offset equals its UTC
    // counterpart.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}
} // namespace

TEST(FeedDates, ReadsRfc822AndIso8601Forms)
{
    const struct {
        const char* text;
        QDateTime expected;
    } cases[] = {
        {"Sun, 5 Jul 2020 10:00:00 GMT", utc(2020, 7, 5, 10, 0)},
        {"5 Jul 2020 10:00 GMT", utc(2020, 7, 5, 10, 0)},
        {"  \n Sun, 05 Jul 2020 10:00:00 +0000 \n", utc(2020, 7, 5, 10, 0)},
        {"Sun, 05 Jul 2020 10:00:00 -0500", utc(2020, 7, 5, 15, 0)},
        {"Sun, 05 Jul 2020 10:00 +0130", utc(2020, 7, 5, 8, 30)},
        {"Tues, 7 Jul 2020 10:00:00 EDT", utc(2020, 7, 7, 14, 0)},
        {"7 Jul 2020 23:30:00 PST", utc(2020, 7, 8, 7, 30)},
        {"Mon, 29 Feb 2016 00:00:00 UT", utc(2016, 2, 29, 0, 0)},
        {"Mon, 6 Jul 2020 10:00:00 UTC", utc(2020, 7, 6, 10, 0)},
        {"6 Jul 2020 10:00:00 Z", utc(2020, 7, 6, 10, 0)},
        {"Mon,6 July 20 10:00:00 gmt", utc(2020, 7, 6, 10, 0)},
        {"Thu, 01 Jan 98 00:00:00 +0000", utc(1998, 1, 1, 0, 0)},
        {"Sat 25 Sep 2010 01:30:00 GMT", utc(2010, 9, 25, 1, 30)},
        {"Mon, 19 Jul 2021 16:14:29 +0000 EST", utc(2021, 7, 19, 16, 14, 29)},
        {"Mon, 19 Jul 2021 18:14:29 +0200 CEST", utc(2021, 7, 19, 16, 14, 29)},
        {"2020-07-05T10:00:00Z", utc(2020, 7, 5, 10, 0)},
        {"2020-07-05T12:00:00+02:00", utc(2020, 7, 5, 10, 0)},
        {"2020-07-05T10:00:00.250-0100", QDateTime(QDate(2020, 7, 5), QTime(11, 0, 0, 250), Qt::UTC)},
        {"2020-07-05", utc(2020, 7, 5, 0, 0)},
    };
    for (const auto& c : cases) {
        const std::optional<QDateTime> date = readFeedDate(QString::fromUtf8(c.text));
        ASSERT_TRUE(date) << c.text;
        EXPECT_EQ(*date, c.expected) << c.text << " read as " << date->toString(Qt::ISODateWithMs).toStdString();
    }
}

TEST(FeedDates, RefusesTextsThatNameNoDate)
{
    // Refused: no zone, June 31, hour 25, an unknown zone, a month name not in the list, and two
    // zone names with no offset or a doubled one.
    for (const char* text : {"Jul 5, 2020", "", "yesterday", "Sun, 5 Jul 2020 10:00:00", "Sun, 31 Jun 2020 10:00:00 GMT",
                             "Sun, 5 Jul 2020 25:00:00 GMT", "5 Jul 2020 10:00:00 XYZ", "2020-13-01T00:00:00Z",
                             "Sun, 5 Foo 2020 10:00:00 GMT", "Mon, 19 Jul 2021 16:14:29 GMT EST",
                             "Mon, 19 Jul 2021 16:14:29 +0000 EST EST"}) {
        EXPECT_FALSE(readFeedDate(QString::fromUtf8(text))) << text;
    }
}

TEST(FeedDurations, ReadsColonSeparatedWholeNumbers)
{
    const struct {
        const char* text;
        std::optional<double> seconds;
    } cases[] = {
        {"3600", 3600},     {"75:00", 4500},      {"1:02:03", 3723},  {"61:00", 3660},    {"00:45", 45},
        {"00:60:05", 3605}, {"1:00:00:00", 216000}, {"+5", 5},        {"-0", 0},          {"12.5", std::nullopt},
        {"1:-2", std::nullopt}, {"1:xx", std::nullopt}, {"", std::nullopt}, {"45 min", std::nullopt},
        {":30", std::nullopt}, {"1::2", std::nullopt}, {" 30", std::nullopt}, {"99999999999999999999", std::nullopt},
        {"9007199254740992", 9007199254740992.0}, {"9007199254740993", std::nullopt},
        {"150119987579:59:59:59:59", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readFeedDuration(QString::fromUtf8(c.text)), c.seconds) << '"' << c.text << '"';
    }
}

// A scanner that asks QChar::isDigit() sees a digit of another script where its number
// reader sees none, and waits for ever for it to be read.
TEST(FeedDates, DigitsOfOtherScriptsEndTheReadingWithoutADate)
{
    for (const char16_t* text : {u"2020-07-05T10:00:00.0\u0663", u"2020-07-05T10:00:00.\u0663", u"2020-07-0\u0665",
                                 u"Sun, \u0665 Jul 2020 10:00:00 GMT", u"Sun, 5 Jul 2020 10:00:00 +0\u066300"}) {
        // Each text must end without a date and must finish at all, not loop on the other-script
        // digit.
        EXPECT_FALSE(readFeedDate(QStringView(text))) << QString::fromUtf16(text).toStdString();
    }
}

// 60 raised to the 174th power is beyond a double: a long run of pieces once gave an
// infinite or NaN duration, which no library file can save.
TEST(FeedDurations, ManyColonPiecesGiveAFiniteDurationOrNone)
{
    // 176 zero pieces. Leading zeros add nothing, so zeros + ":5" is 5. A 1 in front would be
    // 60^176 and is refused.
    const QString zeros = QStringLiteral("0:").repeated(175) + u'0';
    EXPECT_EQ(readFeedDuration(zeros), 0.0);
    EXPECT_EQ(readFeedDuration(QStringLiteral("1:") + zeros), std::nullopt);
    EXPECT_EQ(readFeedDuration(zeros + QStringLiteral(":5")), 5.0);
}
