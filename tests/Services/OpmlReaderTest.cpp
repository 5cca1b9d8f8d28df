/*
 * Checks opmlFeedURLs, which takes OPML bytes and returns the feed addresses of outline elements
 * as an optional list. Readable XML gives a list, possibly empty. Malformed input gives nullopt
 * and writes one console line. Fixtures are loaded through fixtureBytes, and the tests cover
 * nested folders, a folder closed inside another, flat lists, a file without body, and the case of
 * the address attribute.
 */
#include "Services/OpmlReader.h"
#include "support/ConsoleCapture.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
// Uses EXPECT instead of ASSERT because ASSERT cannot be used in a function returning a value; a
// file that fails to open yields empty bytes.
QByteArray fixtureBytes(const QString& name)
{
    QFile file(QStringLiteral(VELLORAPH_FIXTURES_DIR "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}
} // namespace

TEST(OpmlReader, FindsTheFeedsOfEveryFolderInDocumentOrder)
{
    const std::optional<QStringList> urls = opmlFeedURLs(fixtureBytes(QStringLiteral("opml-nested-folders.opml")));
    ASSERT_TRUE(urls);
    // Duplicates are kept: a.xml appears twice, in document order across folders.
    EXPECT_EQ(*urls, (QStringList{QStringLiteral("https://example.com/a.xml"),
                                          QStringLiteral("https://example.com/b.xml?x=1&y=2"),
                                          QStringLiteral("https://example.com/c.xml"),
                                          QStringLiteral("https://example.com/a.xml"),
                                          QStringLiteral("https://example.com/d.xml")}));
}

TEST(OpmlReader, FeedsAfterAFolderThatEndsInsideAnotherFolderAreKept)
{
    const std::optional<QStringList> urls = opmlFeedURLs(fixtureBytes(QStringLiteral("opml-folder-ending-inside-folder.opml")));
    ASSERT_TRUE(urls);
    EXPECT_EQ(*urls, (QStringList{QStringLiteral("https://example.com/a.xml"), QStringLiteral("https://example.com/b.xml"),
                                          QStringLiteral("https://example.com/c.xml")}));
}

TEST(OpmlReader, FlatListsAndFilesWithoutBody)
{
    const QByteArray flat = "<opml><body><outline xmlUrl=\"a\"/><outline xmlUrl=\"b\"/><outline xmlUrl=\"c\"/></body></opml>";
    EXPECT_EQ(opmlFeedURLs(flat).value(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // A file without body gives an engaged empty list rather than nullopt, since comparing the
    // optional with a QStringList requires it to hold a value.
    EXPECT_EQ(opmlFeedURLs("<opml><head/></opml>"), QStringList());
}

TEST(OpmlReader, ReadsTheFeedAddressAttributeInAnyCase)
{
    const std::optional<QStringList> urls = opmlFeedURLs(fixtureBytes(QStringLiteral("opml-xmlurl-uppercase.opml")));
    ASSERT_TRUE(urls);
    EXPECT_EQ(*urls, (QStringList{QStringLiteral("https://example.com/a.xml"), QStringLiteral("https://example.com/b.xml"),
                                          QStringLiteral("https://example.com/c.xml")}));
}

TEST(OpmlReader, MalformedXmlGivesNothingAndOneConsoleLine)
{
    // Three malformed inputs: a non-XML fixture, empty bytes, and an outline left unclosed.
    for (const QByteArray& bad : {fixtureBytes(QStringLiteral("opml-not-xml.opml")), QByteArray(),
                                  QByteArray("<opml><body><outline xmlUrl=\"a\"></body></opml>")}) {
        // A fresh capture per input, so each count starts at zero.
        ConsoleCapture console;
        EXPECT_FALSE(opmlFeedURLs(bad)) << bad.toStdString();
        EXPECT_EQ(console.lines().size(), 1);
    }
}
