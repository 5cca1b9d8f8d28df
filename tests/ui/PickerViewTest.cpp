// The picker wheel: titles asked for only as rows show, turning by wheel, keys and drags, and
// one choice each time it comes to rest.
#include "platform/ui/AlertController.h"
#include "platform/ui/PickerView.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// A shown wheel of a million rows whose title callback counts each request in asked, with every
// reported choice recorded in order.
struct Wheel {
    Wheel()
    {
        wheel.resize(280, 216);
        wheel.setRows(1'000'000, [this](int row) {
            ++asked;
            return QString::number(row);
        });
        wheel.setChoiceHandler([this](int row) { choices.append(row); });
        wheel.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&wheel));
    }

    void turnWheel(int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF at(140, 108);
        // 120 is one notch of angle delta; a negative y turns the wheel towards later rows, so
        // from row 10 three notches land on row 13.
        QWheelEvent event(at, wheel.mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&wheel, &event);
    }

    // Choices are reported only once the wheel comes to rest, hence waiting up to 3 seconds.
    bool waitForChoices(qsizetype count) { return QTest::qWaitFor([&] { return choices.size() >= count; }, 3000); }

    PickerView wheel;
    int asked = 0;
    QList<int> choices;
};

} // namespace

TEST(PickerViewTest, OnlyTheRowsOnShowAreAskedForTheirTitles)
{
    Wheel w;
    w.wheel.selectRow(500'000);
    // Reset after selecting so only the repaint's requests count: at most the dozen rows in view,
    // not the million.
    w.asked = 0;
    w.wheel.repaint();
    EXPECT_GT(w.asked, 0);
    EXPECT_LE(w.asked, 12);
    EXPECT_EQ(w.wheel.titleForRow(999'999), QStringLiteral("999999"));
    // Past the last row the title is empty.
    EXPECT_EQ(w.wheel.titleForRow(1'000'000), QString());
}

TEST(PickerViewTest, TurnsAndReportsOnceAtRestClampedToItsRows)
{
    Wheel w;
    w.wheel.selectRow(10);
    EXPECT_TRUE(w.choices.isEmpty()); // a preselection is no choice

    w.turnWheel(1);
    // Three notches over two events still give one choice, made at rest.
    w.turnWheel(2);
    ASSERT_TRUE(w.waitForChoices(1));
    EXPECT_EQ(w.choices, QList<int>{13});

    w.turnWheel(1, Qt::ShiftModifier);
    ASSERT_TRUE(w.waitForChoices(2));
    EXPECT_EQ(w.choices.last(), 23); // a page of 10

    w.wheel.setPageStep(60);
    QTest::keyClick(&w.wheel, Qt::Key_PageUp);
    ASSERT_TRUE(w.waitForChoices(3));
    // From row 23 a page of 60 up would be −37; the wheel stops at row 0.
    EXPECT_EQ(w.choices.last(), 0); // not before the first row

    QTest::keyClick(&w.wheel, Qt::Key_End);
    ASSERT_TRUE(w.waitForChoices(4));
    EXPECT_EQ(w.choices.last(), 999'999);
    QTest::keyClick(&w.wheel, Qt::Key_Down);
    ASSERT_TRUE(w.waitForChoices(5));
    // Down at the last row stays there but still reports a choice, the fifth.
    EXPECT_EQ(w.choices.last(), 999'999);
}

TEST(PickerViewTest, ClickOnARowBelowTurnsTheWheelThere)
{
    Wheel w;
    // 108 is the middle of the 216-high wheel, where row 0 sits, so two row heights lower is row
    // 2.
    QTest::mouseClick(&w.wheel, Qt::LeftButton, Qt::NoModifier, QPoint(140, 108 + 2 * int(PickerView::rowHeight)));
    ASSERT_TRUE(w.waitForChoices(1));
    EXPECT_EQ(w.choices, QList<int>{2});
    EXPECT_EQ(w.wheel.selectedRow(), 2);
}

TEST(PickerViewTest, SheetShowsTheWheelAboveItsEntriesAndOwnsIt)
{
    ViewControllerBase screen;
    screen.view()->resize(600, 500);
    screen.view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.view()));
    auto* sheet = new AlertController(std::nullopt, std::nullopt, AlertController::Style::ActionSheet);
    QPointer<PickerView> wheel = new PickerView;
    sheet->setContentView(wheel, 216);
    sheet->addAction(AlertAction(QStringLiteral("Done"), AlertAction::Style::Cancel, {}));
    screen.present(sheet, false);
    ASSERT_TRUE(sheet->popup());
    EXPECT_EQ(wheel->window(), sheet->popup());
    EXPECT_EQ(wheel->height(), 216);
    // The popup's height is the content's 216 plus 50 with one action added.
    EXPECT_EQ(sheet->popup()->height(), 216 + 50);
    screen.dismiss(false);
    // The wheel goes with the sheet, possibly after the dismiss call returns, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return wheel.isNull(); }, 3000));

    // Never shown, the sheet still takes the wheel with it.
    auto* unshown = new AlertController(std::nullopt, std::nullopt, AlertController::Style::ActionSheet);
    QPointer<PickerView> kept = new PickerView;
    unshown->setContentView(kept, 216);
    delete unshown;
    EXPECT_TRUE(kept.isNull());
}
