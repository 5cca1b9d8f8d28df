/*
 * Tests the view-controller layer: life-cycle callbacks, window-size and idiom queries with their
 * static overrides, navigation push and pop with its bar, and modal presentation of sheets, action
 * sheets and context menus. Probe writes each callback into a caller's list, and MainWindow gives
 * each test a shown root screen to present from. The presentables table lets the two key tests run
 * the same steps over three kinds of presented thing, with a fresh MainWindow for each. The static
 * overrides set in one test are reset to nullopt before it ends, so later tests in the process
 * measure the real screen again.
 */
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ContextMenu.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Presentation.h"
#include "platform/ui/ViewControllerBase.h"
#include "support/Keyboard.h"
#include "support/Pointer.h"

#include <QPointer>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Records its life-cycle calls in order.
class Probe : public ViewControllerBase {
public:
    // With a null log, note records nothing, so a Probe can stand in as a plain screen; the name
    // prefixes each entry, giving "probe:load" by default.
    explicit Probe(QStringList* log = nullptr, QString name = QStringLiteral("probe"))
        : m_log(log)
        , m_name(std::move(name))
    {
    }
    // The single command dismisses this screen animated; const_cast is needed because keyCommands
    // is const while dismiss is not. Escape runs this command, which is what separates a Probe
    // from a plain ViewControllerBase in the Escape tests below.
    QList<KeyCommand> keyCommands() const override
    {
        return {dismissKeyCommand([this] { const_cast<Probe*>(this)->dismiss(true); })};
    }

protected:
    void viewDidLoad() override { note(QStringLiteral("load")); }
    void viewWillAppear(bool) override { note(QStringLiteral("willAppear")); }
    void viewDidAppear(bool) override { note(QStringLiteral("didAppear")); }
    void viewDidDisappear(bool) override { note(QStringLiteral("didDisappear")); }
    void viewDidLayoutSubviews() override { note(QStringLiteral("layout")); }

private:
    void note(const QString& what)
    {
        if (m_log) {
            // Entries read "name:what", for example "probe:didAppear", so one list can hold the
            // calls of several screens in order.
            m_log->append(m_name + QLatin1Char(':') + what);
        }
    }
    QStringList* m_log;
    QString m_name;
};

// A shown main window holding a root screen.
struct MainWindow {
    // The constructor waits until the window is exposed, so a test starts with a visible 900 by
    // 700 window that presentations can attach to.
    MainWindow()
    {
        root.view()->resize(900, 700);
        root.view()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(root.view()));
    }
    Probe root;
};

} // namespace

TEST(ViewControllerTest, LifeCycleRunsInThePlatformOrder)
{
    QStringList log;
    // The view is created lazily: nothing is loaded and nothing is logged until the first view()
    // call.
    Probe screen(&log);
    EXPECT_FALSE(screen.isViewLoaded());
    View* view = screen.view();
    // A second view() call returns the same view and does not load again, so the log holds exactly
    // one load.
    EXPECT_EQ(screen.view(), view);
    EXPECT_EQ(log, QStringList{QStringLiteral("probe:load")});

    view->resize(400, 300);
    view->show();
    // Appearance callbacks come after show has returned, so the test waits up to 2000 ms for
    // didAppear before checking the whole order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("probe:didAppear")); }, 2000));
    EXPECT_EQ(log, (QStringList{QStringLiteral("probe:load"), QStringLiteral("probe:willAppear"),
                                QStringLiteral("probe:layout"), QStringLiteral("probe:didAppear")}));

    log.clear();
    view->resize(500, 300);
    // A resize of a shown view produces only a layout entry, logged before resize returns.
    EXPECT_EQ(log, QStringList{QStringLiteral("probe:layout")});
    view->hide();
    // Only the last entry is checked, since hiding may log other calls first.
    EXPECT_EQ(log.last(), QStringLiteral("probe:didDisappear"));
    log.clear();
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("probe:didAppear")); }, 2000));
    // Showing again runs the appearance calls but never a second load.
    EXPECT_FALSE(log.contains(QStringLiteral("probe:load")));
}

TEST(ViewControllerTest, WindowTestsFollowTheWindowAndCanBeFixed)
{
    MainWindow main;
    const QRect screen = main.root.view()->screen()->geometry();
    main.root.view()->resize(screen.width() / 2, 300);
    // Half the screen's width counts as split screen; the full width does not.
    EXPECT_TRUE(main.root.isSplitScreen());
    main.root.view()->resize(screen.width(), 300);
    EXPECT_FALSE(main.root.isSplitScreen());
    // On this screen the height is less than the width, so this width falls between the two cases
    // above and still does not count as split.
    main.root.view()->resize(screen.height(), 300); // as wide as the screen is high
    EXPECT_FALSE(main.root.isSplitScreen());

    // A screen in a sheet measures the window the sheet covers, not the narrower sheet.
    auto* sheet = new Probe;
    main.root.present(sheet, false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet->sheetWindow()));
    // The sheet is narrower than the screen, yet isSplitScreen follows the presenter's window: it
    // turns true only once that window is halved.
    EXPECT_LT(sheet->sheetWindow()->width(), screen.width());
    EXPECT_FALSE(sheet->isSplitScreen());
    main.root.view()->resize(screen.width() / 2, 300);
    EXPECT_TRUE(sheet->isSplitScreen());
    main.root.dismiss(false);

    Probe detached;
    // A controller whose view is in no window reports no split screen.
    EXPECT_FALSE(detached.isSplitScreen()); // in no window

    EXPECT_TRUE(ViewControllerBase::isLandscape()); // the offscreen screen is wider than high
    EXPECT_EQ(ViewControllerBase::idiom(), UserInterfaceIdiom::Pad);
    // The overrides are static and win over anything measured, which is why a detached screen then
    // reports split screen; each must be reset with nullopt or it stays for later tests.
    ViewControllerBase::setSplitScreenOverride(true);
    ViewControllerBase::setLandscapeOverride(false);
    ViewControllerBase::setIdiomOverride(UserInterfaceIdiom::Phone);
    EXPECT_TRUE(detached.isSplitScreen());
    EXPECT_FALSE(ViewControllerBase::isLandscape());
    EXPECT_EQ(ViewControllerBase::idiom(), UserInterfaceIdiom::Phone);
    ViewControllerBase::setSplitScreenOverride(std::nullopt);
    ViewControllerBase::setLandscapeOverride(std::nullopt);
    ViewControllerBase::setIdiomOverride(std::nullopt);
}

TEST(NavigationControllerTest, PushPopWithBackButtonTitleAndBarItems)
{
    auto* root = new Probe;
    root->setTitle(QStringLiteral("App Tint"));
    NavigationController navigation(root);
    navigation.view()->resize(600, 500);
    navigation.view()->show();
    NavigationBar* bar = navigation.navigationBar();
    EXPECT_EQ(bar->titleLabel()->text(), QStringLiteral("App Tint"));
    EXPECT_FALSE(bar->backButton()->isVisible());
    // The root's view is placed under the bar: y is NavigationBar::height and its height is 500
    // minus that.
    EXPECT_EQ(root->view()->frame(), QRectF(0, NavigationBar::height, 600, 500 - NavigationBar::height));

    auto* close = new Button;
    close->setFrame(QRectF(0, 0, 30, 30));
    root->navigationItem()->setLeftBarButtonItem(close, true);
    // The left item is reparented into the bar and placed 16 points from its left edge.
    EXPECT_EQ(close->parentWidget(), bar);
    EXPECT_EQ(close->frame().x(), 16.0);

    auto* pushed = new Probe;
    pushed->setTitle(QStringLiteral("Chapters"));
    // Pushing hides the root's view and its bar items and shows the back button with the pushed
    // title.
    navigation.pushViewController(pushed, true);
    EXPECT_EQ(navigation.topViewController(), pushed);
    EXPECT_EQ(pushed->navigationController(), &navigation);
    EXPECT_EQ(bar->titleLabel()->text(), QStringLiteral("Chapters"));
    EXPECT_TRUE(bar->backButton()->isVisible());
    EXPECT_FALSE(root->view()->isVisible());
    EXPECT_FALSE(close->isVisible());

    // The click lands inside the back button and pops back to the root, which shows its view and
    // left item again.
    QTest::mouseClick(bar->backButton(), Qt::LeftButton, {}, QPoint(20, 25));
    EXPECT_EQ(navigation.topViewController(), root);
    EXPECT_TRUE(root->view()->isVisible());
    EXPECT_TRUE(close->isVisible());
    // Popping at the root returns nullptr and leaves the root in place.
    EXPECT_EQ(navigation.popViewController(false), nullptr); // the root stays

    bar->setShadowHidden(true);
    bar->setBackgroundImageEmpty(true);
    EXPECT_TRUE(bar->isShadowHidden());
}

TEST(PresentationTest, SheetOverThePresenterAndDismissalOfTheWholeStack)
{
    MainWindow main;
    auto* settings = new Probe;
    auto* navigation = new NavigationController(settings);
    bool presented = false;
    // The completion runs once the animated presentation has finished, so the test waits for it
    // before checking links.
    main.root.present(navigation, true, [&] { presented = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return presented; }, 2000));
    EXPECT_EQ(main.root.presentedViewController(), navigation);
    // Settings sits inside the navigation controller yet reports the root as its presenter.
    EXPECT_EQ(settings->presentingViewController(), &main.root);
    QWidget* sheet = navigation->sheetWindow();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // The sheet is a separate window-modal widget parented to the main window.
    EXPECT_EQ(sheet->parentWidget(), main.root.view()->window());

    // A second screen presented from inside the sheet, then everything closed from the top one.
    auto* details = new Probe;
    settings->present(details, true);
    // Presenting from the contained screen records the new screen on that screen, not on its
    // navigation controller.
    EXPECT_EQ(navigation->presentedViewController(), nullptr);
    EXPECT_EQ(settings->presentedViewController(), details);
    // The QPointer turns null once the navigation controller is deleted, showing that dismissing
    // the root closed the whole stack.
    QPointer<ViewControllerBase> watch(navigation);
    bool dismissed = false;
    main.root.dismiss(true, [&] { dismissed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return dismissed && !watch; }, 2000));
    EXPECT_EQ(main.root.presentedViewController(), nullptr);
}

TEST(PresentationTest, ASheetDimsItsWindowAndTakesNoClickUntilItIsPresented)
{
    Pointer::DoubleClickInterval slack(3000);
    MainWindow main;
    QWidget* window = main.root.view()->window();
    // Pixel (5, 5) before any dimming is the baseline for the dimming check.
    const QColor undimmed = window->grab().toImage().pixelColor(5, 5);
    auto* screen = new Probe;
    auto* navigation = new NavigationController(screen);
    auto* button = new Button(screen->view());
    button->setFrame(QRectF(20, 20, 100, 40));
    int pressed = 0;
    button->addAction([&] { ++pressed; });
    main.root.present(navigation, true);
    QWidget* sheet = navigation->sheetWindow();
    // While the sheet animates in it holds input, so the click below reaches no action and the
    // sheet stays presented.
    ASSERT_TRUE(Presentation::isHoldingInput(sheet));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(main.root.presentedViewController(), navigation);

    auto* dimming = window->findChild<DimmingView*>();
    ASSERT_NE(dimming, nullptr);
    EXPECT_EQ(dimming->geometry(), window->rect());
    // With the dimming at 0.4, each channel is about 0.6 of its undimmed value, so 255 becomes 153
    // within 1.5.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Presentation::isHoldingInput(sheet) && dimming->level() == 0.4; }, 5000));
    const QColor dimmed = window->grab().toImage().pixelColor(5, 5);
    EXPECT_NEAR(dimmed.red(), undimmed.red() * 0.6, 1.5);
    EXPECT_NEAR(dimmed.blue(), undimmed.blue() * 0.6, 1.5);
    QTest::mouseClick(button, Qt::LeftButton);
    // Once input is released, the same click runs the button's action.
    EXPECT_EQ(pressed, 1);

    QPointer<DimmingView> fading(dimming);
    main.root.dismiss(true);
    // Dismissing fades the dimming view out and then deletes it, which clears the QPointer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fading; }, 5000)) << "the dimming fades out and goes";
}

namespace {

// Something presented over a main window, and whether it is still open.
struct Presented {
    // window is what must be exposed and receive the keys, and isOpen reports whether it is still
    // shown.
    QWidget* window = nullptr;
    std::function<bool()> isOpen;
};

struct Presentable {
    const char* name;
    std::function<Presented(MainWindow&, QStringList* ran)> present;
};

const Presentable presentables[] = {
    {"a sheet",
     [](MainWindow& main, QStringList*) {
         auto* navigation = new NavigationController(new Probe);
         main.root.present(navigation, true);
         // A sheet counts as open while the root still presents something.
         return Presented{navigation->sheetWindow(), [&main] { return main.root.presentedViewController() != nullptr; }};
     }},
    {"an action sheet",
     [](MainWindow& main, QStringList* ran) {
         auto* sheet = new AlertController(std::nullopt, std::nullopt, AlertController::Style::ActionSheet);
         // Each action appends its name to ran, so any handler run by a key shows up there.
         sheet->addAction({QStringLiteral("Play"), AlertAction::Style::Default, [ran] { ran->append(QStringLiteral("Play")); }});
         sheet->addAction({QStringLiteral("Dismiss"), AlertAction::Style::Cancel, [ran] { ran->append(QStringLiteral("Dismiss")); }});
         main.root.present(sheet, true);
         return Presented{sheet->popup(), [&main] { return main.root.presentedViewController() != nullptr; }};
     }},
    {"a context menu",
     [](MainWindow& main, QStringList* ran) {
         Menu model;
         model.children.append({QStringLiteral("Play"), {}, false, false, [ran] { ran->append(QStringLiteral("Play")); }});
         // The provider copies the menu model and returns it for any point.
         auto* interaction = new ContextMenuInteraction(main.root.view(), [model](const QPointF&) { return std::optional<Menu>(model); });
         const QPointer<QMenu> menu = interaction->openAt(QPointF(40, 40));
         // The QPointer lets isOpen report false once the menu is hidden or deleted.
         return Presented{menu, [menu] { return menu && menu->isVisible(); }};
     }},
};

} // namespace

TEST(PresentationTest, KeysActInWhatIsPresentedFromTheMomentItIsShown)
{
    for (const Presentable& kind : presentables) {
        SCOPED_TRACE(kind.name);
        Pointer::DoubleClickInterval slack(4000); // clicks are held back for seconds
        QStringList ran; // outlives the window, whose closing may run a handler
        MainWindow main;
        const Presented presented = kind.present(main, &ran);
        ASSERT_TRUE(presented.window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(presented.window));
        // Focus must move to the presented window, not stay on the main one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Keyboard::focusWindow() == presented.window->windowHandle(); }, 5000))
            << "the keys go to what is presented";
        // Keys are checked while clicks are still held back, since keys must act from the moment
        // the window is shown.
        ASSERT_TRUE(Presentation::isHoldingInput(presented.window));

        // Return and Space choose nothing: an action sheet's entries take no key, and a menu
        // has no entry picked before an arrow key picks one.
        Keyboard::press(Qt::Key_Return, QStringLiteral("\r"));
        Keyboard::press(Qt::Key_Space, QStringLiteral(" "));
        EXPECT_EQ(ran, QStringList());
        // Escape alone closes each kind.
        Keyboard::press(Qt::Key_Escape);
        EXPECT_FALSE(presented.isOpen());
    }
}

TEST(PresentationTest, AKeyHeldDownBeforeSomethingIsPresentedDoesNotActInsideIt)
{
    // The X server repeats a held key with a release and a press stamped at once (on its clock,
    // in milliseconds); Qt marks the pair as a repeat only when it has read both by the time it
    // takes the release. A server that sends repeats as presses alone has Qt mark each one.
    struct Repeat {
        std::optional<quint64> release;
        quint64 press;
        bool marked;
    };
    // Each entry is an optional release time, a press time and whether the pair is marked as a
    // repeat. The first is a press alone, marked; 1660 is a marked pair with equal stamps; 1700
    // has equal stamps left unmarked; 1740 has stamps 1 ms apart. Every one must count as the held
    // key.
    const Repeat repeats[] = {
        {std::nullopt, 1620, true}, {1660, 1660, true}, {1700, 1700, false}, {1740, 1741, false}, {1780, 1780, true},
    };
    for (const Presentable& kind : presentables) {
        SCOPED_TRACE(kind.name);
        QStringList ran; // outlives the window, whose closing may run a handler
        MainWindow main;
        // The key goes down at 1000, before anything is presented.
        Keyboard::sendAt(1000, QEvent::KeyPress, Qt::Key_Escape); // goes down over the main window
        const Presented presented = kind.present(main, &ran);
        ASSERT_TRUE(presented.window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(presented.window));
        // The repeats are sent only after the window counts as presented, so they cannot be
        // dropped as early input.
        ASSERT_TRUE(Pointer::waitUntilPresented(presented.window));

        for (const Repeat& repeat : repeats) {
            if (repeat.release) {
                Keyboard::sendAt(*repeat.release, QEvent::KeyRelease, Qt::Key_Escape, repeat.marked);
            }
            Keyboard::sendAt(repeat.press, QEvent::KeyPress, Qt::Key_Escape, repeat.marked);
            EXPECT_TRUE(presented.isOpen()) << "the held key's repeat pressed at " << repeat.press;
        }
        Keyboard::sendAt(1800, QEvent::KeyRelease, Qt::Key_Escape);
        // Letting go of the key held from before the presentation does not close it either.
        EXPECT_TRUE(presented.isOpen()) << "the held key's release";

        // Let go and pressed again as quickly as a hand does it: no repeat comes that late.
        Keyboard::sendAt(1860, QEvent::KeyPress, Qt::Key_Escape);
        Keyboard::sendAt(1940, QEvent::KeyRelease, Qt::Key_Escape);
        // A fresh press 60 ms after the release at 1800 does close it.
        EXPECT_FALSE(presented.isOpen()) << "a press made inside it, 60 ms after the release";
    }
}

TEST(PresentationTest, ASheetStaysInsideItsWindowCentredAndFollowsIt)
{
    struct Case {
        QSize window;
        QSize sheet;
    };
    // Sheet sizes for three windows: a large window gives a smaller sheet, a medium one a slightly
    // inset sheet, and a 300 by 250 window a sheet filling it.
    for (const Case& c : {Case{{900, 700}, {540, 620}}, Case{{500, 400}, {460, 360}}, Case{{300, 250}, {300, 250}}}) {
        MainWindow main;
        main.root.view()->resize(c.window);
        auto* navigation = new NavigationController(new Probe);
        main.root.present(navigation, false);
        QWidget* sheet = navigation->sheetWindow();
        EXPECT_EQ(sheet->size(), c.sheet) << c.window.width();
        EXPECT_EQ(sheet->geometry().center(), main.root.view()->geometry().center()) << c.window.width();
        main.root.view()->resize(400, 300);
        // Shrinking the window after presenting resizes the sheet to match the smaller window.
        EXPECT_EQ(sheet->size(), QSize(360, 300)) << "the window shrank under the sheet";
        main.root.view()->move(main.root.view()->pos() + QPoint(30, 20));
        // Moving the window moves the sheet so their centres stay together.
        EXPECT_EQ(sheet->geometry().center(), main.root.view()->geometry().center()) << "the window moved";
    }
}

TEST(PresentationTest, EscapePressesTheCloseControlOfAScreenWithoutAnEscapeCommand)
{
    struct Case {
        const char* screen;
        ViewControllerBase* root;
        QStringList ran;
    };
    QStringList ran;
    // A plain ViewControllerBase has no Escape command, so Escape presses its close control; a
    // Probe's own dismiss command takes Escape instead.
    for (const Case& c : {Case{"without a command", new ViewControllerBase, {QStringLiteral("close")}},
                          Case{"with its own command", new Probe, {}}}) {
        ran.clear();
        MainWindow main;
        auto* close = new Button;
        close->setFrame(QRectF(0, 0, 30, 30));
        close->setCloseControl(true);
        close->addAction([&] { ran.append(QStringLiteral("close")); });
        c.root->navigationItem()->setLeftBarButtonItem(close);
        // The QPointer lets the loop survive a navigation controller that is deleted after
        // dismissal.
        QPointer<ViewControllerBase> navigation = new NavigationController(c.root);
        main.root.present(navigation, false);
        // Keys are sent only after the sheet stops holding input.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Presentation::isHoldingInput(navigation->sheetWindow()); }, 5000));
        QTest::keyClick(navigation->sheetWindow(), Qt::Key_Escape);
        EXPECT_EQ(ran, c.ran) << c.screen;
        // The close action only records itself, so the sheet stays; with the Probe the dismiss
        // command removes it, so the presented screen is gone exactly when no close was recorded.
        EXPECT_EQ(main.root.presentedViewController() == nullptr, c.ran.isEmpty()) << c.screen;
    }
}

TEST(PresentationTest, EscapeRunsTheScreensDismissCommand)
{
    MainWindow main;
    auto* screen = new Probe;
    QPointer<ViewControllerBase> navigation = new NavigationController(screen);
    main.root.present(navigation, true);
    QWidget* sheet = navigation->sheetWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Presentation::isHoldingInput(sheet); }, 5000));
    // Escape sent to the screen's view runs Probe's dismiss command.
    QTest::keyClick(screen->view(), Qt::Key_Escape);
    EXPECT_EQ(main.root.presentedViewController(), nullptr);
    // The presentation ends at once, but deleting the navigation controller comes later, so the
    // test waits for the QPointer to clear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !navigation; }, 2000));
}
