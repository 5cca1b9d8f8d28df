/*
 * Implements the screen life cycle and modal presentation shared by every controller. A view is
 * built on first request and watched by this object's event filter, which turns its resize, show
 * and hide events into the layout, appear and disappear callbacks. Presenter and presented screen
 * are linked through two guarded pointers. The presented screen either shows itself or gets a
 * sheet window over the presenter's window. Dismissal closes nested presentations first, unlinks
 * both and deletes the presented screen later. Process-wide optional overrides, kept in
 * function-local statics, let tests fix the idiom, split-screen and landscape answers.
 */
#include "platform/ui/ViewControllerBase.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Presentation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QScreen>

namespace {

// Each override is a function-local static, built on first use; while it is empty, the matching
// test computes the real answer.
std::optional<UserInterfaceIdiom>& idiomOverride()
{
    static std::optional<UserInterfaceIdiom> value;
    return value;
}

std::optional<bool>& splitOverride()
{
    static std::optional<bool> value;
    return value;
}

std::optional<bool>& landscapeOverride()
{
    static std::optional<bool> value;
    return value;
}

// Defers the completion to the main queue, so it never runs inside the caller's stack. An empty
// function is skipped.
void runLater(QObject* context, std::function<void()> completion)
{
    if (!completion) {
        return;
    }
    // If the context is destroyed before the queue reaches the call, the QPointer is null and the
    // completion is dropped.
    QPointer<QObject> guard(context);
    MainQueue::async([guard, completion = std::move(completion)] {
        if (guard) {
            completion();
        }
    });
}

} // namespace

// Each setter emits changed even when the value is the same, so listeners refresh the bar on every
// call.
void NavigationItem::setTitle(const QString& title)
{
    m_title = title;
    emit changed();
}

// The animated flag is ignored. The item is kept in a QPointer, so a deleted custom view reads
// back as null.
void NavigationItem::setLeftBarButtonItem(QWidget* customView, bool)
{
    m_left = customView;
    emit changed();
}

void NavigationItem::setRightBarButtonItem(QWidget* customView, bool)
{
    m_right = customView;
    emit changed();
}

// The navigation item is a child of this controller, so it is deleted with it.
ViewControllerBase::ViewControllerBase(QObject* parent)
    : QObject(parent)
    , m_navigationItem(new NavigationItem(this))
{
}

ViewControllerBase::~ViewControllerBase()
{
    // The sheet is a top-level window outside this object's tree, so it is deleted here. The view
    // is deleted only when no parent widget owns it; otherwise its parent deletes it.
    if (m_sheet) {
        delete m_sheet.data();
    }
    if (m_view && !m_view->parentWidget()) {
        delete m_view.data();
    }
}

View* ViewControllerBase::view()
{
    if (!m_view) {
        // The filter is installed before viewDidLoad, so a resize or show caused while loading
        // already reaches the life-cycle callbacks.
        m_view = loadView();
        m_view->installEventFilter(this);
        viewDidLoad();
    }
    return m_view;
}

View* ViewControllerBase::loadView()
{
    return new View;
}

NavigationController* ViewControllerBase::navigationController() const
{
    return m_navigationController;
}

void ViewControllerBase::setAdditionalSafeAreaInsets(const QMargins& insets)
{
    m_additionalSafeArea = insets;
    // Only a visible view is laid out again. A hidden one picks up the insets on its next resize
    // or first show.
    if (m_view && m_view->isVisible()) {
        viewDidLayoutSubviews();
    }
}

ViewControllerBase* ViewControllerBase::presentingViewController() const
{
    if (m_presenting) {
        return m_presenting;
    }
    // A screen inside a presented navigation controller has no presenter of its own, so the
    // question is passed to that controller.
    if (m_navigationController) {
        return m_navigationController->presentingViewController();
    }
    return nullptr;
}

void ViewControllerBase::present(ViewControllerBase* controller, bool, std::function<void()> completion)
{
    if (!controller || m_presented) {
        // As on the platform, a screen presents one thing at a time.
        qWarning("present: the screen is already presenting another screen");
        return;
    }
    // Reparenting makes the presenter the owner, so an undismissed presented screen is deleted
    // with it.
    controller->setParent(this);
    m_presented = controller;
    controller->m_presenting = this;
    // The presented controller is asked first. False means the presenter opens a sheet for it.
    if (!controller->showPresented(this)) {
        openSheet(controller);
    }
    runLater(this, std::move(completion));
}

bool ViewControllerBase::showPresented(ViewControllerBase*)
{
    return false;
}

void ViewControllerBase::openSheet(ViewControllerBase* controller)
{
    // The sheet is made over the presenter's window, which loads the presenter's view if it was
    // not loaded yet.
    auto* sheet = new SheetWindow(view()->window(), controller->view());
    sheet->setWindowTitle(controller->title());
    QPointer<ViewControllerBase> guard(controller);
    // Key commands come from the presented controller while it lives. The dismiss key presses the
    // visible close control, so it runs the same actions as a click, and it does nothing when
    // there is none.
    auto* keys = new KeyCommandDispatcher(sheet, [guard] { return guard ? guard->keyCommands() : QList<KeyCommand>{}; });
    keys->addCommand(dismissKeyCommand([guard] {
        if (Button* close = guard ? guard->closeControl() : nullptr) {
            close->sendActions();
        }
    }));
    // The presented controller filters the sheet's events, so it notices when the user closes the
    // window.
    sheet->installEventFilter(controller);
    controller->m_sheet = sheet;
    sheet->show();
}

Button* ViewControllerBase::closeControl() const
{
    // For a navigation controller, the bar shown is the top screen's, so that screen's items are
    // searched. Left is checked before right. Only a visible Button marked as a close control
    // counts.
    const auto* navigation = qobject_cast<const NavigationController*>(this);
    const ViewControllerBase* top = navigation ? navigation->topViewController() : this;
    if (!top) {
        return nullptr;
    }
    for (QWidget* item : {top->navigationItem()->leftBarButtonItem(), top->navigationItem()->rightBarButtonItem()}) {
        if (auto* button = qobject_cast<Button*>(item); button && button->isCloseControl() && button->isVisible()) {
            return button;
        }
    }
    return nullptr;
}

void ViewControllerBase::dismiss(bool, std::function<void()> completion)
{
    // On a presenter this closes what it presented; on a presented screen it goes to its
    // presenter. With neither, only the completion runs, still deferred.
    ViewControllerBase* presenter = m_presented ? this : presentingViewController();
    if (!presenter) {
        runLater(this, std::move(completion));
        return;
    }
    presenter->dismissPresented(std::move(completion));
}

void ViewControllerBase::dismissPresented(std::function<void()> completion)
{
    QPointer<ViewControllerBase> presented = m_presented;
    if (presented) {
        if (presented->m_presented) {
            presented->dismissPresented({}); // what it presented closes first
        }
        // The links are cut first, so the presented screen no longer counts as presented while it
        // closes.
        m_presented = nullptr;
        presented->m_presenting = nullptr;
        if (presented->m_sheet) {
            // The flag marks this closing as done by code, so a close event from the sheet is not
            // taken for the user's and does not dismiss a second time.
            presented->m_closingSheet = true;
            presented->m_sheet->hide();
            presented->m_sheet->deleteLater();
        }
        presented->presentationClosed();
        // Deletion is deferred because the presented screen may still be running the code that
        // asked for the dismissal.
        presented->deleteLater();
    }
    runLater(this, std::move(completion));
}

UserInterfaceIdiom ViewControllerBase::idiom()
{
    // The answer is Pad unless a test set an override.
    return idiomOverride().value_or(UserInterfaceIdiom::Pad);
}

bool ViewControllerBase::isSplitScreen() const
{
    return isSplitScreen(m_view);
}

bool ViewControllerBase::isSplitScreen(const QWidget* view)
{
    if (splitOverride()) {
        return *splitOverride();
    }
    if (!view) {
        return false;
    }
    // A presented sheet lies over its presenter's window, and that window is the one a
    // screen in the sheet measures, as a form sheet measures the window it covers.
    const QWidget* window = Presentation::applicationWindow(view);
    if (!window->isVisible() || !window->screen()) {
        return false; // not in an application window
    }
    const QRect screen = window->screen()->geometry();
    const int width = window->width(); // the window's own area, without decorations
    // Example: on a 1920×1080 screen, a window 1920 wide (landscape full width) or 1080 wide
    // (portrait full width) is not split, while one 1280 wide is.
    return width != screen.width() && width != screen.height();
}

bool ViewControllerBase::isLandscape()
{
    if (landscapeOverride()) {
        return *landscapeOverride();
    }
    const QScreen* screen = nullptr;
    // The first visible plain top-level window decides. A main window that is not shown yet is
    // only remembered, so a visible window later in the list still wins.
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowType() == Qt::Window) {
            screen = window->screen();
            break;
        }
        if (!screen && qobject_cast<const QMainWindow*>(window)) {
            // Not shown yet (its main screen is loading): the screen it will open on.
            screen = window->screen();
        }
    }
    if (!screen) {
        return false;
    }
    Qt::ScreenOrientation orientation = screen->orientation();
    if (orientation == Qt::PrimaryOrientation) {
        orientation = screen->primaryOrientation(); // a monitor that never rotates
    }
    return orientation == Qt::LandscapeOrientation || orientation == Qt::InvertedLandscapeOrientation;
}

void ViewControllerBase::setIdiomOverride(std::optional<UserInterfaceIdiom> idiom)
{
    idiomOverride() = idiom;
}

void ViewControllerBase::setSplitScreenOverride(std::optional<bool> split)
{
    splitOverride() = split;
}

void ViewControllerBase::setLandscapeOverride(std::optional<bool> landscape)
{
    landscapeOverride() = landscape;
}

bool ViewControllerBase::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view) {
        switch (event->type()) {
        case QEvent::Resize:
            if (m_view->isVisible()) {
                // m_laidOut records that a layout has happened, so the first show still lays out
                // when no resize came before it.
                m_laidOut = true;
                viewDidLayoutSubviews();
            } else {
                m_layoutPending = true; // laid out when it shows, after viewWillAppear
            }
            break;
        case QEvent::Show: {
            // viewWillAppear runs before the pending layout, so the screen can prepare before it
            // measures.
            viewWillAppear(false);
            if (m_layoutPending || !m_laidOut) {
                m_layoutPending = false;
                m_laidOut = true;
                viewDidLayoutSubviews();
            }
            QPointer<ViewControllerBase> guard(this);
            // viewDidAppear waits for the main queue, so it follows the show. It is dropped if the
            // view was hidden or the controller destroyed in the meantime.
            MainQueue::async([guard] {
                if (guard && guard->m_view && guard->m_view->isVisible()) {
                    guard->viewDidAppear(false);
                }
            });
            break;
        }
        case QEvent::Hide:
            // Both disappear callbacks run together on hide; nothing comes between them.
            viewWillDisappear(false);
            viewDidDisappear(false);
            break;
        default:
            break;
        }
    } else if (watched == m_sheet && event->type() == QEvent::Close && !m_closingSheet) {
        // The user closed the sheet's window: the presentation ends as if dismissed.
        if (m_presenting) {
            m_presenting->dismissPresented({});
        }
    }
    // Events are never consumed; they are passed on to the base filter.
    return QObject::eventFilter(watched, event);
}
