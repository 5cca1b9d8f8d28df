// Episode descriptions of unknown origin become what the details row draws. Whatever the
// markup: the HTML drawn holds only the tags the converter writes and, between them, exactly
// the visible text, escaped; markup the reader removes leaves nothing behind; and every
// address found is a web address that no anchor holds already.
#include "FuzzSupport.h"
#include "Cells/ShowNotes.h"

#include <QRegularExpression>
#include <QUrl>
#include <cstring>

namespace {

const Color textColor = Color::rgb255(60, 60, 67);

StyledText showNotes(const QString& description)
{
    static const TextAttributes link{Color::rgb255(88, 86, 214), std::nullopt};
    static const TextAttributes base{std::nullopt, QFont(QStringLiteral("Sans"), 17)};
    return ShowNotes::styledText(description, link, base);
}

// The markup as UTF-8, the way feeds deliver it; after a leading NUL, as UTF-16 code units,
// because a description read back from JSON may hold lone surrogates.
QString description(const uint8_t* data, size_t size)
{
    if (size > 0 && data[0] == 0) {
        // Copied byte by byte: the code units after the NUL lie at odd addresses.
        QString units(qsizetype((size - 1) / 2), Qt::Uninitialized);
        std::memcpy(units.data(), data + 1, size_t(units.size()) * sizeof(QChar));
        return units;
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The text between the tags of html() with its escapes undone; a character that should have
// been escaped, or an escape of another kind, is a broken promise.
QString unescaped(QStringView html)
{
    static const QStringView escapes[][2] = {{u"&lt;", u"<"}, {u"&gt;", u">"}, {u"&quot;", u"\""}, {u"&amp;", u"&"}};
    QString text;
    for (qsizetype i = 0; i < html.size(); ++i) {
        Fuzz::check(html[i] != u'>' && html[i] != u'"', "a character of the text left unescaped", [&] { return html.toString(); });
        if (html[i] != u'&') {
            text += html[i];
            continue;
        }
        const auto escape = std::find_if(std::begin(escapes), std::end(escapes),
                                         [&](const auto& pair) { return html.sliced(i).startsWith(pair[0]); });
        Fuzz::check(escape != std::end(escapes), "an \"&\" of the text left unescaped", [&] { return html.toString(); });
        text += (*escape)[1];
        i += (*escape)[0].size() - 1;
    }
    return text;
}

// Every tag of the HTML is one the converter writes, each anchor stands for an interactive
// range, and the text between the tags is the visible text.
void checkHtml(const StyledText& text, const QString& html)
{
    static const QRegularExpression ownTag(QRegularExpression::anchoredPattern(QStringLiteral(
        R"re(<div style="white-space:pre-wrap">|</div>|<span style="[^"<>]*">|</span>|<a href="#(\d+)" style="[^"<>]*">|</a>|<br>)re")));
    QString visible;
    qsizetype pos = 0;
    while (pos < html.size()) {
        qsizetype tag = html.indexOf(u'<', pos);
        tag = tag < 0 ? html.size() : tag;
        visible += unescaped(QStringView(html).sliced(pos, tag - pos));
        if (tag == html.size()) {
            break;
        }
        // Only the tag is matched: the text around it may hold lone surrogates, which the
        // expression engine refuses.
        const qsizetype close = html.indexOf(u'>', tag);
        const QRegularExpressionMatch match = ownTag.match(QStringView(html).sliced(tag, close < 0 ? html.size() - tag : close + 1 - tag));
        Fuzz::check(match.hasMatch(), "a tag in the HTML that the converter did not write", [&] { return html.mid(tag, 80); });
        if (match.capturedView(0) == u"<br>") {
            visible += u'\n';
        }
        if (match.hasCaptured(1)) {
            const std::optional<int> range = StyledText::rangeForAnchor(u'#' + match.captured(1));
            Fuzz::check(range && *range < text.ranges().size() && text.ranges()[*range].isInteractive(),
                        "an anchor for no interactive range", match.captured(0));
        }
        pos = close + 1;
    }
    Fuzz::check(visible == text.string(), "HTML whose text is not the visible text", visible);
}

bool isWebAddress(const QUrl& url, QStringView found)
{
    const bool http = url.scheme() == u"http" || url.scheme() == u"https";
    const bool prefixed = found.startsWith(u"http://", Qt::CaseInsensitive) || found.startsWith(u"https://", Qt::CaseInsensitive)
        || found.startsWith(u"www.", Qt::CaseInsensitive);
    const bool unbroken = std::none_of(found.begin(), found.end(), [](QChar ch) {
        return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r' || ch == u'<' || ch == u'>' || ch == u'"';
    });
    return http && prefixed && unbroken;
}

// The ranges lie in the text by start; each address found is a web address of the text and
// overlaps no other interactive range (anchors may nest among themselves).
void checkRanges(const StyledText& text)
{
    qsizetype previousStart = 0;
    qsizetype interactiveEnd = 0; // the furthest end of the interactive ranges so far
    qsizetype addressEnd = 0;     // the same, of the addresses
    for (const StyledRange& range : text.ranges()) {
        Fuzz::check(range.start >= previousStart && range.length > 0 && range.start + range.length <= text.string().size(),
                    "a range outside the text or out of order");
        previousStart = range.start;
        const QUrl* url = std::get_if<QUrl>(&range.element);
        if (url) {
            const QStringView found = QStringView(text.string()).sliced(range.start, range.length);
            Fuzz::check(isWebAddress(*url, found), "an address found that is no web address", found.toString());
            Fuzz::check(interactiveEnd <= range.start, "an address found inside an anchor", found.toString());
            addressEnd = std::max(addressEnd, range.start + range.length);
        } else if (range.isInteractive()) {
            Fuzz::check(addressEnd <= range.start, "an anchor inside an address found");
        }
        if (range.isInteractive()) {
            interactiveEnd = std::max(interactiveEnd, range.start + range.length);
        }
    }
}

bool sameElements(const StyledText& a, const StyledText& b)
{
    return std::equal(a.ranges().begin(), a.ranges().end(), b.ranges().begin(), b.ranges().end(),
                      [](const StyledRange& x, const StyledRange& y) {
                          return x.start == y.start && x.length == y.length && x.element == y.element;
                      });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString markup = description(data, size);
    const StyledText text = showNotes(markup);
    const QString html = text.html(textColor);
    checkHtml(text, html);
    checkRanges(text);

    // Markup the reader removes whole (a tag, an end tag that closes nothing, a comment, a
    // script) changes nothing of what follows it.
    static const QString removed =
        QStringLiteral("<p class=\"x\"><img src=\"https://t.test/p.png\"></i><!-- note --><script>x</script>");
    const StyledText after = showNotes(removed + markup);
    Fuzz::check(after.string() == text.string() && sameElements(after, text), "removed markup that left something behind",
                after.string());

    if (!markup.contains(u'<') && !markup.contains(u'&')) {
        Fuzz::check(text.string() == QString(markup).replace(u'\n', QStringLiteral("\n\n")),
                    "text without markup changed", text.string());
    }
    return 0;
}
