// The window toolbar: the settings item, the Popular / Library / Topics group and the search
// item. The toolbar never calls the main screen: it stores the chosen section and posts.
#include "App/SceneDelegate.h"

#include "Model/GlobalStruct.h"
#include "Services/CloudDataManager.h"
#include "Services/SettingsKeys.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Image.h"
#include "platform/ui/SegmentedControl.h"

#include <QIcon>
#include <QPixmap>
#include <QToolBar>
#include <QWidgetAction>

namespace {

// The symbol is rendered once, at 16 points and regular weight, in the label colour of the moment.
// That colour is fixed in the pixmap and does not change with later colour changes.
QIcon toolbarSymbol(const char* name)
{
    const Image symbol = Image::systemSymbol(QString::fromLatin1(name), {16, SymbolWeight::Regular});
    return QIcon(QPixmap::fromImage(symbol.render(Colors::label())));
}

// A toolbar item that shows a widget of its own.
QAction* widgetItem(QWidget* widget, QToolBar* toolbar)
{
    // The action is parented to the toolbar, which owns it. setDefaultWidget hands the widget to
    // the action.
    auto* item = new QWidgetAction(toolbar);
    item->setDefaultWidget(widget);
    return item;
}

} // namespace

// Settings goes at the left and search at the right, with the section group centred between two
// flexible spaces. The spacer identifier appears twice, so toolbarItemForIdentifier builds a
// separate spacer widget for each.
QStringList SceneDelegate::toolbarDefaultItemIdentifiers() const
{
    return {settingsIdentifier, flexibleSpaceIdentifier, primaryGroupIdentifier, flexibleSpaceIdentifier,
            searchIdentifier};
}

// The allowed set is exactly the default set, so no other item can be placed on the toolbar.
QStringList SceneDelegate::toolbarAllowedItemIdentifiers() const
{
    return toolbarDefaultItemIdentifiers();
}

// The window must be set before this runs, because it becomes the toolbar's parent. Items are
// added in the default order, and any identifier that yields no item is skipped.
QToolBar* SceneDelegate::makeToolbar()
{
    auto* toolbar = new QToolBar(QStringLiteral("Toolbar"), window);
    toolbar->setObjectName(QStringLiteral("Toolbar"));
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    // Disabling the toggle action stops the toolbar from being hidden through the window's context
    // menu.
    toolbar->toggleViewAction()->setEnabled(false);
    for (const QString& identifier : toolbarDefaultItemIdentifiers()) {
        if (QAction* item = toolbarItemForIdentifier(identifier, toolbar)) {
            toolbar->addAction(item);
        }
    }
    return toolbar;
}

// Each call builds new objects. A group request replaces m_segmentToolbarGroup, and a search or
// settings request overwrites button1 or button3, so those members always point at the items made
// last.
QAction* SceneDelegate::toolbarItemForIdentifier(const QString& identifier, QToolBar* toolbar)
{
    if (identifier == flexibleSpaceIdentifier) {
        auto* space = new QWidget;
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return widgetItem(space, toolbar);
    }
    if (identifier == primaryGroupIdentifier) {
        auto* group = new SegmentedControl(
            {Localization::tr("Popular"), Localization::tr("Library"), Localization::tr("Topics")});
        // The group keeps its natural height but is at least 240 points wide. For example, a hint
        // of 200x28 becomes 240x28, while 300x28 stays as it is.
        group->setFixedSize(group->sizeHint().expandedTo(QSize(240, 0)));
        connect(group, &SegmentedControl::valueChanged, this, &SceneDelegate::toolbarGroupSelectionChanged);
        m_segmentToolbarGroup = group;
        // A stored section outside 0 to 2 selects nothing; anything but an integer means 0.
        const std::optional<qint64> stored = UserDefaults::standard().intValue(SettingsKeys::segseg.keyName());
        if (!stored) {
            GlobalStruct::segmentIndex = 0;
            group->setSelectedSegmentIndex(0);
        } else if (*stored >= 0 && *stored <= 2) {
            GlobalStruct::segmentIndex = int(*stored);
            group->setSelectedSegmentIndex(int(*stored));
        }
        return widgetItem(group, toolbar);
    }
    if (identifier == searchIdentifier || identifier == settingsIdentifier) {
        const bool isSearch = identifier == searchIdentifier;
        // Search shows a magnifying glass and settings shows a dial; the item has no text, only
        // the symbol and its tooltip.
        auto* item = new QAction(toolbarSymbol(isSearch ? "magnifyingglass" : "dial.fill"), QString(), toolbar);
        item->setObjectName(identifier);
        item->setToolTip(isSearch ? Localization::tr("Search") : Localization::tr("Settings"));
        connect(item, &QAction::triggered, this, isSearch ? &SceneDelegate::b0Action : &SceneDelegate::b2Action);
        (isSearch ? button1 : button3) = item;
        return item;
    }
    return nullptr;
}

// The cloud restore runs on every change, before the new section is stored. The loop matches at
// most one index, so it posts at most once. A missing group, or a selection outside 0 to 2, posts
// and stores nothing.
void SceneDelegate::toolbarGroupSelectionChanged()
{
    CloudDataManager::shared().restoreFromCloud();
    for (int index = 0; index <= 2; ++index) {
        if (m_segmentToolbarGroup && m_segmentToolbarGroup->selectedSegmentIndex() == index) {
            GlobalStruct::segmentIndex = index;
            NotificationCenter::defaultCenter().post(QStringLiteral("segChanged"));
            // The section is stored after the notification, so the settings key holds the choice
            // for the next time the group is built.
            SettingsKeys::write(SettingsKeys::segseg, index);
        }
    }
}

void SceneDelegate::b0Action()
{
    NotificationCenter::defaultCenter().post(QStringLiteral("searchThis"));
}

void SceneDelegate::b2Action()
{
    NotificationCenter::defaultCenter().post(QStringLiteral("settingsTap"));
}
