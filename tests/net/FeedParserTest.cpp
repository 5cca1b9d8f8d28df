/*
 * Tests FeedParser::parse on fixture files and inline documents, and FeedParser::parseAsync
 * against a local HTTP test server. Most tests parse some bytes, assert the format and print the
 * parser's error on failure, then check fields of the resulting RSSFeed and its items. Several
 * tests derive a well-formed twin from a faulty document and require the recovering reading of the
 * fault to produce an RSSFeed equal to the fast reading of the twin. The asynchronous test waits
 * on atomic counters that its callbacks bump from another thread.
 */
#include "platform/net/FeedParser.h"
#include "support/HttpTestServer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <atomic>
#include <functional>

namespace {

// A fixture that fails to open records a non-fatal failure naming the file, and readAll then
// yields no bytes, so the calling test goes on and fails on its own later assertions.
QByteArray fixtureBytes(const QString& name)
{
    // The fixtures directory is a string literal macro, joined with "/" at compile time before the
    // name is appended.
    QFile file(QStringLiteral(VELLORAPH_FIXTURES_DIR "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// Gives parse only the bytes, with no served content type.
FeedParseResult parseFixture(const QString& name)
{
    return FeedParser::parse(fixtureBytes(name));
}

// The narrow literals below hold their non-ASCII characters as UTF-8, so expectations are decoded
// as UTF-8 before they are compared with parsed text.
QString str(const char* utf8) { return QString::fromUtf8(utf8); }

} // namespace

TEST(FeedParser, DecodesKnownHtmlEntitiesAndKeepsUnknownOnesAndBareAmpersands)
{
    const FeedParseResult result = parseFixture(QStringLiteral("feed-html-entities.xml"));
    ASSERT_EQ(result.format, FeedFormat::rss) << result.error.toStdString();
    // The é and the no-break space come from named HTML entities that XML itself does not define,
    // so the parser decodes more than the five XML entities.
    EXPECT_EQ(result.rss.title, str("Caf\u00e9\u00a0Talk & Friends"));
    // "&amp;nbsp;" is an escaped ampersand followed by text: decoded once, never twice.
    EXPECT_EQ(result.rss.description, str("Rock & roll &gtgt; more &nbsp; stays \u00e9\u20ac"));
    ASSERT_TRUE(result.rss.items);
    const RSSFeedItem& item = result.rss.items->at(0);
    EXPECT_EQ(item.title, QStringLiteral("Fish & Chips"));
    EXPECT_EQ(item.description, QStringLiteral("<p>Keep &nbsp; as written</p>")); // CDATA is literal
    // The enclosure attribute's escaped ampersands come back as single ampersands, decoded exactly
    // once.
    EXPECT_EQ(item.enclosureUrl, QStringLiteral("https://example.com/a.mp3?x=1&y=2&z=3"));
}

TEST(FeedParser, ReadsAnItemsDescriptionInEveryFormItTakes)
{
    const struct {
        const char* description; // the item's elements
        const char* read;        // nullptr: none
    } cases[] = {
        {"<description><![CDATA[ \n <p>Notes</p>\t]]></description>", "<p>Notes</p>"},
        {"<description>Q &amp; A &lt;live&gt;</description>", "Q & A <live>"},
        {"<description>Part one, <![CDATA[<b>part two</b>]]> and &#233;nd</description>", "Part one, <b>part two</b> and \u00e9nd"},
        {"<description><![CDATA[line\r\nnext]]></description>", "line\nnext"},
        {"<description> <p>Unescaped &amp; <b>kept</b></p> </description>", "<p>Unescaped &amp; <b>kept</b></p>"},
        {"<description>\u00a0 </description><description>The second</description>", "The second"},
        {"<description>   </description>", nullptr},
        {"<description/><title>T</title>", nullptr},
    };
    // Each case wraps its elements in a minimal rss, channel and item document. The cases show
    // that CDATA is trimmed, that text and CDATA join, that CRLF becomes LF, that nested markup
    // stays as source with its entities escaped, and that a blank description gives way to the
    // next one.
    for (const auto& c : cases) {
        const FeedParseResult result = FeedParser::parse(QByteArray("<rss><channel><item>") + c.description + "</item></channel></rss>");
        ASSERT_TRUE(result.rss.items) << c.description;
        const std::optional<QString> read = result.rss.items->at(0).description;
        // A null expectation maps to nullopt, so an absent description and an empty string count
        // as different results.
        EXPECT_EQ(read, c.read ? std::optional(str(c.read)) : std::nullopt) << c.description;
    }
}

TEST(FeedParser, KeepsEveryDescriptionOfALongFeedWhole)
{
    // Megabytes of show notes, a few of them written as escaped text rather than CDATA.
    QByteArray feed = "<rss><channel><title>Long</title>";
    // The item number is in the text and 200 + item % 7 repeats the filler, so descriptions differ
    // both in content and in length, from 200 to 206 repeats.
    const auto notes = [](int item) {
        return "<p>Notes of episode " + QByteArray::number(item) + "</p>" + QByteArray("<p>More words.</p>").repeated(200 + item % 7);
    };
    for (int item = 0; item < 1200; ++item) {
        feed += "<item><title>" + QByteArray::number(item) + "</title><description>";
        // Items 0, 100, …, 1100 (twelve of them) escape every "<" as "&lt;" instead of using
        // CDATA, and must still decode to the same text as the unescaped notes.
        feed += item % 100 == 0 ? notes(item).replace("<", "&lt;") : "<![CDATA[" + notes(item) + "]]>";
        feed += "</description></item>";
    }
    const FeedParseResult result = FeedParser::parse(feed + "</channel></rss>");
    ASSERT_TRUE(result.rss.items) << result.error.toStdString();
    ASSERT_EQ(result.rss.items->size(), 1200);
    for (int item = 0; item < 1200; ++item) {
        // ASSERT stops at the first wrong item, and the streamed index names it.
        ASSERT_EQ(result.rss.items->at(item).description, QString::fromUtf8(notes(item))) << item;
    }
}

TEST(FeedParser, ReadsDeclaredEncodingsAsUtf8)
{
    const struct {
        const char* fixture;
        const char* title;
    } cases[] = {
        {"feed-encoding-iso-8859-1.xml", "Caf\u00e9 M\u00fcller"},
        {"feed-encoding-windows-1252.xml", "Price \u20ac5 \u2013 \u201cquoted\u201d"},
        {"feed-encoding-gb2312.xml", "\u4e2d\u6587\u64ad\u5ba2"},
        {"feed-encoding-utf-16.xml", "\u00dcn\u00efc\u00f6d\u00e9 \u64ad\u5ba2"},
    };
    // One expected string serves for both the channel title and the first item's title of each
    // fixture.
    for (const auto& c : cases) {
        const FeedParseResult result = parseFixture(QString::fromUtf8(c.fixture));
        ASSERT_EQ(result.format, FeedFormat::rss) << c.fixture << ": " << result.error.toStdString();
        EXPECT_EQ(result.rss.title, str(c.title)) << c.fixture;
        ASSERT_TRUE(result.rss.items) << c.fixture;
        EXPECT_EQ(result.rss.items->at(0).title, str(c.title)) << c.fixture;
    }
}

TEST(FeedParser, ReadsPastAFaultInADocumentDeclaredInAnotherEncoding)
{
    // The \xe9 and \xfc bytes are Latin-1, and the mis-nested <b><i>x</b></i> in the first
    // description forces the recovering reading, which must still decode both items by the
    // declared encoding.
    const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><channel><item><title>Caf\xe9</title>"
                              "<description><b><i>x</b></i></description></item><item><title>M\xfcller</title></item></channel></rss>";
    const FeedParseResult result = FeedParser::parse(latin1);
    ASSERT_TRUE(result.rss.items) << result.error.toStdString();
    ASSERT_EQ(result.rss.items->size(), 2);
    EXPECT_EQ(result.rss.items->at(0).title, str("Caf\u00e9"));
    EXPECT_EQ(result.rss.items->at(1).title, str("M\u00fcller"));
}

TEST(FeedParser, UsesTheServedCharsetWhenTheDocumentDeclaresNone)
{
    // With no XML declaration, the charset parameter of the served content type is what turns \xe9
    // into é.
    const QByteArray latin1 = "<rss><channel><title>Caf\xe9</title></channel></rss>";
    EXPECT_EQ(FeedParser::parse(latin1, "application/rss+xml; charset=ISO-8859-1").rss.title, str("Caf\u00e9"));
}

TEST(FeedParser, RecoversFromBrokenDocumentsUpToTheBreak)
{
    const FeedParseResult leading = parseFixture(QStringLiteral("feed-whitespace-before-declaration.xml"));
    ASSERT_EQ(leading.format, FeedFormat::rss) << leading.error.toStdString();
    EXPECT_EQ(leading.rss.title, QStringLiteral("Leading Junk"));

    // The second item's CDATA never closes, so its description is the rest of the document as
    // text.
    const FeedParseResult unclosed = parseFixture(QStringLiteral("feed-unclosed-cdata.xml"));
    ASSERT_EQ(unclosed.format, FeedFormat::rss) << unclosed.error.toStdString();
    ASSERT_TRUE(unclosed.rss.items);
    ASSERT_EQ(unclosed.rss.items->size(), 2);
    EXPECT_EQ(unclosed.rss.items->at(1).description, QStringLiteral("<p>the text runs to the end"));

    // A document cut inside an item still yields the channel title and the first item's enclosure.
    const FeedParseResult truncated = parseFixture(QStringLiteral("feed-truncated-mid-item.xml"));
    ASSERT_EQ(truncated.format, FeedFormat::rss) << truncated.error.toStdString();
    EXPECT_EQ(truncated.rss.title, QStringLiteral("Broken Host"));
    ASSERT_TRUE(truncated.rss.items);
    EXPECT_EQ(truncated.rss.items->at(0).enclosureUrl, QStringLiteral("https://example.com/1.mp3"));
}

TEST(FeedParser, MatchesTheITunesPrefixTheDocumentBindsCaseInsensitively)
{
    const FeedParseResult result = parseFixture(QStringLiteral("feed-itunes-namespace-case.xml"));
    ASSERT_EQ(result.format, FeedFormat::rss) << result.error.toStdString();
    EXPECT_EQ(result.rss.iTunesAuthor, QStringLiteral("Prefixed Author"));
    EXPECT_EQ(result.rss.iTunesImage, QStringLiteral("https://example.com/channel.jpg"));
    ASSERT_TRUE(result.rss.items);
    EXPECT_EQ(result.rss.items->at(0).iTunesDuration, QStringLiteral("1:02:03"));
    // iTunesSeason compares with the integer 4, so the season is read as a number and not kept as
    // text.
    EXPECT_EQ(result.rss.items->at(0).iTunesSeason, 4);

    // Without any binding the usual "itunes" prefix is read.
    const FeedParseResult unbound = FeedParser::parse("<rss><channel><itunes:author>A</itunes:author></channel></rss>");
    EXPECT_EQ(unbound.rss.iTunesAuthor, QStringLiteral("A"));
}

TEST(FeedParser, TakesChannelValuesOnlyFromDirectChildrenAndTrimsThem)
{
    const FeedParseResult result = parseFixture(QStringLiteral("feed-nested-titles.xml"));
    ASSERT_EQ(result.format, FeedFormat::rss) << result.error.toStdString();
    const RSSFeed& feed = result.rss;
    EXPECT_EQ(feed.title, QStringLiteral("Channel Title"));
    EXPECT_EQ(feed.link, QStringLiteral("https://example.com/"));
    EXPECT_EQ(feed.copyright, QStringLiteral("2020 Someone"));
    EXPECT_EQ(feed.imageUrl, QStringLiteral("https://example.com/rss-image.png"));
    EXPECT_EQ(feed.iTunesAuthor, QStringLiteral("Channel Author"));
    EXPECT_EQ(feed.iTunesImage, QStringLiteral("https://example.com/itunes.jpg"));
    EXPECT_EQ(feed.iTunesCategory, QStringLiteral("Arts"));
    EXPECT_EQ(feed.iTunesExplicit, QStringLiteral("yes"));
    // The channel's description must be absent, since the only description in this fixture is
    // expected to sit below some other element.
    EXPECT_FALSE(feed.description);
    ASSERT_TRUE(feed.items);
    EXPECT_EQ(feed.items->at(0).title, QStringLiteral("Item Title"));
    EXPECT_EQ(feed.items->at(0).iTunesAuthor, QStringLiteral("Item Author"));
    // The season is likewise absent on the item rather than taken from something nested inside it.
    EXPECT_FALSE(feed.items->at(0).iTunesSeason);

    // A channel with no items yields no item list at all, not an empty one.
    EXPECT_FALSE(FeedParser::parse("<rss><channel><title>T</title></channel></rss>").rss.items);
}

TEST(FeedParser, ProcessesNoDtdAndResolvesNoExternalEntity)
{
    const FeedParseResult result = parseFixture(QStringLiteral("feed-entity-expansion.xml"));
    ASSERT_EQ(result.format, FeedFormat::rss) << result.error.toStdString();
    // The entity references come back as their literal text, unexpanded and unresolved.
    EXPECT_EQ(result.rss.title, QStringLiteral("&lol3;"));
    EXPECT_EQ(result.rss.description, QStringLiteral("&xxe;"));

    // The same with a fault before the items, so that they come from the recovering parser.
    const QByteArray faulty = fixtureBytes(QStringLiteral("feed-entity-expansion.xml"))
                                  .replace("<description>&xxe;</description>",
                                           "<description><b><i>x</b></i></description><item><title>&lol3;</title></item>"
                                           "<item><title>&xxe;</title></item>");
    const FeedParseResult recovered = FeedParser::parse(faulty);
    ASSERT_TRUE(recovered.rss.items) << recovered.error.toStdString();
    ASSERT_EQ(recovered.rss.items->size(), 2);
    EXPECT_EQ(recovered.rss.items->at(0).title, QStringLiteral("&lol3;"));
    EXPECT_EQ(recovered.rss.items->at(1).title, QStringLiteral("&xxe;"));
}

TEST(FeedParser, AFeedReadPastAFaultReadsAsTheSameFeedWithoutIt)
{
    // Each fixture is read past the fault its first item holds (a mis-nested description) and
    // holds the text its name tells, which the recovering reading must read as the fast
    // reading of its well-formed twin does.
    using Field = std::function<std::optional<QString>(const RSSFeed&)>;
    // These read items->at(1), which is safe only because the size is asserted to be 2 before any
    // field is read.
    const Field secondDescription = [](const RSSFeed& feed) { return feed.items->at(1).description; };
    const Field secondTitle = [](const RSSFeed& feed) { return feed.items->at(1).title; };
    const struct {
        const char* fixture;
        Field field;
        QString expected;
    } cases[] = {
        {"feed-misnested-description-cr-in-cdata.xml", secondDescription, QStringLiteral("Line one\nLine two\nLine three")},
        {"feed-misnested-description-control-character-in-attribute.xml", [](const RSSFeed& feed) { return feed.iTunesCategory; },
         QStringLiteral("News\vPolitics")},
        {"feed-misnested-description-lt-in-attribute.xml", [](const RSSFeed& feed) { return feed.items->at(0).iTunesImage; },
         QStringLiteral("https://example.com/1.jpg?size=<600>")},
        {"feed-misnested-description-whitespace-between-tags.xml", secondDescription,
         QStringLiteral("Plain <b>bold</b><i>italic</i><br/>")},
        {"feed-misnested-description-control-character-in-cdata.xml", secondDescription, QStringLiteral("Ring\aring\x01")},
        {"feed-misnested-description-noncharacter-in-cdata.xml", secondDescription, str("Not a character: \ufffe.")},
        {"feed-misnested-description-cdata-end-in-text.xml", secondDescription, QStringLiteral("Kept ]]> and after")},
        {"feed-misnested-description-control-character-in-comment.xml", secondDescription, QStringLiteral("Ringring")},
        {"feed-misnested-description-cdata-opener-in-instruction.xml", secondTitle, QStringLiteral("Two")},
        {"feed-misnested-description-comment-opener-in-instruction.xml", secondTitle, QStringLiteral("Two")},
        {"feed-misnested-description-comment-opener-in-php-instruction.xml", secondDescription,
         QStringLiteral("Notes from <b>the show</b>")},
        {"feed-misnested-description-comment-opener-in-stylesheet-instruction.xml", secondDescription, QStringLiteral("Quietly")},
        {"feed-misnested-description-cdata-opener-in-entity-declaration.xml", secondDescription, QStringLiteral("<b>Bold</b> notes")},
        {"feed-misnested-description-comment-starting-with-gt-in-doctype.xml", secondTitle, QStringLiteral("Two")},
        {"feed-misnested-description-comment-starting-with-dash-gt-in-doctype.xml", secondTitle, QStringLiteral("Two")},
        {"feed-misnested-description-comment-opener-in-doctype-instruction.xml", secondTitle, QStringLiteral("Two")},
        {"feed-misnested-description-quote-in-doctype-instruction.xml", secondTitle, QStringLiteral("Two")},
        {"feed-misnested-description-attribute-default-in-doctype.xml", [](const RSSFeed& feed) { return feed.items->at(1).enclosureUrl; },
         QStringLiteral("<absent>")},
        {"feed-misnested-description-literal-without-keyword-in-doctype.xml", secondTitle, QStringLiteral("Two")},
        {"feed-misnested-description-declared-entity-in-title.xml", secondTitle, QStringLiteral("&show;")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QByteArray faulty = fixtureBytes(QString::fromLatin1(c.fixture));
        const FeedParseResult recovered = FeedParser::parse(faulty);
        // The twin differs from the faulty bytes only in the order of the two closing tags around
        // "kept", which makes it well-formed.
        const FeedParseResult fast = FeedParser::parse(QByteArray(faulty).replace("kept</p></em>", "kept</em></p>"));
        ASSERT_TRUE(fast.error.isEmpty()) << fast.error.toStdString();
        ASSERT_TRUE(fast.rss.items);
        ASSERT_EQ(fast.rss.items->size(), 2);
        // An absent field is compared as the string "<absent>", which is how the attribute-default
        // case expects no enclosure URL.
        EXPECT_EQ(c.field(fast.rss).value_or(QStringLiteral("<absent>")).toStdString(), c.expected.toStdString());
        // This prefix is the error the recovering reading reports for the mis-nested tags.
        EXPECT_TRUE(recovered.error.startsWith(QStringLiteral("XML error: Start-end tags mismatch"))) << recovered.error.toStdString();
        // A missing item list counts as zero items, so the check fails instead of dereferencing
        // null.
        EXPECT_EQ(recovered.rss.items ? recovered.rss.items->size() : 0, 2);
        // The whole RSSFeed is compared at once, so any field the recovering reading reads
        // differently from the fast one fails here.
        EXPECT_TRUE(recovered.rss == fast.rss);
    }

    const QByteArray faulty = fixtureBytes(QStringLiteral("feed-misnested-description-escaped-attributes.xml"));
    const QByteArray wellFormed = QByteArray(faulty).replace("kept</p></em>", "kept</em></p>");
    const FeedParseResult recovered = FeedParser::parse(faulty);
    const FeedParseResult fast = FeedParser::parse(wellFormed);
    ASSERT_TRUE(fast.error.isEmpty()) << fast.error.toStdString();
    // A non-empty error shows that the faulty document really went through the recovering reading.
    ASSERT_FALSE(recovered.error.isEmpty()); // the items come from the recovering reading
    EXPECT_TRUE(recovered.rss == fast.rss);

    const RSSFeed& feed = recovered.rss;
    EXPECT_EQ(feed.title, QStringLiteral("News & Views"));
    EXPECT_EQ(feed.description, QStringLiteral("Weekly <b>talk</b> &amp; more"));
    EXPECT_EQ(feed.iTunesAuthor, QStringLiteral("Ada & Bob"));
    // Entity references inside attribute values are decoded, including quotes and a "<" written as
    // "&lt;".
    EXPECT_EQ(feed.iTunesImage, QStringLiteral("https://example.com/show.jpg?size=600&v=2&q=\"x\"&lt=<"));
    EXPECT_EQ(feed.iTunesCategory, QStringLiteral("News & Politics & \"Talk\" <Daily>"));
    ASSERT_TRUE(feed.items);
    ASSERT_EQ(feed.items->size(), 2);
    const RSSFeedItem& one = feed.items->at(0);
    // The first description reads with its tags in the twin's order, and its escaped ampersand
    // stays escaped because the description is kept as raw markup.
    EXPECT_EQ(one.description, QStringLiteral("<p><em>Mis-nested &amp; kept</em></p>"));
    EXPECT_EQ(one.iTunesImage, QStringLiteral("https://example.com/1.jpg?a=1&b=2"));
    EXPECT_EQ(one.enclosureUrl, QStringLiteral("https://example.com/1.mp3?x=1&y=2&z=\"3\"<"));
    const RSSFeedItem& two = feed.items->at(1);
    // The no-break space after the fault is decoded from the document as a real character.
    EXPECT_EQ(two.title, str("Two & more\u00a0after the fault"));
    EXPECT_EQ(two.description, QStringLiteral("Plain <b>bold</b> and <a href=\"https://example.com/?a=1&amp;b=2\">a link</a>"));
    EXPECT_EQ(two.iTunesImage, QStringLiteral("https://example.com/2.jpg?a=1&b=\"2\""));
    EXPECT_EQ(two.enclosureUrl, QStringLiteral("https://example.com/2.mp3?a=1&b=2&c=<3>"));
}

TEST(FeedParser, SurvivesDeeplyNestedInput)
{
    // Unclosed, and closed by the wrong tag, so that the recovering parser reads it too.
    for (const QByteArray& end : {QByteArray(), QByteArray("</description></item><item><title>2</title></item></channel></rss>")}) {
        const QByteArray deep = "<rss><channel><title>Deep</title><item><title>1</title><description>" + QByteArray("<b>").repeated(200000) + end;
        const FeedParseResult result = FeedParser::parse(deep);
        ASSERT_EQ(result.format, FeedFormat::rss) << result.error.toStdString();
        EXPECT_EQ(result.rss.title, QStringLiteral("Deep"));
        ASSERT_TRUE(result.rss.items);
        // Both endings expect exactly one item, so the item after the wrong closing tag is not
        // counted.
        EXPECT_EQ(result.rss.items->size(), 1);
    }
}

TEST(FeedParser, AFeedReadPastAFaultNamesTheFaultForTheConsole)
{
    const FeedParseResult result = parseFixture(QStringLiteral("feed-misnested-description.xml"));
    ASSERT_EQ(result.format, FeedFormat::rss) << result.error.toStdString();
    // The summary gives the feed's title and item count and, after a semicolon, the error, with
    // the byte offset of the mismatch.
    EXPECT_EQ(result.description().toStdString(),
              "success(RSS feed \"Careless Markup\", 3 items; XML error: Start-end tags mismatch at byte 286)");
    // Without a fault no error part is appended, and an absent item list is reported as 0 items.
    EXPECT_EQ(FeedParser::parse("<rss><channel><title>T</title></channel></rss>").description().toStdString(),
              "success(RSS feed \"T\", 0 items)");
}

TEST(FeedParser, TellsFormatsApartAndFailsOnlyWhenNothingUsableIsLeft)
{
    EXPECT_EQ(parseFixture(QStringLiteral("feed-atom.xml")).format, FeedFormat::atom);
    EXPECT_EQ(parseFixture(QStringLiteral("feed-json.json")).format, FeedFormat::json);

    // The bad inputs are an HTML page, JSON without any items, empty input, text that is not XML,
    // and an rss element with no channel.
    for (const QByteArray& bad : {fixtureBytes(QStringLiteral("not-a-feed.html")), QByteArray("{\"version\": \"1\"}"),
                                  QByteArray(), QByteArray("garbage < & >"), QByteArray("<rss><title>no channel</title></rss>")}) {
        const FeedParseResult result = FeedParser::parse(bad);
        EXPECT_TRUE(result.isFailure()) << bad.toStdString();
        EXPECT_FALSE(result.error.isEmpty());
        // Whatever failed, the summary must include the error text.
        EXPECT_TRUE(result.description().contains(result.error));
    }
}

TEST(FeedParser, ParseAsyncReadsTheAddressFollowsRedirectsAndCompletesOffTheGuiThread)
{
    HttpTestServer server;
    // /feed serves the ISO-8859-1 fixture as text/xml, and /old answers with a 301 to it, so a
    // correct title proves that the redirect was followed.
    server.route(QStringLiteral("/feed"), HttpTestServer::fixture(QStringLiteral("feed-encoding-iso-8859-1.xml"), "text/xml"));
    server.redirect(QStringLiteral("/old"), server.url(QStringLiteral("/feed")).toString(), 301);

    // The callbacks run off the GUI thread, so everything they share with the test body is atomic.
    // received is written before the increment of calls and read only after it is seen, which
    // orders the two.
    std::atomic<int> calls = 0;
    std::atomic<bool> onGuiThread = true;
    FeedParseResult received;
    FeedParser(server.url(QStringLiteral("/old"))).parseAsync([&](const FeedParseResult& result) {
        onGuiThread = QThread::currentThread() == qApp->thread();
        received = result;
        ++calls;
    });
    // qWaitFor keeps processing events until the first callback has counted itself, for at most
    // 5000 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.load() == 1; }, 5000));
    EXPECT_FALSE(onGuiThread.load());
    EXPECT_EQ(received.rss.title, str("Caf\u00e9 M\u00fcller"));
    // The first request recorded is the one to /old, and its user-agent must begin with the 14
    // bytes "Velloraph/0.1 ".
    EXPECT_EQ(server.requests().value(0).headers.value("user-agent").left(14), QByteArray("Velloraph/0.1 "));

    std::atomic<bool> failed = false;
    // A URL that the server refuses must still complete through the callback, with a failure that
    // carries an error.
    FeedParser(HttpTestServer::refusedUrl(QStringLiteral("/feed"))).parseAsync([&](const FeedParseResult& result) {
        failed = result.isFailure() && !result.error.isEmpty();
        ++calls;
    });
    // The same counter goes on to 2, so this waits for the second callback only.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.load() == 2; }, 5000));
    EXPECT_TRUE(failed.load());
}
