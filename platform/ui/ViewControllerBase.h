#pragma once
// The base of every screen: a lazily built view with the platform's life cycle —
// viewDidLoad once when the view is first asked for; viewWillAppear / viewDidAppear on each
// showing; viewDidLayoutSubviews after every size change (and before the first showing);
// viewWillDisappear / viewDidDisappear on hiding — plus navigation, modal presentation,
// key commands and the window tests the screens use.
#include "platform/ui/KeyCommands.h"
#include "platform/ui/View.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class Button;
class NavigationController;

// Title and bar items a screen shows in its navigation controller's bar. The items are
// custom views (usually buttons) that the bar takes over.
class NavigationItem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QWidget* leftBarButtonItem() const { return m_left; }
    void setLeftBarButtonItem(QWidget* customView, bool animated = false);
    QWidget* rightBarButtonItem() const { return m_right; }
    void setRightBarButtonItem(QWidget* customView, bool animated = false);

signals:
    void changed();

private:
    QString m_title;
    QPointer<QWidget> m_left;
    QPointer<QWidget> m_right;
};

enum class UserInterfaceIdiom { Phone, Pad, Mac };

class ViewControllerBase : public QObject {
    Q_OBJECT
public:
    explicit ViewControllerBase(QObject* parent = nullptr);
    ~ViewControllerBase() override;

    // The view, built (loadView, then viewDidLoad) on first use.
    View* view();
    bool isViewLoaded() const { return m_view != nullptr; }

    QString title() const { return m_navigationItem->title(); }
    void setTitle(const QString& title) { m_navigationItem->setTitle(title); }
    NavigationItem* navigationItem() const { return m_navigationItem; }

    // The navigation controller whose stack holds this screen, if any.
    NavigationController* navigationController() const;

    // Modal presentation. The presented screen (often a NavigationController) opens as a
    // window-modal sheet over this screen's window; an AlertController opens as a popup.
    // Completion runs once it is on screen.
    void present(ViewControllerBase* controller, bool animated, std::function<void()> completion = {});
    // Called on the presenter, closes what it presented (and all that presented further);
    // called on a presented screen (or one inside a presented navigation controller),
    // closes that presentation. Completion runs after it closed.
    void dismiss(bool animated, std::function<void()> completion = {});
    ViewControllerBase* presentedViewController() const { return m_presented; }
    ViewControllerBase* presentingViewController() const;

    // The key commands in force while this screen is in front.
    virtual QList<KeyCommand> keyCommands() const { return {}; }

    // Safe-area insets of the view (the desktop has none; screens or tests may add some).
    QMargins safeAreaInsets() const { return m_additionalSafeArea; }
    void setAdditionalSafeAreaInsets(const QMargins& insets);

    // Window tests. All three can be fixed by tests.
    static UserInterfaceIdiom idiom();
    // True when the view's window is an application window whose width equals neither the
    // width nor the height of its screen. A sheet counts as the window it was presented over.
    bool isSplitScreen() const;
    static bool isSplitScreen(const QWidget* view);
    // True when the first application window's screen is in a landscape orientation (for a
    // main window not shown yet, the screen it will open on); false without a window.
    static bool isLandscape();
    static void setIdiomOverride(std::optional<UserInterfaceIdiom> idiom);
    static void setSplitScreenOverride(std::optional<bool> split);
    static void setLandscapeOverride(std::optional<bool> landscape);

    // The sheet window of a presented screen (tests, screenshots).
    QWidget* sheetWindow() const { return m_sheet; }

protected:
    // Builds the view; the default makes a plain View.
    virtual View* loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool) {}
    virtual void viewDidAppear(bool) {}
    virtual void viewWillDisappear(bool) {}
    virtual void viewDidDisappear(bool) {}
    virtual void viewDidLayoutSubviews() {}

    // A controller that shows itself when presented (a popup) returns true; the default is
    // a sheet window made by the presenter.
    virtual bool showPresented(ViewControllerBase* presenter);
    // The presentation ended (dismissed by code or closed by the user).
    virtual void presentationClosed() {}

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class NavigationController;

    void dismissPresented(std::function<void()> completion);
    void openSheet(ViewControllerBase* controller);
    // The close control in the bar of the screen in front, if it shows one.
    Button* closeControl() const;

    QPointer<View> m_view;
    NavigationItem* m_navigationItem;
    QPointer<NavigationController> m_navigationController;
    QPointer<ViewControllerBase> m_presented;
    QPointer<ViewControllerBase> m_presenting;
    QPointer<QWidget> m_sheet;
    QMargins m_additionalSafeArea;
    bool m_layoutPending = false;
    bool m_laidOut = false;
    bool m_closingSheet = false;
};
