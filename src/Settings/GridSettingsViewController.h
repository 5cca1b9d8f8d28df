#pragma once
// What the tint and icon screens share: a modal screen with a flat navigation bar, the
// "xmark" close button and Escape, and a grid of rounded squares (ColumnFlowLayout, ImageCell)
// that is fitted to the view and reloaded on every layout pass and when the screen turns.
#include "Settings/ImageCell.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ViewControllerBase.h"

class GridSettingsViewController : public ViewControllerBase,
                                   public CollectionViewDataSource,
                                   public CollectionViewDelegate {
    Q_OBJECT
public:
    CollectionView* collectionView = nullptr; // made when the view loads
    Button* btn1 = nullptr;                   // the close button, made when the view loads

    void rotated();
    void dismissTap();
    QList<KeyCommand> keyCommands() const override;

    // Every item is a square of the grid's side (ColumnFlowLayout's rule).
    std::optional<QSizeF> sizeForItem(CollectionView& view, const IndexPath& indexPath) override;

protected:
    // The title is looked up by its English text.
    GridSettingsViewController(const char* title, QObject* parent);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // A configured cell showing no image, its image view covering it, with hover.
    ImageCell* dequeueImageCell(CollectionView& view, const IndexPath& indexPath);

private:
    const char* m_title;
};
