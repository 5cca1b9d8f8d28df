#pragma once
// A one-line genre row: a small symbol at the top left and the genre's name beside it. The
// list that shows it fills both; the row is as high as the name plus 20 points.
#include "platform/ui/TableView.h"

class ImageView;
class Label;

class CategoryCell : public TableViewCell {
    Q_OBJECT
public:
    explicit CategoryCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    Label* const titleLabel;
    ImageView* const podcastImageView;

    double heightForWidthF(double width) const override;

protected:
    void layoutSubviews() override;
};
