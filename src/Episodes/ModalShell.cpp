/*
 * Free functions that give a modal screen the shared look: they style the bar of its navigation
 * controller, put the close button at the bar's left, and add and size an inset-grouped list.
 * styleModalNavigationBar does anything only once the screen sits in a navigation controller.
 * fitTableBetweenSafeAreaSides takes the view's current bounds and insets, so it has to run again
 * after each layout.
 */
#include "Episodes/ModalShell.h"

#include "Other/SmallControls.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Colors.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

void styleModalNavigationBar(ViewControllerBase* screen)
{
    NavigationController* navigation = screen->navigationController();
    // A screen not yet in a navigation controller is left unstyled.
    if (!navigation) {
        return;
    }
    NavigationBar* bar = navigation->navigationBar();
    bar->setBackgroundImageEmpty(true);
    bar->setBackgroundColor(Colors::background());
    bar->setShadowHidden(true);
    bar->setTintColor(Colors::label().withAlphaComponent(0.5));
}

Button* addDismissButton(ViewControllerBase* screen, std::function<void()> action)
{
    Button* button = makeCloseButton(std::move(action));
    button->setAccessibleName(Localization::tr("Dismiss"));
    screen->navigationItem()->setLeftBarButtonItem(button, true);
    return button;
}

TableView* addInsetGroupedTable(ViewControllerBase* screen, TableViewDataSource* dataSource,
                                TableViewDelegate* delegate)
{
    auto* table = new TableView(TableViewStyle::InsetGrouped, screen->view());
    table->setDelegate(delegate);
    table->setDataSource(dataSource);
    table->setBackgroundColor(Colors::clear());
    table->setShowsVerticalScrollIndicator(false);
    table->show();
    return table;
}

void fitTableBetweenSafeAreaSides(ViewControllerBase* screen, TableView* table)
{
    const QRectF bounds = screen->view()->bounds();
    const QMargins insets = screen->safeAreaInsets();
    // Only the side insets are taken off. With bounds of 400×800 and insets of 20 at left and
    // right, the frame is x 20, width 360, height 800, and the top stays at 0.
    table->setFrame(QRectF(insets.left(), 0, bounds.width() - insets.left() - insets.right(), bounds.height()));
}
