/*
 * Fills the grid with one swatch per palette colour and applies the chosen one as the tint. The
 * item count and each cell's colour are both read from GlobalStruct::tintPalette by row, so the
 * grid follows the palette's length. A selection stores the colour, saves it archived under the
 * baseTint setting, posts updateTint, resets the default tint and closes the screen.
 */
#include "Settings/TintViewController.h"

#include "Model/GlobalStruct.h"
#include "Services/SettingsKeys.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Haptics.h"

#include <QApplication>

TintViewController::TintViewController(QObject* parent)
    : GridSettingsViewController("App Tint", parent)
{
}

int TintViewController::numberOfItems(CollectionView&, int)
{
    return int(GlobalStruct::tintPalette.size());
}

CollectionViewCell* TintViewController::cellForItem(CollectionView& view, const IndexPath& indexPath)
{
    ImageCell* cell = dequeueImageCell(view, indexPath);
    cell->setBackgroundColor(GlobalStruct::tintPalette.at(indexPath.row));
    return cell;
}

void TintViewController::didSelectItem(CollectionView&, const IndexPath& indexPath)
{
    Haptics::impact();
    // The row indexes the same palette the cells were coloured from, so the stored colour is the
    // swatch tapped.
    GlobalStruct::baseTint = GlobalStruct::tintPalette.at(indexPath.row);
    SettingsKeys::write(SettingsKeys::baseTint, KeyedArchive::archivedColor(GlobalStruct::baseTint));
    NotificationCenter::defaultCenter().post(QStringLiteral("updateTint"), this);
    // The window keeps the label colour as its tint: the chosen colour reaches the controls
    // through GlobalStruct::baseTint only.
    if (!QApplication::topLevelWidgets().isEmpty()) {
        View::setDefaultTintColor(Colors::label());
    }
    dismiss(true);
}
