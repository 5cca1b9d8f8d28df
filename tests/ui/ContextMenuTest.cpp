/*
 * Tests ContextMenuInteraction, which asks a provider for an optional Menu at a point and shows
 * the result as a QMenu after a right click or a press and hold. intervals builds a menu of four
 * entries, for 15, 30, 45 and 60 seconds, whose actions append their number of seconds to a list.
 * The tests check the menuShown signal and the shown QMenu's actions, that a provider returning
 * nullopt shows nothing, and that entries ignore clicks while the menu's presentation holds input.
 */
#include "platform/ui/Button.h"
#include "platform/ui/ContextMenu.h"
#include "platform/ui/Presentation.h"
#include "support/Pointer.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

Menu intervals(QStringList* chosen)
{
    Menu menu;
    for (int seconds : {15, 30, 45, 60}) {
        // The fields are given in order: title, symbol image, two false flags, and the action to
        // run.
        menu.children.append({QStringLiteral("%1 Seconds").arg(seconds),
                              Image::systemSymbol(QStringLiteral("gobackward.%1").arg(seconds)), false, false,
                              [chosen, seconds] { chosen->append(QString::number(seconds)); }});
    }
    return menu;
}

} // namespace

TEST(ContextMenuTest, RightClickOpensTheProvidersMenu)
{
    View window;
    window.setFrame(QRectF(0, 0, 300, 200));
    auto* button = new Button(&window);
    button->setFrame(QRectF(10, 10, 70, 70));
    QStringList chosen;
    // This provider ignores the point and always returns a menu.
    ContextMenuInteraction interaction(button, [&](const QPointF&) { return std::optional<Menu>(intervals(&chosen)); });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // menuAt() returns the provider's result without showing anything, so the spy created after it
    // counts only the click.
    ASSERT_TRUE(interaction.menuAt(QPointF(5, 5)).has_value());
    QSignalSpy shown(&interaction, &ContextMenuInteraction::menuShown);
    QTest::mouseClick(button, Qt::RightButton, {}, QPoint(35, 35));
    // The count is checked without waiting, so a right click shows the menu synchronously.
    ASSERT_EQ(shown.count(), 1);
    QMenu* menu = interaction.shownMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[2]->text(), QStringLiteral("45 Seconds"));
    EXPECT_FALSE(actions[2]->icon().isNull());
    // Triggering entry 2, "45 Seconds", runs its action, which appends "45".
    actions[2]->trigger();
    EXPECT_EQ(chosen, QStringList{QStringLiteral("45")});
}

TEST(ContextMenuTest, PressAndHoldOpensItAndNoMenuMeansNothing)
{
    View view;
    view.setFrame(QRectF(0, 0, 200, 200));
    QStringList chosen;
    QList<QPointF> asked;
    ContextMenuInteraction interaction(&view, [&](const QPointF& point) -> std::optional<Menu> {
        asked.append(point);
        // Points in the lower half have no menu.
        if (point.y() > 100) {
            return std::nullopt; // the lower half has no menu
        }
        return intervals(&chosen);
    });
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy shown(&interaction, &ContextMenuInteraction::menuShown);

    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(50, 150));
    // The provider is asked once the hold has lasted pressDurationMs; the timeout adds a margin on
    // top of that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, ContextMenuInteraction::pressDurationMs + 5000)); // held long enough
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(50, 150));
    // It was asked once, and with the press point in the view's own coordinates.
    EXPECT_EQ(asked, QList<QPointF>{QPointF(50, 150)});
    // A provider that returns nullopt means menuShown never fires.
    EXPECT_EQ(shown.count(), 0);

    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(50, 50));
    // In the upper half, holding the press alone shows the menu, with no release needed.
    ASSERT_TRUE(shown.wait(2000));
    EXPECT_EQ(interaction.shownMenu()->actions().size(), 4);
}

TEST(ContextMenuTest, AnEntryTakesNoClickUntilTheMenuIsPresented)
{
    Pointer::DoubleClickInterval slack(3000);
    View window;
    window.setFrame(QRectF(0, 0, 300, 200));
    QStringList chosen;
    ContextMenuInteraction interaction(&window, [&](const QPointF&) { return std::optional<Menu>(intervals(&chosen)); });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // openAt() opens the menu directly and returns the QMenu.
    QMenu* menu = interaction.openAt(QPointF(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // The centre of entry 1, "30 Seconds".
    const QPoint entry = menu->actionGeometry(menu->actions()[1]).center();
    ASSERT_TRUE(Presentation::isHoldingInput(menu));
    // A click made while the menu holds input runs nothing.
    QTest::mouseClick(menu, Qt::LeftButton, {}, entry);
    EXPECT_EQ(chosen, QStringList());
    ASSERT_TRUE(Pointer::waitUntilPresented(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, entry);
    EXPECT_EQ(chosen, QStringList{QStringLiteral("30")});
}
