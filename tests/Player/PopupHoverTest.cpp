// Hover after a popup, with the pointer moved and clicked by the X server: while the popup is
// open it holds the pointer, and the window under it hears nothing of where the pointer goes.
// What counts is what the window shows on the screen. Runs on an X display only (the test
// program is run once more under Xvfb for these); skipped elsewhere.
#include "Other/SmallControls.h"
#include "support/MainScreen.h"
#include "support/Pointer.h"
#include "support/XInput.h"

#include <QMenu>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace MainScreen;

namespace {

constexpr xcb_keysym_t symbolEscape = 0xff1b;

// A widget's area of its window as the screen shows it.
QImage shownArea(const QWidget* widget)
{
    const QWidget* window = widget->window();
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    const QPixmap shown = window->screen()->grabWindow(window->winId(), area.x(), area.y(), area.width(), area.height());
    return shown.toImage().convertToFormat(QImage::Format_RGB32);
}

// The ring of a skip button's disc around its symbol, as the screen shows it: the hover
// highlight fills the whole disc (35 points from the middle), the symbol stays within 16 of
// the middle, so the ring between shows the highlight alone whichever interval the symbol
// reads.
QList<QRgb> shownRing(const QWidget* button)
{
    const QImage shown = shownArea(button);
    const QPointF middle = QRectF(button->rect()).center();
    QList<QRgb> ring;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const double distance = std::hypot(x + 0.5 - middle.x(), y + 0.5 - middle.y());
            if (distance > 22 && distance < 32) {
                ring.append(shown.pixel(x, y));
            }
        }
    }
    return ring;
}

// How many pixels of the ring differ between two of its drawings.
int differing(const QList<QRgb>& a, const QList<QRgb>& b)
{
    int count = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        count += a[i] != b.value(i) ? 1 : 0;
    }
    return count;
}

} // namespace

TEST(PopupHoverTest, ASkipButtonShowsNoHoverAfterItsMenuClosesWithThePointerElsewhere)
{
    if (!XInput::connection()) {
        GTEST_SKIP() << "needs an X display";
    }
    struct Case {
        const char* name;
        std::function<void(QMenu* menu, const QWidget* button, QPoint away)> close;
        int seconds; // the interval afterwards
    };
    // Escape comes first: a choice is kept in the settings the next screen loads.
    const Case cases[] = {
        {"Escape with the pointer moved off the menu",
         [](QMenu*, const QWidget*, QPoint away) {
             XInput::moveTo(away);
             XInput::fake(XCB_KEY_PRESS, XInput::keycode(symbolEscape));
             XInput::fake(XCB_KEY_RELEASE, XInput::keycode(symbolEscape));
         },
         15},
        {"a choice in it",
         [](QMenu* menu, const QWidget* button, QPoint) {
             QAction* fortyFive = menu->actions().at(2);
             const QPoint onEntry = menu->mapToGlobal(menu->actionGeometry(fortyFive).center());
             ASSERT_FALSE(button->rect().contains(button->mapFromGlobal(onEntry)));
             XInput::moveTo(onEntry);
             ASSERT_TRUE(QTest::qWaitFor([&] { return menu->activeAction() == fortyFive; }, 5000));
             XInput::fake(XCB_BUTTON_PRESS, 1);
             XInput::fake(XCB_BUTTON_RELEASE, 1);
         },
         45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        QWidget* window = screen->view();
        window->resize(1280, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ExpandedTouchAreaButton* button = screen->forwardButton;
        const QPoint away = window->mapToGlobal(QPoint(100, 100));

        // The button as drawn with the pointer elsewhere: once the screen shows what a fresh
        // painting of the window gives there.
        XInput::moveTo(away);
        const auto painted = [&] {
            const QRect area(button->mapTo(window, QPoint(0, 0)), button->size());
            return shownArea(button) == window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return !button->underMouse() && painted(); }, 5000));
        const QList<QRgb> plain = shownRing(button);
        ASSERT_FALSE(plain.isEmpty());

        XInput::moveTo(Pointer::centreOf(button));
        ASSERT_TRUE(QTest::qWaitFor([&] { return differing(shownRing(button), plain) == plain.size(); }, 5000))
            << "the hover highlight over the whole ring; " << differing(shownRing(button), plain) << " of "
            << plain.size() << " pixels differ from the plain drawing";

        XInput::fake(XCB_BUTTON_PRESS, 3);
        XInput::fake(XCB_BUTTON_RELEASE, 3);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->interactionF->shownMenu() != nullptr; }, 5000));
        QPointer<QMenu> menu = screen->interactionF->shownMenu();
        ASSERT_TRUE(Pointer::waitUntilPresented(menu));
        c.close(menu, button, away);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu; }, 5000));
        EXPECT_EQ(GlobalStruct::forwardsSeconds, c.seconds);

        // The pointer moves on over the window, away from the button.
        XInput::moveTo(away);
        EXPECT_TRUE(QTest::qWaitFor([&] { return differing(shownRing(button), plain) == 0; }, 5000))
            << differing(shownRing(button), plain) << " of " << plain.size()
            << " pixels of the ring differ from the plain drawing";
    }
}
