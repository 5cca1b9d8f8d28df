/*
 * Exercises Episode's two ways of being stored. fromJson is strict: it needs each required text
 * and a numeric pubDate and ignores unknown keys. toJson leaves absent optionals out, so writing
 * and parsing gives the same values back. The keyed archive path fills gaps with fallbacks
 * instead: empty texts, absent optionals and the current time from Clock. pubDate holds seconds
 * from the start of 2001 in UTC, and pubDateTime, referenceSeconds and dateFromReferenceSeconds
 * convert between the two forms.
 */
#include "Model/Episode.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/KeyedArchive.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Every text is fixed and only the image address, duration and date vary. The default date has six
// decimal places, so a round trip shows whether that precision survives.
EpisodePtr makeEpisode(std::optional<QString> imageUrl, std::optional<double> duration, double pubDate = 702123456.789123)
{
    return std::make_shared<Episode>(QStringLiteral("Ep 1"), pubDate, QStringLiteral("<p>Hi</p>"),
                                     QStringLiteral("Ann"), std::move(imageUrl), QStringLiteral("https://a/1.mp3"),
                                     duration);
}

std::optional<EpisodePtr> decode(const char* json)
{
    // The parse result is dereferenced without a check, so callers must pass text that is valid
    // JSON.
    return Episode::fromJson(*Json::parse(QByteArray(json)));
}

} // namespace

TEST(Episode, DecodesStrictly)
{
    struct Case {
        const char* json;
        bool ok;
    };
    // The five required keys go into each case in place of %1, so a case spells out only what it
    // adds or changes.
    const char* base = R"("title":"t","pubDate":1.5,"descriptionLabel":"d","author":"a","streamUrl":"s")";
    const Case cases[] = {
        {"{%1}", true},
        {R"({%1,"imageUrl":null,"duration":null})", true},
        {R"({%1,"imageUrl":"i","duration":12})", true},
        {R"({%1,"unknown":[1,2]})", true},
        {R"({%1,"duration":"12"})", false},
        {R"({%1,"imageUrl":3})", false},
        {R"({"title":"t","descriptionLabel":"d","author":"a","streamUrl":"s"})", false}, // no pubDate
        {R"({"title":"t","pubDate":null,"descriptionLabel":"d","author":"a","streamUrl":"s"})", false},
        {R"({"title":"t","pubDate":"2024-01-01","descriptionLabel":"d","author":"a","streamUrl":"s"})", false},
        {R"({"title":null,"pubDate":1,"descriptionLabel":"d","author":"a","streamUrl":"s"})", false},
        {R"({"title":"t","pubDate":1,"descriptionLabel":"d","author":"a"})", false},
        {R"({"title":"t","pubDate":1,"descriptionLabel":"d","author":7,"streamUrl":"s"})", false},
    };
    for (const Case& c : cases) {
        // Cases written out in full have no %1, so arg leaves them unchanged.
        const QByteArray json = QString::fromLatin1(c.json).arg(QString::fromLatin1(base)).toUtf8();
        const auto episode = Episode::fromJson(*Json::parse(json));
        EXPECT_EQ(episode.has_value(), c.ok) << json.constData();
    }
}

TEST(Episode, RoundTripsExactlyAndLeavesAbsentOptionalsOut)
{
    const EpisodePtr bare = makeEpisode(std::nullopt, std::nullopt);
    const QJsonObject object = bare->toJson();
    EXPECT_FALSE(object.contains(QStringLiteral("imageUrl")));
    EXPECT_FALSE(object.contains(QStringLiteral("duration")));
    // The object is written to bytes and parsed again, so the check covers the written text and
    // not just the object in memory.
    const auto back = Episode::fromJson(*Json::parse(*Json::write(object)));
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)->pubDate, 702123456.789123); // microseconds survive
    EXPECT_FALSE((*back)->imageUrl);
    EXPECT_FALSE((*back)->duration);
    EXPECT_EQ((*back)->title, QStringLiteral("Ep 1"));
    EXPECT_EQ((*back)->descriptionLabel, QStringLiteral("<p>Hi</p>"));
    EXPECT_EQ((*back)->author, QStringLiteral("Ann"));
    EXPECT_EQ((*back)->streamUrl, QStringLiteral("https://a/1.mp3"));

    const auto full = Episode::fromJson(*Json::parse(*Json::write(makeEpisode(QStringLiteral("i"), 61.25)->toJson())));
    ASSERT_TRUE(full);
    EXPECT_EQ((*full)->imageUrl, QStringLiteral("i"));
    EXPECT_EQ((*full)->duration, 61.25);
}

TEST(Episode, PubDateCountsSecondsFromTheStartOf2001)
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    const auto zero = decode(R"({"title":"t","pubDate":0,"descriptionLabel":"d","author":"a","streamUrl":"s"})");
    ASSERT_TRUE(zero);
    // Zero seconds is midnight at the start of 2001 in UTC. Negative values count backwards, so
    // -86400.5 lands one day and 500 milliseconds earlier.
    EXPECT_EQ((*zero)->pubDateTime(), reference);
    const auto before = decode(R"({"title":"t","pubDate":-86400.5,"descriptionLabel":"d","author":"a","streamUrl":"s"})");
    ASSERT_TRUE(before);
    EXPECT_EQ((*before)->pubDateTime(), reference.addMSecs(-86400500));
    EXPECT_EQ(Episode::referenceSeconds(reference.addSecs(3600)), 3600.0);
    // A value far beyond any representable date gives an invalid QDateTime, which callers can test
    // with isValid.
    EXPECT_FALSE(Episode::dateFromReferenceSeconds(1e300).isValid());
}

TEST(Episode, ListFailsWhenOneStoredEpisodeLacksItsDate)
{
    const QByteArray good = R"({"title":"t","pubDate":1,"descriptionLabel":"d","author":"a","streamUrl":"s"})";
    const QByteArray bad = R"({"title":"t","descriptionLabel":"d","author":"a","streamUrl":"s"})";
    EXPECT_EQ(Episode::listFromJson(*Json::parse('[' + good + ',' + good + ']'))->size(), 2);
    // If one element lacks pubDate, listFromJson returns nothing for the whole list and keeps no
    // partial result.
    EXPECT_FALSE(Episode::listFromJson(*Json::parse('[' + good + ',' + bad + ']')));
}

TEST(Episode, ArchiveRoundTripWithItsFallbacks)
{
    KeyedArchive archive(QStringLiteral("Episode"));
    makeEpisode(std::nullopt, std::nullopt, 1000.25)->encode(archive);
    const EpisodePtr back = Episode::fromArchive(*KeyedArchive::fromData(archive.toData()));
    EXPECT_EQ(back->imageUrl, std::optional<QString>(QString())); // absent comes back present and empty
    EXPECT_FALSE(back->duration);
    EXPECT_EQ(back->pubDate, 1000.25);
    EXPECT_EQ(back->title, QStringLiteral("Ep 1"));

    // A duration that is set is archived and read back unchanged.
    KeyedArchive withDuration(QStringLiteral("Episode"));
    makeEpisode(QStringLiteral("i"), 90.5)->encode(withDuration);
    EXPECT_EQ(Episode::fromArchive(*KeyedArchive::fromData(withDuration.toData()))->duration, 90.5);

    // An empty archive: empty texts, absent optionals, the current date.
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
    // The clock is fixed so that the fallback date can be compared exactly. The source is cleared
    // right after fromArchive, so no later test reads the fixed time.
    Clock::setDateTimeSource([now] { return now; });
    KeyedArchive empty(QStringLiteral("Episode"));
    // A title stored as a number does not count as text, so the title falls back to empty, as keys
    // never written do.
    empty.encode(QStringLiteral("title"), 4.0);
    const EpisodePtr fallback = Episode::fromArchive(empty);
    Clock::setDateTimeSource({});
    EXPECT_EQ(fallback->pubDateTime(), now);
    EXPECT_EQ(fallback->title, QString());
    EXPECT_EQ(fallback->streamUrl, QString());
    EXPECT_FALSE(fallback->imageUrl);
    EXPECT_FALSE(fallback->duration);
}

TEST(Episode, RecordsAreEqualOnlyToThemselves)
{
    const QByteArray json = R"({"title":"t","pubDate":1,"descriptionLabel":"d","author":"a","streamUrl":"s"})";
    const auto a = Episode::fromJson(*Json::parse(json));
    const auto b = Episode::fromJson(*Json::parse(json));
    // Two records decoded from the same text compare unequal, so equality does not go by field
    // values.
    EXPECT_NE(*a, *b);
    EXPECT_TRUE(Episode::writableTypeIdentifiers().isEmpty());
}
