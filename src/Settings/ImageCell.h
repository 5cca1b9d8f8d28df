#pragma once
// The grid cell of the tint and icon screens: a rounded square with one image view.
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"

class ImageCell : public CollectionViewCell {
    Q_OBJECT
public:
    static inline const QString reuseIdentifier = QStringLiteral("ImageCell");

    explicit ImageCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    ImageView* const image;

    // Resets the look each time the cell is handed out: clear backgrounds, the image view
    // 180 points square in the content view, every corner rounded by 24 points and clipped.
    void configure();
};
