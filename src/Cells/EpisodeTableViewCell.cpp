/*
 * Sizes and places the episode row by hand. framesForWidth stacks the date, title and description,
 * then lays the last line out left to right, and returns those frames with the total height.
 * heightForWidthF and layoutSubviews both use it, so the reserved height matches the frames.
 * configure rebuilds every text and the status image from the episode, then lays out again.
 */
#include "Cells/EpisodeTableViewCell.h"

#include "Model/GlobalStruct.h"
#include "Other/GlobalExtensions.h"
#include "Services/DownloadPaths.h"
#include "platform/ui/Button.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Label.h"

#include <QFontMetricsF>
#include <QLocale>
#include <algorithm>

namespace {

constexpr double side = 18;
constexpr double top = 14;
constexpr double gap = 5;
constexpr double bottom = 14;
constexpr double tickWidth = 20;
// Added around the Details button's size hint to give its frame, 6 points at each side and 4 above
// and below.
constexpr QMarginsF detailsInsets{6, 4, 6, 4};

// Played status is found by looking up the episode's streamUrl in GlobalStruct::markedEpisodes.
// When neither check applies, a null Image is returned, which clears any image a reused row was
// showing.
Image statusImage(const Episode& episode)
{
    const SymbolConfiguration symbol{Fonts::pointSize(Fonts::preferred(TextStyle::Caption1)), SymbolWeight::Semibold};
    // Played comes first: a played episode whose copy exists shows the check mark.
    if (GlobalStruct::markedEpisodes.contains(episode.streamUrl)) {
        return Image::systemSymbol(QStringLiteral("checkmark"), symbol).tinted(GlobalStruct::baseTint);
    }
    if (DownloadPaths::isDownloaded(episode)) {
        return Image::systemSymbol(QStringLiteral("arrow.down"), symbol).tinted(GlobalStruct::baseTint);
    }
    return {};
}

} // namespace

struct EpisodeTableViewCell::Frames {
    QRectF date, name, artist, details, runtime, tick;
    double height = 0;
};

EpisodeTableViewCell::EpisodeTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(reuseIdentifier, parent)
    , trackNameLabel(new Label(contentView()))
    , artistNameLabel(new Label(contentView()))
    , date(new Label(contentView()))
    , runtime(new Label(contentView()))
    , details(new Button(contentView()))
    , tick(new Button(contentView()))
{
    trackNameLabel->setNumberOfLines(2);
    artistNameLabel->setNumberOfLines(2);
    trackNameLabel->setTextColor(Colors::label());
    artistNameLabel->setTextColor(Colors::secondaryLabel());
    date->setTextColor(Colors::secondaryLabel());
    runtime->setTextColor(Colors::secondaryLabel());
    trackNameLabel->setFont(Fonts::preferred(TextStyle::Body));
    artistNameLabel->setFont(Fonts::preferred(TextStyle::Body));
    date->setFont(Fonts::preferred(TextStyle::Caption1));
    runtime->setFont(Fonts::preferred(TextStyle::Caption1));

    details->setTitleColor(Colors::label());
    details->setTitleFont(Fonts::preferred(TextStyle::Caption1));
    details->setBackgroundColor(Colors::secondaryLabel().withAlphaComponent(0.15));
    details->setCornerRadius(5);
    details->setTitle(QStringLiteral("Details")); // the same word in every language
    details->setPointerInteraction(true);
    // The status image ignores the mouse, so clicks on it reach the row underneath.
    tick->setAttribute(Qt::WA_TransparentForMouseEvents);
    contentView()->setPointerInteraction(true);
}

QString EpisodeTableViewCell::dateText(const Episode& episode)
{
    // The date is converted to local time before formatting. The month abbreviation comes from the
    // default QLocale, so it is written in that locale's language.
    return QLocale().toString(episode.pubDateTime().toLocalTime(), QStringLiteral("dd-MMM-yyyy"));
}

void EpisodeTableViewCell::configure(const Episode& episode)
{
    date->setText(dateText(episode));
    // With no duration the text is empty, and the running-time frame then shrinks to the empty
    // label's hint width.
    runtime->setText(episode.duration ? formatDuration(*episode.duration) : QString());
    trackNameLabel->setText(episode.title);
    artistNameLabel->setText(plainDescription(episode.descriptionLabel));
    tick->setImage(statusImage(episode));
    layoutIfNeeded(); // a reused row may keep its height while its labels change theirs
}

EpisodeTableViewCell::Frames EpisodeTableViewCell::framesForWidth(double width) const
{
    Frames f;
    // Text uses the row width minus 18 points on each side; for example, a 375-point row gives
    // 339.
    const double textWidth = std::max(0.0, width - 2 * side);
    // The date is always one line high, the line spacing of its caption font, whatever its length.
    f.date = QRectF(side, top, textWidth, QFontMetricsF(date->font()).lineSpacing());
    f.name = QRectF(side, f.date.bottom() + gap, textWidth, trackNameLabel->heightForWidthF(textWidth));
    f.artist = QRectF(side, f.name.bottom() + gap, textWidth, artistNameLabel->heightForWidthF(textWidth));
    // The last line: the button, the running time and the image share one slot.
    const QSize detailsContent = details->sizeHint();
    const double slotTop = f.artist.bottom() + gap;
    const double slotHeight = detailsContent.height() + detailsInsets.top() + detailsInsets.bottom();
    f.details = QRectF(side, slotTop, detailsContent.width() + detailsInsets.left() + detailsInsets.right(), slotHeight);
    const double runtimeLeft = f.details.right() + 10;
    // The running time keeps its natural width, capped so it still leaves room for the 8-point
    // gap, the tick and the right margin. For example, in a 375-point row with the Details frame
    // ending at 78, it starts at 88 and may take at most 375 − 18 − 20 − 8 − 88 = 241 points.
    const double runtimeWidth = std::min(double(runtime->sizeHint().width()),
                                         std::max(0.0, width - side - tickWidth - 8 - runtimeLeft));
    f.runtime = QRectF(runtimeLeft, slotTop, runtimeWidth, slotHeight);
    // The image sits 8 points after the running time, so a short or empty running time pulls the
    // image to the left.
    f.tick = QRectF(f.runtime.right() + 8, slotTop, tickWidth, slotHeight);
    // The last line's height comes from the Details button alone; the running time and image are
    // stretched to it.
    f.height = slotTop + slotHeight + bottom;
    return f;
}

double EpisodeTableViewCell::heightForWidthF(double width) const
{
    return framesForWidth(width).height;
}

void EpisodeTableViewCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    // This uses the same calculation as heightForWidthF, so the frames match the height the list
    // reserved.
    const Frames f = framesForWidth(width());
    date->setFrame(f.date);
    trackNameLabel->setFrame(f.name);
    artistNameLabel->setFrame(f.artist);
    details->setFrame(f.details);
    runtime->setFrame(f.runtime);
    tick->setFrame(f.tick);
}
