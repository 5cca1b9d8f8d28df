/*
 * Sets up the shared modal grid. At load it styles the navigation bar, adds the close button, and
 * builds a collection view with a ColumnFlowLayout that has 18-point gaps and 20-point margins (48
 * at the bottom). Item sizes come from sizeForItem, which asks ColumnFlowLayout for a square's
 * side given the view's width and a column count chosen by idiom and split screen. Each layout
 * pass and each screen orientation change reloads the grid, so those sizes are worked out again.
 * Subclasses supply the items and call dequeueImageCell for their cells.
 */
#include "Settings/GridSettingsViewController.h"

#include "Episodes/ModalShell.h"
#include "Other/ColumnFlowLayout.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Haptics.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

GridSettingsViewController::GridSettingsViewController(const char* title, QObject* parent)
    : ViewControllerBase(parent)
    , m_title(title)
{
}

void GridSettingsViewController::viewDidLoad()
{
    view()->setBackgroundColor(Colors::background());
    for (QScreen* screen : QGuiApplication::screens()) {
        connect(screen, &QScreen::orientationChanged, this, [this] { rotated(); });
    }
    styleModalNavigationBar(this);
    setTitle(Localization::tr(m_title));
    btn1 = addDismissButton(this, [this] { dismissTap(); });

    auto layout = std::make_unique<ColumnFlowLayout>(3);
    layout->minimumInteritemSpacing = 18;
    layout->minimumLineSpacing = 18;
    layout->sectionInset = QMarginsF(20, 20, 20, 48);
    collectionView = new CollectionView(std::move(layout), view());
    // Frame sizes are truncated to whole points; for example, a 390.6 by 844.4 view gives a 390 by
    // 844 grid.
    collectionView->setFrame(QRectF(0, 0, std::trunc(view()->bounds().width()), std::trunc(view()->bounds().height())));
    collectionView->setBackgroundColor(Colors::clear());
    collectionView->setDelegate(this);
    collectionView->setDataSource(this);
    collectionView->setShowsVerticalScrollIndicator(false);
    collectionView->registerClass<ImageCell>(ImageCell::reuseIdentifier);
    collectionView->show();
    collectionView->reloadData();
}

void GridSettingsViewController::viewDidLayoutSubviews()
{
    const QRectF bounds = view()->bounds();
    // Refitting and reloading on every pass lets the item sides follow a new width, such as after
    // a split-screen change.
    collectionView->setFrame(QRectF(0, 0, std::trunc(bounds.width()), std::trunc(bounds.height())));
    collectionView->reloadData();
}

void GridSettingsViewController::rotated()
{
    collectionView->reloadData();
}

std::optional<QSizeF> GridSettingsViewController::sizeForItem(CollectionView&, const IndexPath&)
{
    const double side = ColumnFlowLayout::itemSide(view()->bounds().width(),
                                                   ColumnFlowLayout::columnCount(idiom(), isSplitScreen()));
    return QSizeF(side, side);
}

ImageCell* GridSettingsViewController::dequeueImageCell(CollectionView& view, const IndexPath& indexPath)
{
    auto* cell = static_cast<ImageCell*>(view.dequeueReusableCell(ImageCell::reuseIdentifier, indexPath));
    cell->configure();
    cell->image->setImage({});
    cell->image->setMasksToBounds(true);
    // configure leaves the image view 180 points square, and this line resizes it to the item's
    // side. sizeForItem always returns a value here.
    cell->image->setFrame(QRectF(QPointF(0, 0), *sizeForItem(view, indexPath)));
    cell->setPointerInteraction(true);
    return cell;
}

void GridSettingsViewController::dismissTap()
{
    Haptics::impact();
    dismiss(true);
}

QList<KeyCommand> GridSettingsViewController::keyCommands() const
{
    return {dismissKeyCommand([this] { const_cast<GridSettingsViewController*>(this)->dismissTap(); })};
}
