#include "Cells/ShowCell.h"

#include "Other/GlobalExtensions.h"
#include "platform/net/ImageLoader.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <QLocale>

namespace {

constexpr double artworkSide = 50;
constexpr double leading = 20;
constexpr double textLeft = leading + artworkSide + 10;
constexpr double trailing = 20;
constexpr double top = 10;
constexpr double gap = 5;
constexpr double bottom = 10;

QString episodeSubtitle(const Episode& episode, bool showDate)
{
    if (showDate) {
        return QLocale().toString(episode.pubDateTime().toLocalTime(), QStringLiteral("dd-MMM-yyyy"));
    }
    if (episode.descriptionLabel.isEmpty()) {
        return episode.author;
    }
    return plainDescription(episode.descriptionLabel);
}

} // namespace

ShowCell::ShowCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(reuseIdentifier, parent)
    , titleLabel(new Label(contentView()))
    , descriptionLabel(new Label(contentView()))
    , podcastImageView(new ImageView(contentView()))
{
    titleLabel->setNumberOfLines(0);
    titleLabel->setTextColor(Colors::label());
    titleLabel->setFont(Fonts::preferred(TextStyle::Title3));
    descriptionLabel->setNumberOfLines(2);
    descriptionLabel->setTextColor(Colors::secondaryLabel());
    descriptionLabel->setFont(Fonts::preferred(TextStyle::Body));
    podcastImageView->setCornerRadius(2);
    podcastImageView->setMasksToBounds(true);
    podcastImageView->setBackgroundColor(Colors::clear());
    contentView()->setPointerInteraction(true);
}

void ShowCell::configure(const Podcast& podcast)
{
    titleLabel->setText(podcast.trackName.value_or(QString()));
    descriptionLabel->setText(podcast.artistName.value_or(QString()));
    loadArtwork(podcast.artworkUrl600);
    layoutIfNeeded(); // a reused cell may keep its height while its labels change theirs
}

void ShowCell::configure(const Episode& episode, std::optional<bool> showDate)
{
    titleLabel->setText(episode.title);
    descriptionLabel->setText(episodeSubtitle(episode, showDate.value_or(false)));
    loadArtwork(episode.imageUrl);
    layoutIfNeeded();
}

void ShowCell::loadArtwork(const std::optional<QString>& address)
{
    // A row configured again with the artwork it shows, or is loading, keeps it: a list
    // reloads the rows on screen whenever one of its lists changes, up to once a frame. One
    // whose load failed asks again, so a cover lost to a passing network fault comes back; the
    // loader answers that ask from its memory of the failure until the address's back-off has
    // passed, so an address that always fails is not asked for at every reload.
    const QString text = address.value_or(QString());
    if (m_artworkAddress == text && !m_artworkFailed) {
        return;
    }
    m_artworkAddress = text;
    m_artworkFailed = false;
    // A reused cell never shows the previous row's artwork, and an image still on its way
    // for that row is not wanted any more.
    podcastImageView->setImage(Image());
    ImageLoader& loader = ImageLoader::shared();
    loader.cancel(podcastImageView);
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid()) {
        return;
    }
    const double ratio = podcastImageView->devicePixelRatioF();
    const QSize pixels = (QSizeF(artworkSide, artworkSide) * ratio).toSize();
    // The completion runs only while the image view, a child of this cell, exists.
    loader.load(
        url, podcastImageView,
        [this, ratio](const QImage& image) {
            if (image.isNull()) {
                m_artworkFailed = true;
                return;
            }
            QImage shown = image;
            shown.setDevicePixelRatio(ratio);
            podcastImageView->setImage(Image::fromImage(shown));
        },
        pixels);
}

double ShowCell::heightForWidthF(double width) const
{
    const double textWidth = std::max(0.0, width - textLeft - trailing);
    return top + titleLabel->heightForWidthF(textWidth) + gap + descriptionLabel->heightForWidthF(textWidth) + bottom;
}

void ShowCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const double textWidth = std::max(0.0, width() - textLeft - trailing);
    const double titleHeight = titleLabel->heightForWidthF(textWidth);
    podcastImageView->setFrame(QRectF(leading, top, artworkSide, artworkSide));
    titleLabel->setFrame(QRectF(textLeft, top, textWidth, titleHeight));
    descriptionLabel->setFrame(
        QRectF(textLeft, top + titleHeight + gap, textWidth, descriptionLabel->heightForWidthF(textWidth)));
}
