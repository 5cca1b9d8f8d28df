/*
 * Gives each grid cell one image view inside its content view, made at construction; configure
 * restyles the cell and the image on every dequeue.
 */
#include "Settings/ImageCell.h"

#include "platform/ui/Colors.h"

ImageCell::ImageCell(const QString& reuseIdentifier, QWidget* parent)
    : CollectionViewCell(reuseIdentifier, parent)
    , image(new ImageView(contentView()))
{
}

void ImageCell::configure()
{
    setBackgroundColor(Colors::clear());
    contentView()->setBackgroundColor(Colors::clear());
    image->setFrame(QRectF(0, 0, 180, 180));
    image->setBackgroundColor(Colors::clear());
    image->setCornerRadius(24);
    setCornerRadius(24);
    setMasksToBounds(true);
}
