#pragma once
// The modal "App Icon" screen: 48 icon thumbnails in a grid, none marked as the icon in use.
// Choosing one asks for the matching alternate application icon (the first thumbnail: the
// primary icon) and leaves the screen open.
#include "Settings/GridSettingsViewController.h"

#include <QHash>
#include <QStringList>

class IconViewController : public GridSettingsViewController {
    Q_OBJECT
public:
    explicit IconViewController(QObject* parent = nullptr);

    // Index-parallel: the thumbnail shown ("iconN") and the icon asked for ("AppIcon-N").
    QStringList appArrayIcons;
    QStringList appArray;

    // The alternate icons the application declares: "AppIcon-2" to "AppIcon-48", each drawn
    // from its thumbnail's picture; and the primary icon's picture.
    static QHash<QString, QString> alternateIconFiles();
    static inline const QString primaryIconFile = QStringLiteral(":/icons/velloraph.svg");

    int numberOfItems(CollectionView& view, int section) override;
    CollectionViewCell* cellForItem(CollectionView& view, const IndexPath& indexPath) override;
    void didSelectItem(CollectionView& view, const IndexPath& indexPath) override;
};
