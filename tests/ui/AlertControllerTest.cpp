#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

struct Presenter {
    Presenter()
    {
        screen.view()->resize(900, 700);
        anchor = new Button(screen.view());
        anchor->setFrame(QRectF(400, 300, 90, 90));
        screen.view()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.view()));
    }
    ViewControllerBase screen;
    Button* anchor;
};

// The main screen's kind of sheet: no title, symbols, left-aligned titles, "Dismiss" last.
AlertController* speedSheet(QStringList* ran)
{
    auto* sheet = new AlertController(std::nullopt, std::nullopt, AlertController::Style::ActionSheet);
    for (const char* title : {"0.5x", "1x", "2x"}) {
        const QString text = QString::fromLatin1(title);
        sheet->addAction({QStringLiteral("  ") + text, AlertAction::Style::Default, [ran, text] { ran->append(text); },
                          Image::systemSymbol(QStringLiteral("checkmark")), Qt::AlignLeft});
    }
    sheet->addAction({QStringLiteral("Dismiss"), AlertAction::Style::Cancel, [ran] { ran->append(QStringLiteral("cancel")); }});
    return sheet;
}

} // namespace

TEST(AlertControllerTest, ModelIsReadAndChosenWithoutOpening)
{
    QStringList ran;
    std::unique_ptr<AlertController> sheet(speedSheet(&ran));
    ASSERT_EQ(sheet->actions().size(), 4);
    EXPECT_FALSE(sheet->alertTitle().has_value());
    EXPECT_EQ(sheet->actions()[1].image.symbolName(), QStringLiteral("checkmark"));
    EXPECT_EQ(sheet->actions()[1].titleAlignment, Qt::AlignLeft);
    EXPECT_EQ(sheet->actions().last().style, AlertAction::Style::Cancel);
    EXPECT_EQ(sheet->indexOf(QStringLiteral("  2x")), 2);
    sheet->select(sheet->indexOf(QStringLiteral("  2x")));
    EXPECT_EQ(ran, QStringList{QStringLiteral("2x")});
    EXPECT_EQ(sheet->popup(), nullptr);
}

TEST(AlertControllerTest, PopupHangsFromTheSourceViewAndAClickChoosesAnEntry)
{
    Presenter presenter;
    QStringList ran;
    AlertController* sheet = speedSheet(&ran);
    sheet->setSourceView(presenter.anchor, presenter.anchor->bounds());
    presenter.screen.present(sheet, true);
    ASSERT_EQ(presenter.screen.presentedViewController(), sheet);
    QWidget* popup = sheet->popup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    const QRect anchor(presenter.anchor->mapToGlobal(QPoint(0, 0)), QSize(90, 90));
    EXPECT_NEAR(popup->geometry().center().x(), anchor.center().x(), 2);
    EXPECT_GT(popup->geometry().top(), anchor.bottom());

    auto* entry = popup->findChild<Button*>(QStringLiteral("alertEntry1"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->title(), QStringLiteral("  1x"));
    QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(ran, QStringList{QStringLiteral("1x")});
    EXPECT_EQ(presenter.screen.presentedViewController(), nullptr);
}

TEST(AlertControllerTest, ASheetTallerThanTheScreenTakesTheRoomierSideAndScrollsToItsLastEntry)
{
    Presenter presenter;
    QStringList ran;
    auto* sheet = new AlertController(std::nullopt, std::nullopt, AlertController::Style::ActionSheet);
    for (int i = 0; i < 30; ++i) {
        sheet->addAction({QString::number(i), AlertAction::Style::Default, [] {}});
    }
    sheet->addAction({QStringLiteral("Dismiss"), AlertAction::Style::Cancel, [&ran] { ran.append(QStringLiteral("cancel")); }});
    sheet->setSourceView(presenter.anchor, presenter.anchor->bounds());
    presenter.screen.present(sheet, true);
    QWidget* popup = sheet->popup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    const QRect screen = presenter.anchor->screen()->availableGeometry();
    const QRect anchor(presenter.anchor->mapToGlobal(QPoint(0, 0)), QSize(90, 90));
    const bool above = anchor.top() - screen.top() > screen.bottom() - anchor.bottom();
    EXPECT_TRUE(screen.contains(popup->geometry()));
    EXPECT_TRUE(above ? popup->geometry().bottom() < anchor.top() : popup->geometry().top() > anchor.bottom());

    auto* scroller = popup->findChild<QScrollArea*>();
    ASSERT_NE(scroller, nullptr);
    for (int turn = 0; turn < 10; ++turn) { // a turn scrolls a page at most
        QWheelEvent wheel(QPointF(50, 50), popup->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120 * 10),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroller->viewport(), &wheel);
    }
    EXPECT_EQ(scroller->verticalScrollBar()->value(), scroller->verticalScrollBar()->maximum());
    auto* dismiss = popup->findChild<Button*>(QStringLiteral("alertEntry30"));
    ASSERT_NE(dismiss, nullptr);
    EXPECT_TRUE(popup->rect().contains(QRect(dismiss->mapTo(popup, QPoint(0, 0)), dismiss->size())));
    QTest::mouseClick(dismiss, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(ran, QStringList{QStringLiteral("cancel")});
}

TEST(AlertControllerTest, ClosingFromOutsideRunsTheCancelEntry)
{
    Presenter presenter;
    QStringList ran;
    auto* alert = new AlertController(QStringLiteral("Automatic Downloads"),
                                      QStringLiteral("First paragraph.\n\nSecond paragraph."),
                                      AlertController::Style::ActionSheet);
    alert->setMessageAlignment(Qt::AlignLeft);
    alert->addAction({QStringLiteral("Dismiss"), AlertAction::Style::Cancel, [&] { ran << QStringLiteral("cancel"); }});
    presenter.screen.present(alert, true);
    QWidget* popup = alert->popup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    // Centred in the presenter's window without a source view.
    const QPoint centre = presenter.screen.view()->mapToGlobal(presenter.screen.view()->rect().center());
    EXPECT_LE((popup->geometry().center() - centre).manhattanLength(), 2);
    popup->close();
    EXPECT_EQ(ran, QStringList{QStringLiteral("cancel")});
    EXPECT_EQ(presenter.screen.presentedViewController(), nullptr);
}
