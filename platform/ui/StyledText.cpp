/*
 * Turns HTML-like markup into plain text plus a list of styled ranges, makes link ranges of web
 * addresses found in the text, and writes the result back out as HTML with inline CSS.
 * MarkupReader walks the markup once. It decodes character references in text and attribute
 * values, drops comments, declarations and script or style contents, inserts transformer text at
 * tags, and opens a range for each start tag whose name has a MarkupStyle. styledLinks adds ranges
 * for addresses that lie outside interactive ranges and re-sorts by start. html cuts the text at
 * every range edge and merges the styles holding each piece in list order, with anchors named
 * "#index" that rangeForAnchor reads back.
 */
#include "platform/ui/StyledText.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string_view>

namespace {

// namedCharacterReference compares names byte-wise with lower_bound, so the table must stay sorted
// in byte order, with uppercase names before lowercase ones.
struct NamedReference {
    std::string_view name;
    char32_t character;
};

// The named character references of HTML 4 and "apos", sorted by name for a binary search.
constexpr NamedReference namedReferences[] = {
    {"AElig", 0xC6}, {"Aacute", 0xC1}, {"Acirc", 0xC2}, {"Agrave", 0xC0}, {"Alpha", 0x391}, {"Aring", 0xC5},
    {"Atilde", 0xC3}, {"Auml", 0xC4}, {"Beta", 0x392}, {"Ccedil", 0xC7}, {"Chi", 0x3A7}, {"Dagger", 0x2021},
    {"Delta", 0x394}, {"ETH", 0xD0}, {"Eacute", 0xC9}, {"Ecirc", 0xCA}, {"Egrave", 0xC8}, {"Epsilon", 0x395},
    {"Eta", 0x397}, {"Euml", 0xCB}, {"Gamma", 0x393}, {"Iacute", 0xCD}, {"Icirc", 0xCE}, {"Igrave", 0xCC},
    {"Iota", 0x399}, {"Iuml", 0xCF}, {"Kappa", 0x39A}, {"Lambda", 0x39B}, {"Mu", 0x39C}, {"Ntilde", 0xD1},
    {"Nu", 0x39D}, {"OElig", 0x152}, {"Oacute", 0xD3}, {"Ocirc", 0xD4}, {"Ograve", 0xD2}, {"Omega", 0x3A9},
    {"Omicron", 0x39F}, {"Oslash", 0xD8}, {"Otilde", 0xD5}, {"Ouml", 0xD6}, {"Phi", 0x3A6}, {"Pi", 0x3A0},
    {"Prime", 0x2033}, {"Psi", 0x3A8}, {"Rho", 0x3A1}, {"Scaron", 0x160}, {"Sigma", 0x3A3}, {"THORN", 0xDE},
    {"Tau", 0x3A4}, {"Theta", 0x398}, {"Uacute", 0xDA}, {"Ucirc", 0xDB}, {"Ugrave", 0xD9}, {"Upsilon", 0x3A5},
    {"Uuml", 0xDC}, {"Xi", 0x39E}, {"Yacute", 0xDD}, {"Yuml", 0x178}, {"Zeta", 0x396}, {"aacute", 0xE1},
    {"acirc", 0xE2}, {"acute", 0xB4}, {"aelig", 0xE6}, {"agrave", 0xE0}, {"alefsym", 0x2135}, {"alpha", 0x3B1},
    {"amp", 0x26}, {"and", 0x2227}, {"ang", 0x2220}, {"apos", 0x27}, {"aring", 0xE5}, {"asymp", 0x2248},
    {"atilde", 0xE3}, {"auml", 0xE4}, {"bdquo", 0x201E}, {"beta", 0x3B2}, {"brvbar", 0xA6}, {"bull", 0x2022},
    {"cap", 0x2229}, {"ccedil", 0xE7}, {"cedil", 0xB8}, {"cent", 0xA2}, {"chi", 0x3C7}, {"circ", 0x2C6},
    {"clubs", 0x2663}, {"cong", 0x2245}, {"copy", 0xA9}, {"crarr", 0x21B5}, {"cup", 0x222A}, {"curren", 0xA4},
    {"dArr", 0x21D3}, {"dagger", 0x2020}, {"darr", 0x2193}, {"deg", 0xB0}, {"delta", 0x3B4}, {"diams", 0x2666},
    {"divide", 0xF7}, {"eacute", 0xE9}, {"ecirc", 0xEA}, {"egrave", 0xE8}, {"empty", 0x2205}, {"emsp", 0x2003},
    {"ensp", 0x2002}, {"epsilon", 0x3B5}, {"equiv", 0x2261}, {"eta", 0x3B7}, {"eth", 0xF0}, {"euml", 0xEB},
    {"euro", 0x20AC}, {"exist", 0x2203}, {"fnof", 0x192}, {"forall", 0x2200}, {"frac12", 0xBD}, {"frac14", 0xBC},
    {"frac34", 0xBE}, {"frasl", 0x2044}, {"gamma", 0x3B3}, {"ge", 0x2265}, {"gt", 0x3E}, {"hArr", 0x21D4},
    {"harr", 0x2194}, {"hearts", 0x2665}, {"hellip", 0x2026}, {"iacute", 0xED}, {"icirc", 0xEE}, {"iexcl", 0xA1},
    {"igrave", 0xEC}, {"image", 0x2111}, {"infin", 0x221E}, {"int", 0x222B}, {"iota", 0x3B9}, {"iquest", 0xBF},
    {"isin", 0x2208}, {"iuml", 0xEF}, {"kappa", 0x3BA}, {"lArr", 0x21D0}, {"lambda", 0x3BB}, {"lang", 0x2329},
    {"laquo", 0xAB}, {"larr", 0x2190}, {"lceil", 0x2308}, {"ldquo", 0x201C}, {"le", 0x2264}, {"lfloor", 0x230A},
    {"lowast", 0x2217}, {"loz", 0x25CA}, {"lrm", 0x200E}, {"lsaquo", 0x2039}, {"lsquo", 0x2018}, {"lt", 0x3C},
    {"macr", 0xAF}, {"mdash", 0x2014}, {"micro", 0xB5}, {"middot", 0xB7}, {"minus", 0x2212}, {"mu", 0x3BC},
    {"nabla", 0x2207}, {"nbsp", 0xA0}, {"ndash", 0x2013}, {"ne", 0x2260}, {"ni", 0x220B}, {"not", 0xAC},
    {"notin", 0x2209}, {"nsub", 0x2284}, {"ntilde", 0xF1}, {"nu", 0x3BD}, {"oacute", 0xF3}, {"ocirc", 0xF4},
    {"oelig", 0x153}, {"ograve", 0xF2}, {"oline", 0x203E}, {"omega", 0x3C9}, {"omicron", 0x3BF},
    {"oplus", 0x2295}, {"or", 0x2228}, {"ordf", 0xAA}, {"ordm", 0xBA}, {"oslash", 0xF8}, {"otilde", 0xF5},
    {"otimes", 0x2297}, {"ouml", 0xF6}, {"para", 0xB6}, {"part", 0x2202}, {"permil", 0x2030}, {"perp", 0x22A5},
    {"phi", 0x3C6}, {"pi", 0x3C0}, {"piv", 0x3D6}, {"plusmn", 0xB1}, {"pound", 0xA3}, {"prime", 0x2032},
    {"prod", 0x220F}, {"prop", 0x221D}, {"psi", 0x3C8}, {"quot", 0x22}, {"rArr", 0x21D2}, {"radic", 0x221A},
    {"rang", 0x232A}, {"raquo", 0xBB}, {"rarr", 0x2192}, {"rceil", 0x2309}, {"rdquo", 0x201D}, {"real", 0x211C},
    {"reg", 0xAE}, {"rfloor", 0x230B}, {"rho", 0x3C1}, {"rlm", 0x200F}, {"rsaquo", 0x203A}, {"rsquo", 0x2019},
    {"sbquo", 0x201A}, {"scaron", 0x161}, {"sdot", 0x22C5}, {"sect", 0xA7}, {"shy", 0xAD}, {"sigma", 0x3C3},
    {"sigmaf", 0x3C2}, {"sim", 0x223C}, {"spades", 0x2660}, {"sub", 0x2282}, {"sube", 0x2286}, {"sum", 0x2211},
    {"sup", 0x2283}, {"sup1", 0xB9}, {"sup2", 0xB2}, {"sup3", 0xB3}, {"supe", 0x2287}, {"szlig", 0xDF},
    {"tau", 0x3C4}, {"there4", 0x2234}, {"theta", 0x3B8}, {"thetasym", 0x3D1}, {"thinsp", 0x2009},
    {"thorn", 0xFE}, {"tilde", 0x2DC}, {"times", 0xD7}, {"trade", 0x2122}, {"uArr", 0x21D1}, {"uacute", 0xFA},
    {"uarr", 0x2191}, {"ucirc", 0xFB}, {"ugrave", 0xF9}, {"uml", 0xA8}, {"upsih", 0x3D2}, {"upsilon", 0x3C5},
    {"uuml", 0xFC}, {"weierp", 0x2118}, {"xi", 0x3BE}, {"yacute", 0xFD}, {"yen", 0xA5}, {"yuml", 0xFF},
    {"zeta", 0x3B6}, {"zwj", 0x200D}, {"zwnj", 0x200C},
};

// Numeric references 0x80 to 0x9F name the windows-1252 characters, as browsers read them.
constexpr std::array<char32_t, 32> windows1252 = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

constexpr char32_t replacementCharacter = 0xFFFD;
// Matches the longest name in the table ("thetasym"). It sizes the copy buffer in
// namedCharacterReference and bounds the name scan in referenceAt.
constexpr qsizetype longestReferenceName = 8;
// Elements open at once beyond this are read but not styled, so every stretch of text lies
// in a bounded number of styled elements however the markup nests.
constexpr qsizetype maxOpenElements = 256;

// Void elements never hold text, so they open no range.
const std::set<QString> voidElements = {QStringLiteral("area"), QStringLiteral("base"), QStringLiteral("br"),
    QStringLiteral("col"), QStringLiteral("embed"), QStringLiteral("hr"), QStringLiteral("img"), QStringLiteral("input"),
    QStringLiteral("link"), QStringLiteral("meta"), QStringLiteral("param"), QStringLiteral("source"),
    QStringLiteral("track"), QStringLiteral("wbr")};

// ASCII only, so a tag name cannot start with a letter such as "é".
bool isAsciiLetter(QChar ch)
{
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z');
}

bool isAsciiDigit(QChar ch)
{
    return ch >= u'0' && ch <= u'9';
}

int hexDigitValue(QChar ch)
{
    if (isAsciiDigit(ch)) {
        return ch.unicode() - u'0';
    }
    // OR-ing 0x20 folds 'A'..'F' onto 'a'..'f'. Other characters it changes still fail the range
    // test: '@' becomes '`', which is outside a..f.
    const char16_t lower = ch.unicode() | 0x20;
    return lower >= u'a' && lower <= u'f' ? lower - u'a' + 10 : -1;
}

bool isSpace(QChar ch)
{
    return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r' || ch == u'\f';
}

QString fromCodePoint(char32_t codePoint)
{
    // A code point above 0xFFFF becomes a surrogate pair, two QChars, so the decoded text can be
    // longer than the reference count suggests.
    return QString::fromUcs4(&codePoint, 1);
}

char32_t numericCharacter(quint32 value)
{
    // value - 0x80 runs 0..31, one index per entry of the 32-entry table. This check runs before
    // the validity test below.
    if (value >= 0x80 && value <= 0x9F) {
        return windows1252[value - 0x80];
    }
    // NUL, values beyond Unicode and lone surrogates all become U+FFFD.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return replacementCharacter;
    }
    return char32_t(value);
}

// The character of a named reference ("amp", "eacute"), or nullopt for an unknown name.
std::optional<char32_t> namedCharacterReference(QStringView name)
{
    // Longer names cannot be in the table, and this check keeps the copy below within the fixed
    // buffer.
    if (name.size() > longestReferenceName) {
        return std::nullopt;
    }
    std::array<char, longestReferenceName> ascii{};
    for (qsizetype i = 0; i < name.size(); ++i) {
        // A non-ASCII character cannot match any name, and narrowing it to char could make it look
        // like one.
        if (name[i].unicode() > 0x7F) {
            return std::nullopt;
        }
        ascii[size_t(i)] = char(name[i].unicode());
    }
    const std::string_view key(ascii.data(), size_t(name.size()));
    // lower_bound finds the first entry that is not less than the key, so an exact match is
    // checked next. "am" lands on "amp" and is rejected.
    const auto* found = std::lower_bound(std::begin(namedReferences), std::end(namedReferences), key,
                                         [](const NamedReference& entry, std::string_view k) { return entry.name < k; });
    if (found == std::end(namedReferences) || found->name != key) {
        return std::nullopt;
    }
    return found->character;
}

struct Reference {
    char32_t character;
    qsizetype length;
};

// "&#65;", "&#x41;" (the ";" may be missing, as browsers allow) or "&name;" at text[pos].
std::optional<Reference> referenceAt(QStringView text, qsizetype pos)
{
    // pos is expected to hold the "&"; reading starts just after it.
    qsizetype i = pos + 1;
    if (i < text.size() && text[i] == u'#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == u'x' || text[i] == u'X');
        i += hex ? 1 : 0;
        const qsizetype digitsStart = i;
        quint32 value = 0;
        for (; i < text.size(); ++i) {
            const int digit = hex ? hexDigitValue(text[i]) : (isAsciiDigit(text[i]) ? text[i].unicode() - u'0' : -1);
            if (digit < 0) {
                break;
            }
            // Capping stops long digit runs from overflowing quint32 and still lands above
            // 0x10FFFF, so "&#99999999999;" decodes to U+FFFD and consumes every digit.
            value = std::min<quint32>(value * (hex ? 16 : 10) + quint32(digit), 0x110000); // stays out of range
        }
        // "&#;" or "&#x" with no digits is not a reference, and the "&" stays literal.
        if (i == digitsStart) {
            return std::nullopt;
        }
        if (i < text.size() && text[i] == u';') {
            ++i;
        }
        // The length counts from the "&". "&#65;" gives 'A' with length 5, and "&#65x" gives 'A'
        // with length 4, leaving the "x" as text.
        return Reference{numericCharacter(value), i - pos};
    }
    const qsizetype nameStart = i;
    // Up to nine name characters are taken. A longer run then fails the ";" test, and a
    // nine-character name fails the length test in namedCharacterReference.
    while (i < text.size() && i - nameStart <= longestReferenceName && (isAsciiLetter(text[i]) || isAsciiDigit(text[i]))) {
        ++i;
    }
    // Unlike numeric references, a named one needs its ";": "&amp" stays as written.
    if (i == nameStart || i >= text.size() || text[i] != u';') {
        return std::nullopt;
    }
    const std::optional<char32_t> character = namedCharacterReference(text.sliced(nameStart, i - nameStart));
    if (!character) {
        return std::nullopt;
    }
    return Reference{*character, i + 1 - pos};
}

// The text with its character references decoded (attribute values, plain text).
QString decodeCharacterReferences(QStringView text)
{
    QString decoded;
    decoded.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        // Text is copied in runs between "&"s. An unrecognised "&" is copied and scanning resumes
        // just after it, so "&&amp;" gives "&&".
        const qsizetype amp = text.indexOf(u'&', pos);
        if (amp < 0) {
            decoded += text.sliced(pos);
            break;
        }
        decoded += text.sliced(pos, amp - pos);
        if (const std::optional<Reference> reference = referenceAt(text, amp)) {
            decoded += fromCodePoint(reference->character);
            pos = amp + reference->length;
        } else {
            decoded += u'&';
            pos = amp + 1;
        }
    }
    return decoded;
}

QString lowerAscii(QStringView text)
{
    // Only A–Z are lowered, so tag and attribute names compare the same way under any locale.
    QString lower = text.toString();
    for (QChar& ch : lower) {
        if (ch >= u'A' && ch <= u'Z') {
            ch = QChar(ch.unicode() | 0x20);
        }
    }
    return lower;
}

struct ParsedTag {
    MarkupTag tag;
    bool isEnd = false;
    bool selfClosing = false;
    qsizetype end = 0; // just past the ">"
};

// Reads markup from left to right; every step consumes at least one character.
class MarkupReader {
public:
    // Keeps views and references to its arguments, so the reader must not outlive the markup,
    // styles or transformers; fromMarkup uses it as a temporary.
    MarkupReader(QStringView markup, const QList<MarkupStyle>& styles, const QList<TagTransformer>& transformers)
        : m_in(markup)
        , m_styles(styles)
        , m_transformers(transformers)
    {
    }

    void read(QString& text, QList<StyledRange>& ranges)
    {
        // readMarkup always consumes at least one character, so the loop ends.
        while (m_pos < m_in.size()) {
            if (m_in[m_pos] == u'<') {
                readMarkup();
            } else {
                qsizetype next = m_in.indexOf(u'<', m_pos);
                next = next < 0 ? m_in.size() : next;
                // Text between tags is decoded on its own, so a reference never spans a tag.
                m_out += decodeCharacterReferences(m_in.sliced(m_pos, next - m_pos));
                m_pos = next;
            }
        }
        for (const OpenElement& open : std::as_const(m_open)) {
            m_ranges[open.range].length = m_out.size() - m_ranges[open.range].start; // left open: to the end
        }
        // Runs after open elements are extended to the end. It removes ranges that hold no text,
        // such as "<b></b>" or an element opened after the last character.
        m_ranges.removeIf([](const StyledRange& range) { return range.length <= 0; });
        text = m_out;
        ranges = m_ranges;
    }

private:
    struct OpenElement {
        QString name;
        qsizetype range;
    };

    bool startsWith(QStringView prefix) const { return m_in.sliced(m_pos).startsWith(prefix, Qt::CaseInsensitive); }

    void skipPast(QStringView terminator)
    {
        // With no terminator, the rest of the markup is consumed, so an unclosed comment or
        // declaration hides everything after it.
        const qsizetype found = m_in.indexOf(terminator, m_pos, Qt::CaseInsensitive);
        m_pos = found < 0 ? m_in.size() : found + terminator.size();
    }

    void readMarkup()
    {
        // Tested before the "!" case because a comment also starts with "<!".
        if (startsWith(u"<!--")) {
            m_pos += 4;
            skipPast(u"-->");
            return;
        }
        // A null QChar at the end makes a trailing "<" fall through to parseTag, which rejects it
        // as text.
        const QChar next = m_pos + 1 < m_in.size() ? m_in[m_pos + 1] : QChar();
        if (next == u'!' || next == u'?') {
            skipPast(u">"); // a declaration or processing instruction
            return;
        }
        // Once a tag has run to the end of the markup unclosed, no later "<" can close one
        // either without the reading going over the same rest again; they all stay text.
        const std::optional<ParsedTag> tag = m_unclosedTagSeen ? std::nullopt : parseTag();
        if (!tag) {
            // Not a tag, so only the "<" is emitted and consumed: "a < b" stays "a < b".
            m_out += u'<';
            ++m_pos;
            return;
        }
        m_pos = tag->end;
        if (tag->isEnd) {
            closeElement(*tag);
        } else {
            openElement(*tag);
        }
    }

    std::optional<ParsedTag> parseTag()
    {
        ParsedTag parsed;
        qsizetype i = m_pos + 1;
        if (i < m_in.size() && m_in[i] == u'/') {
            parsed.isEnd = true;
            ++i;
        }
        // The name must start with an ASCII letter, so "< b", "<1" and "</ b" stay text.
        if (i >= m_in.size() || !isAsciiLetter(m_in[i])) {
            return std::nullopt;
        }
        const qsizetype nameStart = i;
        // The name runs until whitespace, "/" or ">", so "<B/>" gives "b" and "<a.b>" gives "a.b".
        while (i < m_in.size() && !isSpace(m_in[i]) && m_in[i] != u'/' && m_in[i] != u'>') {
            ++i;
        }
        parsed.tag.name = lowerAscii(m_in.sliced(nameStart, i - nameStart));
        while (i < m_in.size()) {
            while (i < m_in.size() && isSpace(m_in[i])) {
                ++i;
            }
            if (i >= m_in.size()) {
                break;
            }
            if (m_in[i] == u'>') {
                parsed.end = i + 1;
                return parsed;
            }
            if (m_in[i] == u'/') {
                // A "/" among the attributes is skipped, and it marks the tag self-closing only
                // when it sits right before the ">": "<br/>" is self-closing, "<a / href=x>" is
                // not.
                parsed.selfClosing = i + 1 < m_in.size() && m_in[i + 1] == u'>';
                ++i;
                continue;
            }
            // An unclosed quote means the whole would-be tag is not a tag.
            if (!readAttribute(i, parsed.tag)) {
                break;
            }
        }
        // Reached when the markup ends before a ">" or a quote is never closed.
        m_unclosedTagSeen = true; // no ">" before the end: not a tag
        return std::nullopt;
    }

    // name, name=value, name="value" or name='value'; false when a quote is never closed.
    bool readAttribute(qsizetype& i, MarkupTag& tag) const
    {
        const qsizetype nameStart = i;
        ++i; // the first character belongs to the name whatever it is ("=" included)
        // The name stops at "=", whitespace, "/" or ">"; without a "=" after it the value stays
        // empty.
        while (i < m_in.size() && !isSpace(m_in[i]) && m_in[i] != u'/' && m_in[i] != u'>' && m_in[i] != u'=') {
            ++i;
        }
        const QString name = lowerAscii(m_in.sliced(nameStart, i - nameStart));
        qsizetype j = i;
        while (j < m_in.size() && isSpace(m_in[j])) {
            ++j;
        }
        QString value;
        // Whitespace is allowed around "=", so "a = 'x'" reads as a="x".
        if (j < m_in.size() && m_in[j] == u'=') {
            ++j;
            while (j < m_in.size() && isSpace(m_in[j])) {
                ++j;
            }
            if (j < m_in.size() && (m_in[j] == u'"' || m_in[j] == u'\'')) {
                // A quoted value runs to the next quote of the same kind and may hold ">" and
                // spaces.
                const qsizetype close = m_in.indexOf(m_in[j], j + 1);
                if (close < 0) {
                    return false;
                }
                value = decodeCharacterReferences(m_in.sliced(j + 1, close - j - 1));
                j = close + 1;
            } else {
                const qsizetype valueStart = j;
                // An unquoted value ends at whitespace or ">", so a "/" stays in it, as in
                // href=a/b.
                while (j < m_in.size() && !isSpace(m_in[j]) && m_in[j] != u'>') {
                    ++j;
                }
                value = decodeCharacterReferences(m_in.sliced(valueStart, j - valueStart));
            }
            i = j;
        }
        // When an attribute repeats, the first value is kept.
        if (!tag.attributes.contains(name)) {
            tag.attributes.insert(name, value);
        }
        return true;
    }

    void transform(const QString& name, TagSide side)
    {
        // The first transformer whose tag name and side both match is used. At a start tag its
        // text lands before the range opens; at an end tag it lands inside the closing range.
        for (const TagTransformer& transformer : m_transformers) {
            if (transformer.side == side && name.compare(transformer.tagName, Qt::CaseInsensitive) == 0) {
                m_out += transformer.replacement;
                return;
            }
        }
    }

    void openElement(const ParsedTag& parsed)
    {
        const QString& name = parsed.tag.name;
        transform(name, TagSide::Start);
        // Void or self-closing elements still get their start transformer but never open a range.
        if (parsed.selfClosing || voidElements.contains(name)) {
            return;
        }
        if (name == u"script" || name == u"style") {
            // Skips to the first "</script" or "</style" in any case, then past its ">". Without a
            // closing tag, the rest of the markup is dropped.
            skipPast(QString(QStringLiteral("</") + name)); // their contents are code, never text
            skipPast(u">");
            return;
        }
        const auto style = std::find_if(m_styles.begin(), m_styles.end(), [&](const MarkupStyle& candidate) {
            return name.compare(candidate.name, Qt::CaseInsensitive) == 0;
        });
        // Elements that are unstyled or past the limit are not tracked, so their end tags only run
        // transformers.
        if (style == m_styles.end() || m_open.size() >= maxOpenElements) {
            return;
        }
        // The range opens with length 0 at the current end of the text and carries the whole tag,
        // so attributes such as href stay with it.
        m_ranges.append(StyledRange{m_out.size(), 0, *style, parsed.tag});
        m_open.append(OpenElement{name, m_ranges.size() - 1});
    }

    void closeElement(const ParsedTag& parsed)
    {
        transform(parsed.tag.name, TagSide::End);
        // Searches from the innermost element and closes the nearest one with the same name,
        // leaving any opened inside it open. "<b><i>x</b>y</i>" gives b over "x" and i over "xy".
        for (qsizetype i = m_open.size() - 1; i >= 0; --i) {
            if (m_open[i].name == parsed.tag.name) {
                StyledRange& range = m_ranges[m_open[i].range];
                range.length = m_out.size() - range.start;
                m_open.removeAt(i);
                return;
            }
        }
    }

    QStringView m_in;
    const QList<MarkupStyle>& m_styles;
    const QList<TagTransformer>& m_transformers;
    qsizetype m_pos = 0;
    QString m_out;
    QList<StyledRange> m_ranges;
    // Stack of the styled elements still open, each holding an index into m_ranges.
    QList<OpenElement> m_open;
    bool m_unclosedTagSeen = false;
};

// Closing punctuation after an address belongs to the sentence, unless the address opened it.
qsizetype trimmedAddressLength(QStringView address)
{
    static const QString trailing = QStringLiteral(".,;:!?'\"\u00BB");
    qsizetype parentheses = address.count(u'(') - address.count(u')');
    qsizetype brackets = address.count(u'[') - address.count(u']');
    qsizetype length = address.size();
    for (; length > 0; --length) {
        const QChar last = address[length - 1];
        if (last == u')' && parentheses < 0) {
            ++parentheses;
        } else if (last == u']' && brackets < 0) {
            ++brackets;
        } else if (!trailing.contains(last)) {
            break;
        }
    }
    return length;
}

QString cssColor(const QColor& color)
{
    // Opaque colors are written as #rrggbb; any others use Qt's #aarrggbb form.
    return color.alpha() == 255 ? color.name(QColor::HexRgb) : color.name(QColor::HexArgb);
}

QString css(const TextAttributes& attributes, const Color& textColor, bool anchor)
{
    // A range without its own foreground color uses the caller's text color.
    QString style = QStringLiteral("color:") + cssColor(attributes.foregroundColor.value_or(textColor).resolved()) + u';';
    if (attributes.font) {
        const QFont& font = *attributes.font;
        QString family = font.family();
        // Quotes and semicolons are removed so the family name cannot end the quoted value or the
        // style attribute.
        family.remove(u'\'').remove(u'"').remove(u';');
        style += QStringLiteral("font-family:'") + family + QStringLiteral("';font-weight:")
            + QString::number(int(font.weight())) + QStringLiteral(";font-style:")
            + (font.italic() ? QStringLiteral("italic;") : QStringLiteral("normal;"));
        // The pixel size is used when one is set (above 0); otherwise the point size is used.
        style += font.pixelSize() > 0 ? QStringLiteral("font-size:%1px;").arg(font.pixelSize())
                                      : QStringLiteral("font-size:%1pt;").arg(font.pointSizeF());
    }
    if (anchor) {
        // Anchors get no underline of their own; only the merged attributes style them.
        style += QStringLiteral("text-decoration:none;");
    }
    return style;
}

} // namespace

// Fields set on the later attributes win; unset ones keep this side's values.
TextAttributes TextAttributes::mergedWith(const TextAttributes& later) const
{
    TextAttributes merged = *this;
    if (later.foregroundColor) {
        merged.foregroundColor = later.foregroundColor;
    }
    if (later.font) {
        merged.font = later.font;
    }
    return merged;
}

MarkupStyle MarkupStyle::mergedWith(const MarkupStyle& later) const
{
    MarkupStyle merged = *this;
    merged.normal = normal.mergedWith(later.normal);
    if (later.highlighted) {
        // When this side has no highlighted attributes, the later ones are merged onto empty
        // attributes.
        merged.highlighted = highlighted.value_or(TextAttributes{}).mergedWith(*later.highlighted);
    }
    return merged;
}

StyledText StyledText::fromMarkup(const QString& markup, const QList<MarkupStyle>& styles,
                                  const QList<TagTransformer>& transformers)
{
    StyledText result;
    MarkupReader(markup, styles, transformers).read(result.m_string, result.m_ranges);
    return result;
}

StyledText StyledText::styledLinks(const MarkupStyle& style) const
{
    // Typographic quotes and the ellipsis never belong to an address: "https://example.com’s".
    static const QRegularExpression address(QStringLiteral("\\b(?:https?://|www\\.)[^\\s<>\"\u2018\u2019\u201C\u201D\u2026]+"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::UseUnicodePropertiesOption);
    // The stretches that interactive elements already hold, joined, in order.
    QList<std::pair<qsizetype, qsizetype>> taken;
    // Joining in one pass works because the ranges stay in start order: the reader appends them as
    // elements open, and this method re-sorts them.
    for (const StyledRange& range : m_ranges) {
        if (!range.isInteractive()) {
            continue;
        }
        const qsizetype end = range.start + range.length;
        // Overlapping or touching stretches join: [0,5) and [5,9) become [0,9).
        if (!taken.isEmpty() && range.start <= taken.last().second) {
            taken.last().second = std::max(taken.last().second, end);
        } else {
            taken.append({range.start, end});
        }
    }
    StyledText result = *this;
    for (const QRegularExpressionMatch& match : address.globalMatch(m_string)) {
        const qsizetype start = match.capturedStart();
        const QStringView found = QStringView(m_string).sliced(start, match.capturedLength());
        const qsizetype length = trimmedAddressLength(found);
        const qsizetype prefix = found.startsWith(u"www.", Qt::CaseInsensitive) ? 4 : found.indexOf(u"://") + 3;
        // Finds the first stretch that does not end at or before the address start. With taken
        // [10,20), an address at 18 of length 10 is covered, and one at 20 is not.
        const auto overlap = std::lower_bound(taken.begin(), taken.end(), start,
                                              [](const auto& stretch, qsizetype s) { return stretch.second <= s; });
        const bool covered = overlap != taken.end() && overlap->first < start + length;
        const QString text = found.first(length).toString();
        const QUrl url(prefix == 4 ? QStringLiteral("http://") + text : text);
        if (length > prefix && !covered && url.isValid()) {
            result.m_ranges.append(StyledRange{start, length, style, url});
        }
    }
    // By start; at one start the elements keep their order, the tags before the addresses.
    std::stable_sort(result.m_ranges.begin(), result.m_ranges.end(),
                     [](const StyledRange& a, const StyledRange& b) { return a.start < b.start; });
    return result;
}

StyledText StyledText::styledAll(const MarkupStyle& style) const
{
    StyledText result = *this;
    // Only the base style changes; the ranges are copied as they are.
    result.m_base = m_base.mergedWith(style);
    return result;
}

QString StyledText::html(const Color& textColor, std::optional<int> touchedRange) const
{
    // The text is cut wherever a range starts or ends; a sweep over the cuts keeps the ranges
    // that hold the current stretch, in the order of the list (their styles merge in it).
    std::map<qsizetype, std::pair<QList<int>, QList<int>>> cuts; // position: ranges starting, ranges ending
    // Cuts at 0 and at the end make sure text outside every range is written too. Empty text gives
    // just the empty div.
    cuts[0];
    cuts[m_string.size()];
    for (int i = 0; i < m_ranges.size(); ++i) {
        cuts[m_ranges[i].start].first.append(i);
        cuts[m_ranges[i].start + m_ranges[i].length].second.append(i);
    }
    // std::set walks indices in ascending order, which is list order, so later ranges override
    // earlier ones when merging.
    std::set<int> holding;
    QString html = QStringLiteral("<div style=\"white-space:pre-wrap\">");
    for (auto cut = cuts.begin(); std::next(cut) != cuts.end(); ++cut) {
        // Ends are removed before starts are added, so a range ending at a cut where another
        // begins does not reach into the next piece.
        for (int ending : cut->second.second) {
            holding.erase(ending);
        }
        holding.insert(cut->second.first.begin(), cut->second.first.end());
        TextAttributes attributes = m_base.normal;
        std::optional<int> anchor;
        for (int i : holding) {
            const StyledRange& range = m_ranges[i];
            attributes = attributes.mergedWith(range.style.normal);
            // The last interactive range in list order gives the anchor. Its highlighted style is
            // merged only when it is the touched range.
            if (range.isInteractive()) {
                anchor = i;
                if (touchedRange == i) {
                    attributes = attributes.mergedWith(*range.style.highlighted);
                }
            }
        }
        // Escaping comes before "\n" is turned into "<br>", so the "<br>" stays markup.
        QString text = m_string.sliced(cut->first, std::next(cut)->first - cut->first).toHtmlEscaped();
        text.replace(u'\n', QStringLiteral("<br>"));
        if (anchor) {
            // The href is "#" plus the range index, which rangeForAnchor turns back into that
            // index.
            html += QStringLiteral("<a href=\"#") + QString::number(*anchor) + QStringLiteral("\" style=\"")
                + css(attributes, textColor, true) + QStringLiteral("\">") + text + QStringLiteral("</a>");
        } else {
            html += QStringLiteral("<span style=\"") + css(attributes, textColor, false) + QStringLiteral("\">") + text
                + QStringLiteral("</span>");
        }
    }
    return html + QStringLiteral("</div>");
}

std::optional<int> StyledText::rangeForAnchor(const QString& anchor)
{
    // "#12" gives 12, while "#x" or text without "#" gives nullopt. The index is not checked
    // against the range count.
    if (!anchor.startsWith(u'#')) {
        return std::nullopt;
    }
    bool ok = false;
    const int index = anchor.mid(1).toInt(&ok);
    return ok ? std::optional<int>(index) : std::nullopt;
}
