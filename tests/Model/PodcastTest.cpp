/*
 * Tests Podcast decoding from directory JSON. Every field is optional and null counts as absent,
 * but a value of the wrong type fails the whole object and leaves a message in the error
 * out-parameter. toJson writes only the fields that are present, so a round trip keeps both values
 * and presence. SearchResults needs resultCount and a results array and fails as a whole on any
 * bad element, as listFromJson does. The keyed archive writes absent texts as empty strings and
 * does not store trackCount.
 */
#include "Model/Podcast.h"
#include "Model/SearchResults.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/KeyedArchive.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

std::optional<QJsonValue> parse(const char* text)
{
    // Callers dereference the result, so the literals passed in must be valid JSON.
    return Json::parse(QByteArray(text));
}

QJsonValue fixture(const char* name)
{
    // The folder comes from the VELLORAPH_FIXTURES_DIR macro. A file that cannot be opened records
    // a failure and yields an empty JSON value.
    QFile file(QStringLiteral(VELLORAPH_FIXTURES_DIR "/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return Json::parse(file.readAll()).value_or(QJsonValue());
}

} // namespace

TEST(Podcast, DecodesStrictlyWithNullAsAbsentAndWrongTypesFailing)
{
    struct Case {
        const char* json;
        bool ok;
    };
    // A count must be an integer that fits 64 bits: 3.5 and 1e30 fail, while -7 is accepted, so
    // the sign is not checked. Only a JSON object decodes, and arrays and bare strings fail.
    const Case cases[] = {
        {R"({})", true},
        {R"({"trackName":null,"trackCount":null})", true},
        {R"({"trackCount":3})", true},
        {R"({"trackCount":3.0})", true}, // Qt keeps an integral fraction as an integer
        {R"({"trackCount":-7})", true},
        {R"({"trackCount":3.5})", false},
        {R"({"trackCount":"3"})", false},
        {R"({"trackCount":1e30})", false},
        {R"({"trackName":5})", false},
        {R"({"feedUrl":{"href":"x"}})", false},
        {R"({"artistName":["a"]})", false},
        {R"({"contentAdvisoryRating":true})", false},
        {R"([])", false},
        {R"("trackName")", false},
    };
    for (const Case& c : cases) {
        QString error;
        const auto podcast = Podcast::fromJson(*parse(c.json), &error);
        EXPECT_EQ(podcast.has_value(), c.ok) << c.json << " " << error.toStdString();
        // The error text is empty exactly when decoding succeeds, so either signal can be relied
        // on.
        EXPECT_EQ(error.isEmpty(), c.ok) << c.json;
    }
}

TEST(Podcast, RoundTripsPresentFieldsAndLeavesAbsentOnesOut)
{
    const Podcast empty(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt);
    EXPECT_EQ(Json::write(empty.toJson()), QByteArray("{}"));

    // The count is one above 2^53, which a double cannot hold exactly. An equal count after the
    // round trip shows it stays an integer throughout.
    const Podcast full(QStringLiteral(" Tech Talk "), QStringLiteral("Ann"), QStringLiteral("https://a/600.jpg"),
                       qint64(9007199254740993), QStringLiteral("https://a/feed"), QStringLiteral("Technology"),
                       QString());
    const auto decoded = Podcast::fromJson(*Json::parse(*Json::write(full.toJson())));
    ASSERT_TRUE(decoded);
    const Podcast& p = **decoded;
    EXPECT_EQ(p.trackName, full.trackName); // stored unchanged, spaces included
    EXPECT_EQ(p.artistName, full.artistName);
    EXPECT_EQ(p.artworkUrl600, full.artworkUrl600);
    EXPECT_EQ(p.trackCount, full.trackCount);
    EXPECT_EQ(p.feedUrl, full.feedUrl);
    EXPECT_EQ(p.primaryGenreName, full.primaryGenreName);
    EXPECT_EQ(p.contentAdvisoryRating, std::optional<QString>(QString())); // empty stays present
}

TEST(Podcast, DirectoryResultKeepsItsSevenFieldsAndIgnoresTheRest)
{
    const auto results = SearchResults::fromJson(fixture("search-result-many-keys.json"));
    ASSERT_TRUE(results);
    EXPECT_EQ(results->resultCount, 1);
    ASSERT_EQ(results->results.size(), 1);
    const Podcast& p = *results->results.first();
    EXPECT_EQ(p.trackName, QStringLiteral("The Daily"));
    EXPECT_EQ(p.trackCount, 2135);
    EXPECT_EQ(p.feedUrl, QStringLiteral("https://feeds.example/the-daily.rss"));
    EXPECT_EQ(p.artworkUrl600, QStringLiteral("https://img.example/600x600bb.jpg"));
    EXPECT_EQ(p.contentAdvisoryRating, QStringLiteral("Clean"));
    // Of the fixture's many keys, only the seven Podcast fields reach toJson.
    EXPECT_EQ(p.toJson().size(), 7);
}

TEST(SearchResults, FailsAsAWholeOnOneBadResultOrAMissingKey)
{
    QString error;
    EXPECT_FALSE(SearchResults::fromJson(fixture("search-results-trackcount-string.json"), &error));
    // The message mentions trackCount, the field whose type was wrong.
    EXPECT_TRUE(error.contains(QStringLiteral("trackCount"))) << error.toStdString();

    struct Case {
        const char* json;
        bool ok;
        qsizetype count;
    };
    // Both keys are required and must not be null. resultCount must be an integer and results an
    // array of objects. Extra top-level keys are ignored, and an empty object decodes as a result.
    const Case cases[] = {
        {R"({"resultCount":0,"results":[]})", true, 0},
        {R"({"resultCount":2,"results":[{},{"trackName":"x"}],"extra":1})", true, 2},
        {R"({"results":[]})", false, 0},
        {R"({"resultCount":0})", false, 0},
        {R"({"resultCount":null,"results":[]})", false, 0},
        {R"({"resultCount":0,"results":null})", false, 0},
        {R"({"resultCount":"0","results":[]})", false, 0},
        {R"({"resultCount":0.5,"results":[]})", false, 0},
        {R"({"resultCount":1,"results":{}})", false, 0},
        {R"({"resultCount":1,"results":[5]})", false, 0},
    };
    for (const Case& c : cases) {
        const auto results = SearchResults::fromJson(*parse(c.json));
        ASSERT_EQ(results.has_value(), c.ok) << c.json;
        if (results) {
            EXPECT_EQ(results->results.size(), c.count) << c.json;
        }
    }
}

TEST(Podcast, PodcastListFailsWhenOneElementFails)
{
    EXPECT_TRUE(Podcast::listFromJson(*parse(R"([{},{"trackName":"a"}])")));
    EXPECT_FALSE(Podcast::listFromJson(*parse(R"([{},{"trackName":1}])")));
    // A top-level object is not a list, so listFromJson refuses it.
    EXPECT_FALSE(Podcast::listFromJson(*parse(R"({})")));
}

TEST(Podcast, ArchiveWritesEmptyTextsForAbsentFieldsAndNeverKeepsTheCount)
{
    const Podcast original(std::nullopt, QStringLiteral("Ann"), std::nullopt, qint64(12), QStringLiteral("f"),
                           std::nullopt, QStringLiteral("Explicit"));
    KeyedArchive archive(QStringLiteral("Podcast"));
    // The original's count of 12 is not written to the archive, so the restored podcast has no
    // count.
    original.encode(archive);
    const auto restored = KeyedArchive::fromData(archive.toData());
    ASSERT_TRUE(restored);
    const PodcastPtr p = Podcast::fromArchive(*restored);
    // Absent texts were archived as empty strings, so they come back present and empty rather than
    // absent.
    EXPECT_EQ(p->trackName, std::optional<QString>(QString()));
    EXPECT_EQ(p->artistName, QStringLiteral("Ann"));
    EXPECT_EQ(p->artworkUrl600, std::optional<QString>(QString()));
    EXPECT_EQ(p->feedUrl, QStringLiteral("f"));
    EXPECT_EQ(p->contentAdvisoryRating, QStringLiteral("Explicit"));
    EXPECT_FALSE(p->trackCount);

    // Missing entries and entries of another kind leave their fields absent.
    KeyedArchive odd(QStringLiteral("Podcast"));
    // A number stored under trackNameKey does not count as text, and feedUrl was never written, so
    // both stay absent.
    odd.encode(QStringLiteral("trackNameKey"), 3.0);
    const PodcastPtr q = Podcast::fromArchive(odd);
    EXPECT_FALSE(q->trackName);
    EXPECT_FALSE(q->feedUrl);
}

TEST(Podcast, OffersNoRepresentationToOtherApplications)
{
    EXPECT_TRUE(Podcast::writableTypeIdentifiers().isEmpty());
}
