#pragma once
// Markup of unknown origin (episode descriptions) turned into styled text: the tags are read
// tolerantly and removed, character references are decoded, chosen tags and the web
// addresses found in the text get styles, and the result is drawn from HTML that this code
// writes itself — escaped text, spans and anchors of its own — so nothing of the markup as it
// came ever reaches the rich-text engine and no resource is ever loaded.
#include "platform/foundation/Color.h"

#include <QFont>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>
#include <variant>

// What a style sets; whatever it leaves unset comes from the styles beneath.
struct TextAttributes {
    std::optional<Color> foregroundColor;
    std::optional<QFont> font;

    // These attributes with the ones the later attributes set put over them.
    TextAttributes mergedWith(const TextAttributes& later) const;
};

struct MarkupStyle {
    QString name; // the tag it styles (compared without regard to case); empty: no tag
    TextAttributes normal;
    // Set: the element reacts to touches, drawn with these attributes while touched.
    std::optional<TextAttributes> highlighted;

    // This style with the later one's attributes added (the later ones win).
    MarkupStyle mergedWith(const MarkupStyle& later) const;
};

enum class TagSide { Start, End };

// Replaces a tag (name compared without regard to case) on one side by a text.
struct TagTransformer {
    QString tagName;
    TagSide side = TagSide::Start;
    QString replacement;
};

struct MarkupTag {
    QString name;                    // in lower case
    QMap<QString, QString> attributes; // names in lower case, values decoded; the first of a name counts
    bool operator==(const MarkupTag&) const = default;
};

// What a tap on a styled element reports: the tag, or the web address found in the text.
using MarkupElement = std::variant<MarkupTag, QUrl>;

struct StyledRange {
    qsizetype start = 0;
    qsizetype length = 0;
    MarkupStyle style;
    MarkupElement element;

    bool isInteractive() const { return style.highlighted.has_value(); }
};

class StyledText {
public:
    StyledText() = default;

    // Reads the markup: tags are removed and the text between them stays; character
    // references (named, decimal and hexadecimal) are decoded; comments, declarations and the
    // contents of script and style elements are dropped; a transformer's tag becomes its
    // text; every element whose tag name equals a style's name gets that style. A "<" that
    // starts no tag stays as text, and so does every "<" from a tag left open at the end on.
    static StyledText fromMarkup(const QString& markup, const QList<MarkupStyle>& styles,
                                 const QList<TagTransformer>& transformers);

    // The web addresses (http://, https:// and www.) in the visible text get the style and
    // report the address (www. ones as http://); text already inside an interactive element
    // is left to that element.
    StyledText styledLinks(const MarkupStyle& style) const;
    // The style merged into the base style of the whole text.
    StyledText styledAll(const MarkupStyle& style) const;

    const QString& string() const { return m_string; }
    const QList<StyledRange>& ranges() const { return m_ranges; }
    const MarkupStyle& baseStyle() const { return m_base; }

    // The text as HTML of our own making: every character escaped, each styled stretch a span,
    // each stretch of an interactive range an anchor whose address is "#" and the range's
    // index. Text without a colour of its own is drawn in `textColor`; the range at
    // `touchedRange` is drawn with its highlighted attributes.
    QString html(const Color& textColor, std::optional<int> touchedRange = std::nullopt) const;

    // The range index an anchor address of html() stands for.
    static std::optional<int> rangeForAnchor(const QString& anchor);

private:
    QString m_string;
    QList<StyledRange> m_ranges; // by start, in the order the elements opened
    MarkupStyle m_base;
};
