/*
 * Sizes and places the podcast page's header by hand. framesForWidth walks down from the free
 * record band, placing each piece below the previous one, and returns every frame plus the total
 * height. heightForWidthF and layoutSubviews both call it, so the height the list reserves and the
 * frames set always come from the same width. configure sets the texts and restyles the Subscribe
 * button, then lays the cell out again, since the new texts can change the label heights.
 */
#include "Cells/DiscCell.h"

#include "Model/GlobalStruct.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Label.h"

#include <algorithm>

namespace {

constexpr double recordBand = 250; // the free band the page puts the record in
constexpr double leading = 20;
constexpr double trailing = 20;
constexpr double buttonGap = 10;
constexpr double dividerInset = 100;
constexpr double bottom = 10;
// Added around a button's size hint: 7 points left and right, 4 above and below.
constexpr QMarginsF buttonInsets{7, 4, 7, 4};

QFont buttonFont()
{
    // The button text uses the caption style's point size, in semibold.
    return Fonts::system(Fonts::pointSize(Fonts::preferred(TextStyle::Caption1)), FontWeight::Semibold);
}

// A bordered pill of the caption font, its content inset like the platform's content insets.
void styleButton(Button* button)
{
    button->setTitleFont(buttonFont());
    button->setCornerRadius(6);
    button->setPointerInteraction(true);
}

// Width is the hint width plus 14. Height is the larger of the hint height and the title font's
// line height, plus 8. For example, a hint of 80x20 with a 16-point line height gives 94x28.
QSizeF buttonSize(const Button* button)
{
    const QSize content = button->sizeHint();
    const double textHeight = QFontMetricsF(button->titleFont()).height();
    return {content.width() + buttonInsets.left() + buttonInsets.right(),
            std::max(double(content.height()), textHeight) + buttonInsets.top() + buttonInsets.bottom()};
}

// Only the exact strings "Explicit" and "yes" count, and the comparison is case-sensitive. A
// missing rating is read as an empty string, so it is not explicit.
bool isExplicit(const Podcast& podcast)
{
    const QString rating = podcast.contentAdvisoryRating.value_or(QString());
    return rating == u"Explicit" || rating == u"yes";
}

} // namespace

struct DiscCell::Frames {
    QRectF title, artist, subscribe, genre, episodes, divider;
    double height = 0;
};

DiscCell::DiscCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(reuseIdentifier, parent)
    , titleLabel(new Label(contentView()))
    , descriptionLabel(new Label(contentView()))
    , episodes(new Label(contentView()))
    , subscribe(new Button(contentView()))
    , genre(new Button(contentView()))
    , divider(new View(contentView()))
{
    titleLabel->setNumberOfLines(0);
    titleLabel->setTextColor(Colors::label());
    titleLabel->setFont(Fonts::system(Fonts::pointSize(Fonts::preferred(TextStyle::Title2)), FontWeight::Bold));
    descriptionLabel->setNumberOfLines(0);
    descriptionLabel->setTextColor(Colors::secondaryLabel());
    descriptionLabel->setFont(Fonts::preferred(TextStyle::Body));
    episodes->setNumberOfLines(0);
    episodes->setTextColor(Colors::secondaryLabel());
    episodes->setFont(Fonts::preferred(TextStyle::Caption1));

    styleButton(subscribe);
    styleButton(genre);
    // The genre takes the tint of the moment the cell is made; the Subscribe button follows
    // the tint at every filling.
    genre->setBackgroundColor(Colors::clear());
    // GlobalStruct::baseTint is read only here, so a later tint change leaves an existing cell's
    // genre button in the old colour.
    genre->setTitleColor(GlobalStruct::baseTint);
    genre->setBorder(1.8, GlobalStruct::baseTint);

    divider->setBackgroundColor(Colors::secondaryLabel().withAlphaComponent(0.2));
}

QString DiscCell::explicitMarker()
{
    // fromUcs4 with a length of 1 builds a single character from that one code point.
    return QString::fromUcs4(U"\U0001F174", 1);
}

void DiscCell::configure(const Podcast& podcast, bool subscribed)
{
    const SymbolConfiguration symbol{Fonts::pointSize(Fonts::preferred(TextStyle::Caption1)), SymbolWeight::Semibold};
    // A missing artist, genre or title shows as empty text, and a missing track count shows as 0.
    descriptionLabel->setText(podcast.artistName.value_or(QString()));
    genre->setTitle(podcast.primaryGenreName.value_or(QString()));
    episodes->setText(QString::number(podcast.trackCount.value_or(0)) + u' ' + Localization::tr("episodes"));
    const QString title = podcast.trackName.value_or(QString());
    titleLabel->setText(isExplicit(podcast) ? explicitMarker() + u' ' + title : title);

    const Color tint = GlobalStruct::baseTint;
    // Subscribed means a filled pill in the tint with a background-coloured check mark and title.
    // Not subscribed means an outlined pill with a tinted plus sign and title. Every call sets all
    // five properties, so a reused cell shows nothing left over from its previous state.
    if (subscribed) {
        subscribe->setBackgroundColor(tint);
        subscribe->setBorder(0, tint);
        subscribe->setTitleColor(Colors::systemBackground());
        subscribe->setImage(Image::systemSymbol(QStringLiteral("checkmark"), symbol).tinted(Colors::systemBackground()));
        subscribe->setTitle(u' ' + Localization::tr("Subscribed"));
    } else {
        subscribe->setBackgroundColor(Colors::clear());
        subscribe->setBorder(1.6, tint);
        subscribe->setTitleColor(tint);
        subscribe->setImage(Image::systemSymbol(QStringLiteral("plus"), symbol).tinted(tint));
        subscribe->setTitle(u' ' + Localization::tr("Subscribe"));
    }
    layoutIfNeeded(); // the header's height follows its texts
}

DiscCell::Frames DiscCell::framesForWidth(double width) const
{
    Frames f;
    const double textWidth = std::max(0.0, width - leading - trailing);
    // Everything below is placed from y = 250 down; the band above is left for the page.
    double y = recordBand;
    f.title = QRectF(leading, y, textWidth, titleLabel->heightForWidthF(textWidth));
    y = f.title.bottom() + 5;
    f.artist = QRectF(leading, y, textWidth, descriptionLabel->heightForWidthF(textWidth));
    y = f.artist.bottom() + 8;
    // Both buttons share one slot: as high as the higher of the two.
    const QSizeF subscribeSize = buttonSize(subscribe);
    const QSizeF genreSize = buttonSize(genre);
    // Both buttons get the taller of the two heights, so their tops and bottoms line up.
    const double buttonsHeight = std::max(subscribeSize.height(), genreSize.height());
    f.subscribe = QRectF(leading, y, subscribeSize.width(), buttonsHeight);
    const double genreLeft = f.subscribe.right() + buttonGap;
    // The genre button keeps its natural width but is clipped to the space left before the
    // trailing margin, never below zero. For example, in a 320-point row with genreLeft at 130 and
    // a 200-point genre button, the width is min(200, 320 − 20 − 130) = 170.
    f.genre = QRectF(genreLeft, y, std::min(genreSize.width(), std::max(0.0, width - trailing - genreLeft)), buttonsHeight);
    y += buttonsHeight + 8;
    f.episodes = QRectF(leading, y, textWidth, episodes->heightForWidthF(textWidth));
    y = f.episodes.bottom() + 30;
    // The divider is inset 100 points on each side. A 400-point row gives a 200-point line
    // starting at x = 100; a row narrower than 200 gives a zero-width line.
    f.divider = QRectF(dividerInset, y, std::max(0.0, width - 2 * dividerInset), 1);
    // The total height is the divider's bottom plus a 10-point bottom margin.
    f.height = f.divider.bottom() + bottom;
    return f;
}

double DiscCell::heightForWidthF(double width) const
{
    return framesForWidth(width).height;
}

void DiscCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    // This uses the same calculation as heightForWidthF, so the frames fit the height the list
    // gave the row.
    const Frames f = framesForWidth(width());
    titleLabel->setFrame(f.title);
    descriptionLabel->setFrame(f.artist);
    subscribe->setFrame(f.subscribe);
    genre->setFrame(f.genre);
    episodes->setFrame(f.episodes);
    divider->setFrame(f.divider);
}
