/*
 * Turns a provider's menu model into a popup QMenu and opens it on the watched view. An event
 * filter on the view opens it on a right press or the context-menu key, and on a left press held
 * still for pressDurationMs through the single-shot hold timer. Moving more than 10 points or
 * releasing cancels the hold. openAt asks the provider through menuAt, closes any popup still
 * shown, builds the new one with buildMenu and emits menuShown.
 */
#include "platform/ui/ContextMenu.h"

#include "platform/ui/Colors.h"
#include "platform/ui/Presentation.h"
#include "platform/ui/View.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>

ContextMenuInteraction::ContextMenuInteraction(QWidget* view, Provider provider)
    : QObject(view)
    , m_view(view)
    , m_provider(std::move(provider))
{
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(pressDurationMs);
    // The timer opens the menu at the point of the last left press, not at the pointer's current
    // place.
    connect(&m_holdTimer, &QTimer::timeout, this, [this] { openAt(m_pressPoint); });
    // As an event filter of the view, the interaction sees the view's events before the view does.
    view->installEventFilter(this);
}

std::optional<Menu> ContextMenuInteraction::menuAt(const QPointF& point) const
{
    return m_provider ? m_provider(point) : std::nullopt;
}

QMenu* ContextMenuInteraction::buildMenu(const Menu& model, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Input is held from aboutToShow, so the menu takes no click until its presentation finishes.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { Presentation::holdInput(menu); });
    QObject::connect(menu, &QMenu::aboutToHide, parent, [parent] {
        // popupClosed is posted to the next turn of the event loop, after the menu has hidden;
        // with parent as context it is dropped if the parent is destroyed first.
        QTimer::singleShot(0, parent, [parent] { Views::popupClosed(parent->window()); });
    });
    if (!model.title.isEmpty()) {
        menu->addSection(model.title);
    }
    for (const MenuAction& item : model.children) {
        QAction* action = menu->addAction(item.title);
        if (!item.image.isNull()) {
            // Destructive items draw their symbol in the system red, all others in the label
            // colour.
            const Color colour = item.destructive ? *Color::system(QStringLiteral("systemRed")) : Colors::label();
            action->setIcon(QPixmap::fromImage(item.image.render(colour)));
        }
        // An item that is not checked is not checkable either, so it shows no check indicator.
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        // The handler is copied into the connection so it does not depend on the model; an empty
        // handler makes the action do nothing.
        const auto handler = item.handler;
        QObject::connect(action, &QAction::triggered, menu, [handler] {
            if (handler) {
                handler();
            }
        });
    }
    return menu;
}

QMenu* ContextMenuInteraction::openAt(const QPointF& point)
{
    const std::optional<Menu> model = menuAt(point);
    // With no menu from the provider, or the view already destroyed, any popup already shown stays
    // open.
    if (!model || !m_view) {
        return nullptr;
    }
    if (m_shown) {
        // Only one popup is kept; the closed one deletes itself through WA_DeleteOnClose.
        m_shown->close();
    }
    m_shown = buildMenu(*model, m_view);
    m_shown->popup(m_view->mapToGlobal(point.toPoint()));
    emit menuShown(m_shown);
    return m_shown;
}

bool ContextMenuInteraction::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_view) {
        return false;
    }
    switch (event->type()) {
    case QEvent::ContextMenu: {
        // A right press has opened the menu already; the menu key opens it here.
        if (m_shown && m_shown->isVisible()) {
            return true;
        }
        auto* context = static_cast<QContextMenuEvent*>(event);
        // The event is consumed only when a menu opened, so the view can still handle it
        // otherwise.
        if (openAt(context->pos())) {
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // The press point is kept in view coordinates for the hold timer and the move check.
            m_pressPoint = m_view->mapFromGlobal(mouse->globalPosition());
            m_holdTimer.start();
        } else if (mouse->button() == Qt::RightButton) {
            if (openAt(m_view->mapFromGlobal(mouse->globalPosition()))) {
                return true;
            }
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Manhattan distance: moving 6 right and 5 down (11) cancels the hold, 5 and 5 (10) does
        // not.
        if (m_holdTimer.isActive() && (m_view->mapFromGlobal(mouse->globalPosition()) - m_pressPoint).manhattanLength() > 10) {
            m_holdTimer.stop();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_holdTimer.stop();
        break;
    default:
        break;
    }
    // Left presses, moves and releases are never consumed, so the view still receives them.
    return false;
}
