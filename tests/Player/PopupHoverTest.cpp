// Hover after a popup, with the pointer moved and clicked by the X server: while the popup is
// open it holds the pointer, and the window under it hears nothing of where the pointer goes.
// Runs on an X display only (the test program is run once more under Xvfb for these); skipped
// elsewhere.
#include "Other/SmallControls.h"
#include "support/MainScreen.h"
#include "support/Pointer.h"
#include "support/XInput.h"

#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

using namespace MainScreen;

TEST(PopupHoverTest, ASkipButtonShowsNoHoverAfterAChoiceInItsMenuWithThePointerElsewhere)
{
    if (!XInput::connection()) {
        GTEST_SKIP() << "needs an X display";
    }
    Screen screen;
    QWidget* window = screen->view();
    window->resize(1280, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ExpandedTouchAreaButton* button = screen->forwardButton;
    XInput::moveTo(Pointer::centreOf(button));
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isHovered(); }, 5000));

    XInput::fake(XCB_BUTTON_PRESS, 3);
    XInput::fake(XCB_BUTTON_RELEASE, 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->interactionF->shownMenu() != nullptr; }, 5000));
    QPointer<QMenu> menu = screen->interactionF->shownMenu();
    ASSERT_TRUE(Pointer::waitUntilPresented(menu));
    QAction* fortyFive = menu->actions().at(2);
    const QPoint onEntry = menu->mapToGlobal(menu->actionGeometry(fortyFive).center());
    ASSERT_FALSE(button->rect().contains(button->mapFromGlobal(onEntry)));
    XInput::moveTo(onEntry);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->activeAction() == fortyFive; }, 5000));
    XInput::fake(XCB_BUTTON_PRESS, 1);
    XInput::fake(XCB_BUTTON_RELEASE, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu; }, 5000));
    EXPECT_EQ(GlobalStruct::forwardsSeconds, 45);

    // The pointer moves on over the window, away from the button.
    XInput::moveTo(window->mapToGlobal(QPoint(100, 100)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button->isHovered(); }, 2000));
}
