/*
 * Implements a navigation bar and a controller that stacks child controllers beneath it. The stack
 * holds guarded pointers, so viewControllers skips controllers already destroyed and the top is
 * the last live one. The bar is created only in viewDidLoad: push and pop show the top screen only
 * once the view exists, and refreshBar returns early before then. A change to any stacked screen's
 * navigation item reruns refreshBar, which retitles the bar, moves the top screen's bar items into
 * it and shows the back button only when there is no left item.
 */
#include "platform/ui/NavigationController.h"

#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"

#include <QPainter>

NavigationBar::NavigationBar(QWidget* parent)
    : View(parent)
    , m_title(new Label(this))
    , m_back(new Button(this))
{
    setBackgroundColor(Colors::secondarySystemBackground());
    m_title->setFont(Fonts::preferred(TextStyle::Headline));
    m_title->setTextAlignment(Qt::AlignHCenter);
    m_back->setImage(Image::systemSymbol(QStringLiteral("chevron.left"), {20, SymbolWeight::Semibold}));
    m_back->setTitle(QStringLiteral("Back"));
    m_back->setTitleFont(Fonts::system(17));
    m_back->setContentAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Stays hidden until refreshBar finds a screen below the top one.
    m_back->setVisible(false);
}

void NavigationBar::setShadowHidden(bool hidden)
{
    m_shadowHidden = hidden;
    update();
}

void NavigationBar::setBackgroundImageEmpty(bool empty)
{
    m_backgroundImageEmpty = empty;
    update();
}

void NavigationBar::paintContent(QPainter& painter, const QRectF& bounds)
{
    if (!m_shadowHidden) {
        // A half-point hairline along the bottom edge of the bar.
        painter.fillRect(QRectF(bounds.left(), bounds.bottom() - 0.5, bounds.width(), 0.5),
                         Colors::separator().resolved());
    }
}

NavigationController::NavigationController(ViewControllerBase* root, QObject* parent)
    : ViewControllerBase(parent)
{
    if (root) {
        // Reparenting makes the controller the owner, so the root is deleted along with it.
        root->setParent(this);
        root->m_navigationController = this;
        m_stack.append(root);
        connect(root->navigationItem(), &NavigationItem::changed, this, &NavigationController::refreshBar);
    }
}

NavigationBar* NavigationController::navigationBar()
{
    // m_bar is set only by viewDidLoad, which is why view() is called before it is returned.
    view();
    return m_bar;
}

void NavigationController::viewDidLoad()
{
    m_bar = new NavigationBar(view());
    connect(m_bar->backButton(), &Button::touchUpInside, this, [this] { popViewController(true); });
    showTop();
}

QList<ViewControllerBase*> NavigationController::viewControllers() const
{
    QList<ViewControllerBase*> list;
    for (const auto& controller : m_stack) {
        // A QPointer turns null once its controller is destroyed; such entries are left out.
        if (controller) {
            list.append(controller);
        }
    }
    return list;
}

ViewControllerBase* NavigationController::topViewController() const
{
    const auto list = viewControllers();
    return list.isEmpty() ? nullptr : list.last();
}

void NavigationController::pushViewController(ViewControllerBase* controller, bool)
{
    // A null controller or one already on the stack is ignored, so each controller appears at most
    // once.
    if (!controller || m_stack.contains(controller)) {
        return;
    }
    controller->setParent(this);
    controller->m_navigationController = this;
    m_stack.append(controller);
    connect(controller->navigationItem(), &NavigationItem::changed, this, &NavigationController::refreshBar);
    // Before the view loads there is no bar to update; viewDidLoad shows the top later.
    if (isViewLoaded()) {
        showTop();
    }
}

ViewControllerBase* NavigationController::popViewController(bool)
{
    // The count is of live screens, so the root is never popped and one screen alone stays.
    if (viewControllers().size() < 2) {
        return nullptr;
    }
    // If the last entry's controller was already destroyed, only that entry is removed and null is
    // returned.
    QPointer<ViewControllerBase> top = m_stack.takeLast();
    if (top) {
        if (top->isViewLoaded()) {
            top->view()->hide();
        }
        top->m_navigationController = nullptr;
        // Deferred deletion lets the caller still use the returned controller until control goes
        // back to the event loop.
        top->deleteLater();
    }
    if (isViewLoaded()) {
        showTop();
    }
    return top;
}

void NavigationController::popToRootViewController(bool animated)
{
    while (viewControllers().size() > 1) {
        popViewController(animated);
    }
}

void NavigationController::presentationClosed()
{
    for (ViewControllerBase* controller : viewControllers()) {
        controller->presentationClosed();
    }
}

QList<KeyCommand> NavigationController::keyCommands() const
{
    QList<KeyCommand> commands;
    if (ViewControllerBase* top = topViewController()) {
        // The top screen's commands are placed first, and the controller's own commands are
        // appended after them.
        commands = top->keyCommands();
    }
    commands.append(ViewControllerBase::keyCommands());
    return commands;
}

void NavigationController::showTop()
{
    ViewControllerBase* top = topViewController();
    for (ViewControllerBase* controller : viewControllers()) {
        // Screens below the top are hidden, not destroyed, so popping back shows them as they
        // were.
        if (controller != top && controller->isViewLoaded()) {
            controller->view()->hide();
        }
    }
    if (top) {
        View* content = top->view();
        if (content->parentWidget() != view()) {
            // In Qt a reparented widget is hidden, so the show() below is needed after this step.
            content->setParent(view());
        }
        // Frames are set before showing, so the content first appears already placed under the
        // bar.
        viewDidLayoutSubviews();
        content->show();
        // Raising keeps the bar above newly parented content, which would otherwise stack on top
        // of it.
        m_bar->raise();
    }
    refreshBar();
}

void NavigationController::refreshBar()
{
    if (!m_bar) {
        return;
    }
    ViewControllerBase* top = topViewController();
    NavigationItem* item = top ? top->navigationItem() : nullptr;
    m_bar->m_title->setText(item ? item->title() : QString());

    // Bar items that are no longer the top screen's leave the bar.
    for (QPointer<QWidget>* shown : {&m_shownLeft, &m_shownRight}) {
        // A shown item stays only when it is the new top's left or right item; any other is hidden
        // but left in place.
        if (*shown && (!item || (shown->data() != item->leftBarButtonItem() && shown->data() != item->rightBarButtonItem()))) {
            (*shown)->hide();
        }
    }
    m_shownLeft = item ? item->leftBarButtonItem() : nullptr;
    m_shownRight = item ? item->rightBarButtonItem() : nullptr;
    const double h = NavigationBar::height;
    const double width = Views::bounds(m_bar).width();
    if (m_shownLeft) {
        m_shownLeft->setParent(m_bar);
        const QRectF f = Views::frame(m_shownLeft);
        // Left item: 16 points in, centred vertically; an item 30 high sits at y = (50 − 30) / 2 =
        // 10.
        Views::setFrame(m_shownLeft, QRectF(16, (h - f.height()) / 2.0, f.width(), f.height()));
        m_shownLeft->show();
    }
    if (m_shownRight) {
        m_shownRight->setParent(m_bar);
        const QRectF f = Views::frame(m_shownRight);
        // Right item: 16 points from the right edge; on a 400-wide bar an item 60 wide sits at x =
        // 324.
        Views::setFrame(m_shownRight, QRectF(width - 16 - f.width(), (h - f.height()) / 2.0, f.width(), f.height()));
        m_shownRight->show();
    }
    const bool back = !m_shownLeft && viewControllers().size() > 1;
    m_bar->m_back->setVisible(back);
    m_bar->m_back->setFrame(QRectF(8, 0, 100, h));
    // The title spans from 120 to width − 120, leaving room for the side items: 400 wide gives
    // 160, and under 240 it gets zero.
    m_bar->m_title->setFrame(QRectF(120, 0, std::max(0.0, width - 240), h));
}

void NavigationController::viewDidLayoutSubviews()
{
    if (!m_bar) {
        return;
    }
    const QRectF b = view()->bounds();
    // The bar spans the top 50 points; the top screen fills the rest, with its height clamped at
    // zero.
    m_bar->setFrame(QRectF(0, 0, b.width(), NavigationBar::height));
    if (ViewControllerBase* top = topViewController()) {
        top->view()->setFrame(QRectF(0, NavigationBar::height, b.width(), std::max(0.0, b.height() - NavigationBar::height)));
    }
    refreshBar();
}
