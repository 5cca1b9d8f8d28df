/*
 * Lays out the genre row by hand. Its height and the frames are worked out from the same
 * constants, so the height the list asks for matches where the name is placed. The symbol keeps a
 * fixed 30-point square whatever the name's length.
 */
#include "Cells/CategoryCell.h"

#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

constexpr double symbolSide = 30;
constexpr double leading = 20;
// The name starts 60 points from the left (20 + 30 + 10), so it gets the row width minus 80. For
// example, a 400-point row leaves 320 points for the name.
constexpr double textLeft = leading + symbolSide + 10;
constexpr double trailing = 20;
constexpr double margin = 10; // above and below the name

} // namespace

CategoryCell::CategoryCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(reuseIdentifier, parent)
    , titleLabel(new Label(contentView()))
    , podcastImageView(new ImageView(contentView()))
{
    titleLabel->setNumberOfLines(0);
    titleLabel->setTextColor(Colors::label());
    titleLabel->setFont(Fonts::preferred(TextStyle::Title3));
    podcastImageView->setBackgroundColor(Colors::clear());
    contentView()->setPointerInteraction(true);
}

double CategoryCell::heightForWidthF(double width) const
{
    // Only the name sets the height; the symbol's square does not. A negative text width is
    // clamped to zero.
    return margin + titleLabel->heightForWidthF(std::max(0.0, width - textLeft - trailing)) + margin;
}

void CategoryCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const double textWidth = std::max(0.0, width() - textLeft - trailing);
    podcastImageView->setFrame(QRectF(leading, margin, symbolSide, symbolSide));
    titleLabel->setFrame(QRectF(textLeft, margin, textWidth, titleLabel->heightForWidthF(textWidth)));
}
