/*
 * Drives the small custom controls with real mouse events in a shown window. The expanded button
 * must accept presses up to 8 points beyond each side while its frame stays as set. The padded
 * text field insets its text, placeholder and editing rectangles alike and places its editor
 * there. Button1 runs only the action last registered with onTouchUpInside, passing itself as the
 * sender.
 */
#include "Other/SmallControls.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// A click at a point of the window: the widget under it gets the event at the exact
// (fractional) position, and passes it to its parent when it does not take it, as the
// window's own routing does with whole points.
void clickWindowAt(QWidget* window, QPointF point)
{
    // When no child lies under the rounded point, the window itself receives the event.
    QWidget* target = window->childAt(point.toPoint());
    target = target ? target : window;
    // Subtracts the target's offset within the window to get the target's own coordinates.
    const QPointF local = point - QPointF(target->mapTo(window, QPoint(0, 0)));
    const QPointF global = window->mapToGlobal(point);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The press reports the left button as held and the release reports none, as a real
        // release does.
        QMouseEvent event(type, local, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
}

} // namespace

TEST(ExpandedTouchAreaButtonTest, HitAreaGrowsByEightLeftAndTopEdgesIncluded)
{
    View window;
    window.setFrame(QRectF(0, 0, 200, 200));
    auto* button = new ExpandedTouchAreaButton(&window);
    button->setFrame(QRectF(100, 100, 30, 30));
    EXPECT_EQ(button->frame(), QRectF(100, 100, 30, 30)); // what it paints stays 30 by 30
    int clicks = 0;
    button->addAction([&] { ++clicks; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Case {
        QPointF point; // in the button's coordinates
        bool hits;
    };
    // The hit area runs from -8 up to just under 38 on each axis. -8 and 37.9 are inside, while 38
    // and -8.5 fall outside.
    const Case cases[] = {
        {{-8, -8}, true}, {{37.9, 37.9}, true}, {{15, 15}, true}, {{-8.5, 15}, false}, {{38, 15}, false}, {{15, 38}, false},
    };
    for (const Case& c : cases) {
        // pointInside and an actual click must agree in every case.
        EXPECT_EQ(button->pointInside(c.point), c.hits) << c.point.x() << "," << c.point.y();
        const int before = clicks;
        clickWindowAt(&window, QPointF(100, 100) + c.point);
        EXPECT_EQ(clicks - before, c.hits ? 1 : 0) << c.point.x() << "," << c.point.y();
    }
    // Whole-point clicks routed by the window itself.
    for (const Case& c : {Case{{-8, -8}, true}, Case{{37, 37}, true}, Case{{-9, 15}, false}, Case{{38, 15}, false}}) {
        const int before = clicks;
        // Here points are rounded to whole numbers, so 37 is the last point inside and -9 falls
        // outside.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, (QPointF(100, 100) + c.point).toPoint());
        EXPECT_EQ(clicks - before, c.hits ? 1 : 0) << c.point.x() << "," << c.point.y();
    }
}

TEST(UITextFieldPaddingTest, AllThreeRectanglesAreTheBoundsInset)
{
    UITextFieldPadding field;
    const QRectF bounds(0, 0, 300, 36);
    // The 300-wide bounds lose 6 points on the left and 46 on the right, since 300 - 6 - 46 = 248.
    // The height is unchanged.
    const QRectF expected(6, 0, 248, 36);
    EXPECT_EQ(field.textRect(bounds), expected);
    EXPECT_EQ(field.placeholderRect(bounds), expected);
    EXPECT_EQ(field.editingRect(bounds), expected);
    field.setFrame(bounds);
    EXPECT_EQ(QRectF(field.editor()->geometry()), expected);
}

TEST(Button1Test, RunsTheActionStoredAtTheClickWithTheButton)
{
    View window;
    window.setFrame(QRectF(0, 0, 200, 200));
    auto* button = new Button1(&window);
    EXPECT_EQ(button->frame(), QRectF(0, 0, 0, 0)) << "no frame until laid out";
    button->setFrame(QRectF(50, 50, 40, 40));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // (70, 70) is the centre of the 40 by 40 frame placed at (50, 50).
    const auto click = [&] { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(70, 70)); };

    QStringList runs;
    button->actionOnTouch = [&](Button1*) { runs.append(QStringLiteral("written")); };
    click();
    EXPECT_TRUE(runs.isEmpty()) << "an action written into the member is never registered";

    Button1* received = nullptr;
    button->onTouchUpInside([&](Button1* sender) {
        received = sender;
        runs.append(QStringLiteral("first"));
    });
    button->onTouchUpInside([&](Button1*) { runs.append(QStringLiteral("second")); });
    click();
    EXPECT_EQ(runs, QStringList{QStringLiteral("second")}) << "the second action replaced the first, and runs once";
    // received stays null because the action that would set it was replaced before any click.
    EXPECT_EQ(received, nullptr);

    button->onTouchUpInside([&](Button1* sender) {
        received = sender;
        sender->onTouchUpInside([&](Button1*) { runs.append(QStringLiteral("replacement")); });
        runs.append(QStringLiteral("replaced itself")); // still runs: the button holds it for the call
    });
    click();
    // Replacing the action from inside itself takes effect on the next click, so the second click
    // runs only the replacement.
    click();
    EXPECT_EQ(runs, (QStringList{QStringLiteral("second"), QStringLiteral("replaced itself"), QStringLiteral("replacement")}));
    EXPECT_EQ(received, button);
}
