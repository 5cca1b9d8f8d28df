/*
 * Rewrites the description's line breaks, doubling each newline before turning each "<br />" into
 * two so those are not doubled again, then converts the markup with link styling and a base style
 * over all.
 */
#include "Cells/ShowNotes.h"

namespace ShowNotes {

StyledText styledText(const QString& description, const TextAttributes& link, const TextAttributes& base)
{
    const MarkupStyle linkStyle{QStringLiteral("a"), link, link};
    QString markup = description;
    markup.replace(u'\n', QStringLiteral("\n\n"));
    markup.replace(QStringLiteral("<br />"), QStringLiteral("\n\n"));
    return StyledText::fromMarkup(markup, {linkStyle}, {TagTransformer{QStringLiteral("br"), TagSide::Start, QStringLiteral("\n")}})
        .styledLinks(linkStyle)
        .styledAll(MarkupStyle{QString(), base, std::nullopt});
}

} // namespace ShowNotes
