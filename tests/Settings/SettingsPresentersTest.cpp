// The main screen's four settings actions: each presents a new screen of its kind as the
// root of a new navigation controller.
#include "Settings/GesturesViewController.h"
#include "Settings/IconViewController.h"
#include "Settings/ShortcutsViewController.h"
#include "Settings/TintViewController.h"
#include "platform/ui/NavigationController.h"
#include "support/MainScreen.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

// Each case pairs a pointer to a ViewController action with a predicate that accepts only the
// screen type that action should present; qobject_cast yields null for any other type, which the
// predicate returns as false.
TEST(SettingsPresentersTest, EachActionPresentsItsScreenInANewNavigationController)
{
    struct Case {
        const char* name;
        void (ViewController::*action)();
        std::function<bool(ViewControllerBase*)> isExpected;
    };
    const Case cases[] = {
        {"appTint", &ViewController::appTint, [](ViewControllerBase* s) { return qobject_cast<TintViewController*>(s); }},
        {"appIcon", &ViewController::appIcon, [](ViewControllerBase* s) { return qobject_cast<IconViewController*>(s); }},
        {"siriShortcuts", &ViewController::siriShortcuts,
         [](ViewControllerBase* s) { return qobject_cast<ShortcutsViewController*>(s); }},
        {"gesturesView", &ViewController::gesturesView,
         [](ViewControllerBase* s) { return qobject_cast<GesturesViewController*>(s); }},
    };
    MainScreen::Screen screen;
    screen->view()->show();
    // Every action runs against an exposed window; if exposure never happens, this assertion ends
    // the test.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen->view()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewControllerBase* shown = nullptr;
        // Each action runs twice so the second pass can compare against the first screen; an
        // action that reused one screen would fail the inequality check. The first pass always
        // passes it because shown starts null.
        for (int opening = 0; opening < 2; ++opening) {
            ((*screen.controller).*c.action)();
            auto* navigation = qobject_cast<NavigationController*>(screen->presentedViewController());
            ASSERT_TRUE(navigation);
            ASSERT_EQ(navigation->viewControllers().size(), 1);
            EXPECT_TRUE(c.isExpected(navigation->topViewController()));
            EXPECT_NE(navigation->topViewController(), shown); // a new screen every time
            shown = navigation->topViewController();
            // Dismissing without animation, then asserting that nothing is presented, leaves the
            // main screen bare for the next pass or case.
            screen->dismiss(false);
            ASSERT_EQ(screen->presentedViewController(), nullptr);
        }
    }
    // While a screen is up, a second request presents nothing more.
    screen->appTint();
    // After appIcon, the presented controller must still be this same object, neither replaced nor
    // covered.
    const QPointer<ViewControllerBase> first = screen->presentedViewController();
    screen->appIcon();
    EXPECT_EQ(screen->presentedViewController(), first);
}
