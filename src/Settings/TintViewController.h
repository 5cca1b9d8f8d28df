#pragma once
// The modal "App Tint" screen: the 24 colours of the tint palette as rounded swatches, none
// marked as the current one. Choosing one makes it the tint (GlobalStruct::baseTint and the
// "baseTint" setting), posts "updateTint" so the main screen re-tints its controls, and closes.
#include "Settings/GridSettingsViewController.h"

class TintViewController : public GridSettingsViewController {
    Q_OBJECT
public:
    explicit TintViewController(QObject* parent = nullptr);

    int numberOfItems(CollectionView& view, int section) override;
    CollectionViewCell* cellForItem(CollectionView& view, const IndexPath& indexPath) override;
    void didSelectItem(CollectionView& view, const IndexPath& indexPath) override;
};
