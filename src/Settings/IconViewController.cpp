/*
 * Fills the App Icon grid from iconNumbers: for each of its 48 numbers, the constructor appends a
 * thumbnail name and an icon name at the same index. Cells show the thumbnail image. Selecting a
 * position asks AlternateIcons for the icon name at that index, or for the primary icon at
 * position 0.
 */
#include "Settings/IconViewController.h"

#include "platform/system/AlternateIcons.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Haptics.h"

namespace {

// The icon number of each grid position: the grid's order, not the numbers' order.
constexpr int iconNumbers[] = {1,  18, 3,  4,  5,  6,  7,  8,  9,  10, 11, 13, 14, 15, 16, 17,
                               2,  19, 20, 21, 12, 32, 33, 34, 35, 36, 24, 23, 28, 22, 26, 27,
                               25, 31, 37, 38, 39, 30, 29, 40, 41, 42, 43, 44, 45, 46, 47, 48};

// Number 18 gives the thumbnail "icon18", and iconName gives "AppIcon-18".
QString thumbnailName(int number)
{
    return QStringLiteral("icon") + QString::number(number);
}

QString iconName(int number)
{
    return QStringLiteral("AppIcon-") + QString::number(number);
}

} // namespace

IconViewController::IconViewController(QObject* parent)
    : GridSettingsViewController("App Icon", parent)
{
    // Grid position 1 holds number 18, so that cell shows "icon18" and asks for "AppIcon-18".
    for (int number : iconNumbers) {
        appArrayIcons.append(thumbnailName(number));
        appArray.append(iconName(number));
    }
}

QHash<QString, QString> IconViewController::alternateIconFiles()
{
    QHash<QString, QString> files;
    // Number 1 is left out because it is the primary icon, which position 0 requests with no name;
    // each entry maps, for example, "AppIcon-2" to ":/images/icon2.svg".
    for (int number = 2; number <= 48; ++number) {
        files.insert(iconName(number), QStringLiteral(":/images/") + thumbnailName(number) + QStringLiteral(".svg"));
    }
    return files;
}

int IconViewController::numberOfItems(CollectionView&, int)
{
    return int(appArrayIcons.size());
}

CollectionViewCell* IconViewController::cellForItem(CollectionView& view, const IndexPath& indexPath)
{
    ImageCell* cell = dequeueImageCell(view, indexPath);
    cell->setBackgroundColor(Colors::clear());
    cell->image->setImage(Image::named(appArrayIcons.at(indexPath.row)));
    cell->image->setContentMode(ContentMode::AspectFill);
    return cell;
}

void IconViewController::didSelectItem(CollectionView&, const IndexPath& indexPath)
{
    Haptics::impact(Haptics::ImpactStyle::Light);
    // The first thumbnail stands for the primary icon.
    AlternateIcons::setAlternateIconName(indexPath.row == 0 ? std::nullopt
                                                            : std::optional<QString>(appArray.at(indexPath.row)));
}
