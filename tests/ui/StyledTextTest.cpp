// Show-notes markup to styled text: what stays visible, which elements can be tapped, that
// the HTML drawn is only our own, and taps on the label.
#include "Cells/SingleEpisodeTableViewCell.h"
#include "Model/GlobalStruct.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/MarkupLabel.h"
#include "platform/ui/StyledText.h"

#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The plain text shown for a piece of show-notes markup, with styling and elements dropped.
QString visible(const QString& markup)
{
    return SingleEpisodeTableViewCell::showNotes(markup).string();
}

// The markup tag behind a range, or null when the range's element is a found address instead.
const MarkupTag* tagOf(const StyledRange& range)
{
    return std::get_if<MarkupTag>(&range.element);
}

// A found address as text, or empty when the range's element is a tag.
QString linkOf(const StyledRange& range)
{
    const QUrl* url = std::get_if<QUrl>(&range.element);
    return url ? url->toString() : QString();
}

// The characters a range covers, taken by start and length from the styled string.
QString rangeText(const StyledText& text, const StyledRange& range)
{
    return text.string().mid(range.start, range.length);
}

} // namespace

TEST(StyledTextTest, ShowNotesKeepTheTextAndFollowTheBreakAndEntityRules)
{
    struct Case {
        const char* markup;
        QString expected;
    };
    // A self-closing break or a raw newline gives two line breaks and a plain break one;
    // paragraphs add nothing; comments, declarations, script and style bodies, images and frames
    // vanish; named, decimal and hex entities decode with or without a closing semicolon; invalid
    // code points become U+FFFD while unknown or bare entities stay as typed; a < or > that starts
    // no tag stays text; a tag or quoted attribute left open is kept literally.
    const Case cases[] = {
        {"one<br />two", QStringLiteral("one\n\ntwo")},
        {"one\ntwo", QStringLiteral("one\n\ntwo")},
        {"one<br />\ntwo", QStringLiteral("one\n\n\n\ntwo")},
        {"one<br>two<br/>three<BR>four", QStringLiteral("one\ntwo\nthree\nfour")},
        {"<p>one</p><p>two</p>", QStringLiteral("onetwo")},
        {"<b>bold</b> and <I>it</I>", QStringLiteral("bold and it")},
        {"a<!-- <b>hidden</b> -->b<!-- never closed", QStringLiteral("ab")},
        {"<?xml version=\"1.0\"?><!DOCTYPE html>doc", QStringLiteral("doc")},
        {"Tom &amp; Jerry &lt;3 &quot;x&quot; &apos;y&#39; a&nbsp;b", QStringLiteral("Tom & Jerry <3 \"x\" 'y' a\u00A0b")},
        {"&eacute;&#233;&#xE9;&#XE9;&#233 &hellip;&mdash;&euro;", QStringLiteral("ééééé …—€")},
        {"&#146;s &#150; &#153;", QStringLiteral("’s – ™")},
        {"&#0;&#xD800;&#x110000;&#99999999999;", QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD")},
        {"&unknown; & &amp &#; &#x;", QStringLiteral("&unknown; & &amp &#; &#x;")},
        {"1 < 2 and 3 > 2, a <3 b, </ c", QStringLiteral("1 < 2 and 3 > 2, a <3 b, </ c")},
        {"<script>alert('<b>x</b>')</script>shown<style>p { color: red }</STYLE>", QStringLiteral("shown")},
        {"<img src=\"http://tracker.test/pixel.png\">after<iframe src=\"file:///etc/passwd\"></iframe>",
         QStringLiteral("after")},
        {"<a title='1 > 0' href=\"x\">t</a>", QStringLiteral("t")},
        {"text <b unterminated", QStringLiteral("text <b unterminated")},
        {"<span title=\"never closed>rest", QStringLiteral("<span title=\"never closed>rest")},
        {"<i title=\"open <b>bold</b>", QStringLiteral("<i title=\"open <b>bold</b>")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(visible(QString::fromUtf8(c.markup)), c.expected) << c.markup;
    }
}

TEST(StyledTextTest, AnchorsAndFoundAddressesAreTheTappableElements)
{
    // The tint set here must colour every element below; it is set to systemIndigo at the end so
    // the red does not stay in the global.
    GlobalStruct::baseTint = Color::rgb255(200, 10, 20);
    const StyledText text = SingleEpisodeTableViewCell::showNotes(QStringLiteral(
        "Visit <A HREF=\"https://example.com/a?b=1&amp;c=2\" target=_blank href=\"https://second.test\">our site</a> "
        "or www.example.org/page. Also (see https://x.test/y_(z)). <a href=\"https://dup.test\">https://dup.test</a> "
        "<a>no address</a> <b>bold http://b.test</b> http:// alone, “https://q.test/x”’s"));

    ASSERT_EQ(text.ranges().size(), 7);
    const MarkupTag* site = tagOf(text.ranges()[0]);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->name, QStringLiteral("a"));
    // Attribute names are lowercased, the first of the two hrefs is kept, and the &amp; in its
    // value is decoded.
    EXPECT_EQ(site->attributes, (QMap<QString, QString>{{QStringLiteral("href"), QStringLiteral("https://example.com/a?b=1&c=2")},
                                                        {QStringLiteral("target"), QStringLiteral("_blank")}}));
    EXPECT_EQ(rangeText(text, text.ranges()[0]), QStringLiteral("our site"));
    EXPECT_EQ(linkOf(text.ranges()[1]), QStringLiteral("http://www.example.org/page"));
    EXPECT_EQ(rangeText(text, text.ranges()[1]), QStringLiteral("www.example.org/page"));
    // The balanced closing bracket belongs to the address; the one after it does not.
    EXPECT_EQ(linkOf(text.ranges()[2]), QStringLiteral("https://x.test/y_(z)"));
    // An anchor whose text is an address stays one element: the anchor.
    EXPECT_EQ(tagOf(text.ranges()[3])->attributes.value(QStringLiteral("href")), QStringLiteral("https://dup.test"));
    EXPECT_EQ(tagOf(text.ranges()[4])->attributes, (QMap<QString, QString>{}));
    EXPECT_EQ(linkOf(text.ranges()[5]), QStringLiteral("http://b.test"));
    // The curly quotes and the ’s around the address are left out of it.
    EXPECT_EQ(linkOf(text.ranges()[6]), QStringLiteral("https://q.test/x"));

    for (const StyledRange& range : text.ranges()) {
        // Every range can be tapped and takes the tint both normally and when highlighted.
        ASSERT_TRUE(range.isInteractive());
        EXPECT_EQ(range.style.normal.foregroundColor, Color::rgb255(200, 10, 20));
        EXPECT_EQ(range.style.highlighted->foregroundColor, Color::rgb255(200, 10, 20));
    }
    EXPECT_EQ(text.baseStyle().normal.font, Fonts::preferred(TextStyle::Body));
    GlobalStruct::baseTint = Color::systemIndigo();
}

TEST(StyledTextTest, DrawnHtmlHoldsOnlyEscapedTextAndOurOwnAnchors)
{
    const StyledText text = SingleEpisodeTableViewCell::showNotes(QStringLiteral(
        "<img src=x onerror=\"alert(1)\"><a href=\"javascript:alert(2)\" style=\"font-size:90px\">tap</a> "
        "&lt;b&gt;not bold&lt;/b&gt; <link rel=stylesheet href=\"https://evil.test/s.css\">"
        "<table background=\"file:///etc/x.png\"><tr><td>cell</td></tr></table> https://ok.test \"quoted\" 50%2"));
    const QString html = text.html(Color::rgb255(1, 2, 3));

    // Captures whether a tag closes, its name, and the rest up to > as its attributes.
    static const QRegularExpression tag(QStringLiteral("<(/?)([a-zA-Z]+)([^>]*)>"));
    QStringList names;
    for (const QRegularExpressionMatch& match : tag.globalMatch(html)) {
        names.append(match.captured(2));
        const QString attributes = match.captured(3);
        if (match.captured(2) == QStringLiteral("a") && match.captured(1).isEmpty()) {
            // An opening anchor carries only an href of "#" and digits, plus a style with no quote
            // or angle bracket; none of the input's hrefs or styles survive.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^ href=\"#\\d+\" style=\"[^\"<>]*\"$")).match(attributes).hasMatch())
                << attributes.toStdString();
        } else if (match.captured(1).isEmpty()) {
            // Other opening tags may carry a style and nothing else.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^( style=\"[^\"<>]*\")?$")).match(attributes).hasMatch())
                << attributes.toStdString();
        }
    }
    names.removeDuplicates();
    names.sort();
    // The drawn HTML uses only a, div and span, whatever tags the input had.
    EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QStringLiteral("div"), QStringLiteral("span")}));
    for (const char* absent : {"javascript", "alert", "onerror", "evil.test", "file:", "90px", "<b>"}) {
        EXPECT_FALSE(html.contains(QString::fromLatin1(absent))) << absent;
    }
    // Entities in the input stay escaped, so the text shows as typed rather than in bold.
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;not bold&lt;/b&gt;")));
    EXPECT_TRUE(html.contains(QStringLiteral("&quot;quoted&quot; 50%2")));
    // The colour passed to html() appears in its hex form.
    EXPECT_TRUE(html.contains(QStringLiteral("color:#010203")));
}

TEST(StyledTextTest, LabelReportsATapThatStartsAndEndsOnAnElement)
{
    MarkupLabel label;
    label.setStyledText(SingleEpisodeTableViewCell::showNotes(
        QStringLiteral("Plain words first, then <a href=\"https://example.com/show\">the show page</a> and more words.")));
    label.resize(420, int(label.heightForWidthF(420)));
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    QList<MarkupElement> taps;
    label.setOnTap([&](const MarkupElement& element) { taps.append(element); });

    std::optional<QPoint> onLink;
    std::optional<QPoint> offLink;
    // Scans the label every 4 pixels, keeping the last point over an element and the last point
    // over none.
    for (int y = 2; y < label.height(); y += 4) {
        for (int x = 2; x < label.width(); x += 4) {
            (label.interactiveRangeAt(QPointF(x, y)) ? onLink : offLink) = QPoint(x, y);
        }
    }
    ASSERT_TRUE(onLink && offLink);

    QTest::mouseClick(&label, Qt::LeftButton, {}, *offLink);
    EXPECT_TRUE(taps.isEmpty());
    QTest::mousePress(&label, Qt::LeftButton, {}, *onLink);
    // Pressing on the link marks range 0, the only element, as touched.
    EXPECT_EQ(label.touchedRange(), 0);
    QTest::mouseRelease(&label, Qt::LeftButton, {}, *offLink);
    EXPECT_TRUE(taps.isEmpty());
    // Released away from the element, the press clears the touch and reports nothing.
    EXPECT_EQ(label.touchedRange(), std::nullopt);

    QTest::mouseClick(&label, Qt::LeftButton, {}, *onLink);
    ASSERT_EQ(taps.size(), 1);
    // A press and release both on the link report the anchor's tag with its href.
    EXPECT_EQ(std::get<MarkupTag>(taps[0]).attributes.value(QStringLiteral("href")), QStringLiteral("https://example.com/show"));
}
