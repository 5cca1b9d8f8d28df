#pragma once
// Context menus: a menu model (title, actions with symbols) that a provider gives for a
// point of a widget (or a table row); a right click or a press held for half a second
// opens it as a popup menu.
#include "platform/ui/Image.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

#include <QMenu>
class QWidget;

struct MenuAction {
    QString title;
    Image image;
    bool destructive = false;
    bool checked = false;
    std::function<void()> handler;
};

struct Menu {
    QString title;
    QList<MenuAction> children;
};

class ContextMenuInteraction : public QObject {
    Q_OBJECT
public:
    using Provider = std::function<std::optional<Menu>(const QPointF& point)>;

    ContextMenuInteraction(QWidget* view, Provider provider);

    // The menu for a point of the view (in its coordinates), without opening anything.
    std::optional<Menu> menuAt(const QPointF& point) const;
    // Opens the menu for the point, when the provider gives one; returns the popup.
    QMenu* openAt(const QPointF& point);
    QMenu* shownMenu() const { return m_shown; }

    // The popup menu for a model (symbols drawn in the label colour). It takes no click until
    // its presentation has finished (see Presentation).
    static QMenu* buildMenu(const Menu& menu, QWidget* parent);

    static constexpr int pressDurationMs = 500;

signals:
    void menuShown(QMenu* menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_view;
    Provider m_provider;
    QPointer<QMenu> m_shown;
    QTimer m_holdTimer;
    QPointF m_pressPoint;
};
