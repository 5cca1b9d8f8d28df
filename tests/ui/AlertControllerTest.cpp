/*
 * Tests AlertController action sheets, both as a bare model and as a popup shown through
 * ViewControllerBase::present. Presenter gives each test a shown window with a 90-point Button as
 * the anchor. speedSheet builds the common sheet of three symbol entries and "Dismiss".
 * globalFrame returns a widget's rectangle in screen coordinates, to compare with popup geometry.
 * In a popup, each entry is a Button named "alertEntry" plus its action index. Clicks count only
 * after Pointer::waitUntilPresented reports that the presentation has finished. Choosing an entry,
 * or closing the popup, runs the chosen or cancel action and clears the presented controller.
 */
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Presentation.h"
#include "support/Pointer.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// The constructor shows the window and waits until it is exposed, so that a popup has a real
// window to be placed against.
struct Presenter {
    explicit Presenter(QSize window = {900, 700})
    {
        screen.view()->resize(window);
        // The anchor is parented to the view, so Presenter only keeps a raw pointer to it.
        anchor = new Button(screen.view());
        // At (400, 300), the anchor sits inside the default 900x700 window with room on every
        // side; smaller windows change which side is roomier.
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
    // With neither a title nor a message, the first entry starts at the very top of the card.
    auto* sheet = new AlertController(std::nullopt, std::nullopt, AlertController::Style::ActionSheet);
    for (const char* title : {"0.5x", "1x", "2x"}) {
        const QString text = QString::fromLatin1(title);
        // The two leading spaces are part of the entry's title, so indexOf and findChild lookups
        // must include them; the action records the text without them.
        sheet->addAction({QStringLiteral("  ") + text, AlertAction::Style::Default, [ran, text] { ran->append(text); },
                          Image::systemSymbol(QStringLiteral("checkmark")), Qt::AlignLeft});
    }
    // The cancel entry is added last, so it takes the last index: 3 here.
    sheet->addAction({QStringLiteral("Dismiss"), AlertAction::Style::Cancel, [ran] { ran->append(QStringLiteral("cancel")); }});
    return sheet;
}

QRect globalFrame(const QWidget* widget)
{
    // Maps the widget's origin to the screen and keeps its size, giving the same coordinate space
    // as a top-level popup's geometry().
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

} // namespace

TEST(AlertControllerTest, ModelIsReadAndChosenWithoutOpening)
{
    QStringList ran;
    // This sheet is never presented, so the unique_ptr is what deletes it.
    std::unique_ptr<AlertController> sheet(speedSheet(&ran));
    ASSERT_EQ(sheet->actions().size(), 4);
    EXPECT_FALSE(sheet->alertTitle().has_value());
    // Index 1 is "  1x": it keeps the checkmark symbol and the left alignment given in speedSheet.
    EXPECT_EQ(sheet->actions()[1].image.symbolName(), QStringLiteral("checkmark"));
    EXPECT_EQ(sheet->actions()[1].titleAlignment, Qt::AlignLeft);
    EXPECT_EQ(sheet->actions().last().style, AlertAction::Style::Cancel);
    EXPECT_EQ(sheet->indexOf(QStringLiteral("  2x")), 2);
    // select() runs the entry's action straight away, with no popup involved.
    sheet->select(sheet->indexOf(QStringLiteral("  2x")));
    EXPECT_EQ(ran, QStringList{QStringLiteral("2x")});
    // No popup exists until the sheet is presented.
    EXPECT_EQ(sheet->popup(), nullptr);
}

TEST(AlertControllerTest, PopupHangsFromTheSourceViewAndAClickChoosesAnEntry)
{
    Presenter presenter;
    QStringList ran;
    AlertController* sheet = speedSheet(&ran);
    // The source rectangle is the anchor's whole bounds, so the popup hangs from the full 90x90
    // button.
    sheet->setSourceView(presenter.anchor, presenter.anchor->bounds());
    presenter.screen.present(sheet, true);
    ASSERT_EQ(presenter.screen.presentedViewController(), sheet);
    QWidget* popup = sheet->popup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    const QRect anchor(presenter.anchor->mapToGlobal(QPoint(0, 0)), QSize(90, 90));
    // Centred under the anchor within 2 pixels, with its top below the anchor's bottom edge.
    EXPECT_NEAR(popup->geometry().center().x(), anchor.center().x(), 2);
    EXPECT_GT(popup->geometry().top(), anchor.bottom());

    auto* entry = popup->findChild<Button*>(QStringLiteral("alertEntry1"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->title(), QStringLiteral("  1x"));
    // Without this wait the click would be dropped while the presentation still holds input, as
    // the next test shows.
    ASSERT_TRUE(Pointer::waitUntilPresented(popup));
    QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(ran, QStringList{QStringLiteral("1x")});
    EXPECT_EQ(presenter.screen.presentedViewController(), nullptr);
}

TEST(AlertControllerTest, TakesNoClickUntilItsPresentationHasFinished)
{
    Pointer::DoubleClickInterval slack(3000);
    Presenter presenter;
    QStringList ran;
    AlertController* sheet = speedSheet(&ran);
    sheet->setSourceView(presenter.anchor, presenter.anchor->bounds());
    presenter.screen.present(sheet, true);
    QWidget* popup = sheet->popup();
    auto* entry = popup->findChild<Button*>(QStringLiteral("alertEntry1"));
    // Straight after present(), with no event loop run yet, the popup is still holding input.
    ASSERT_TRUE(Presentation::isHoldingInput(popup));
    // A click made during the hold runs nothing, and the sheet stays presented.
    QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(ran, QStringList());
    EXPECT_EQ(presenter.screen.presentedViewController(), sheet);

    // Pressed while it was held back, released after: that is no choice either.
    QTest::mousePress(entry, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(Pointer::waitUntilPresented(popup));
    // The release comes after the hold has ended, but its press was swallowed, so no entry is
    // chosen.
    QTest::mouseRelease(entry, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(ran, QStringList());
    // Once both the press and the release come after the hold, the click chooses "1x".
    QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(ran, QStringList{QStringLiteral("1x")});
}

TEST(AlertControllerTest, ASheetIsAsWideAsItsLongestEntryWithinTheWindowAndItsFontShrinksPastThat)
{
    // Each case gives the longest entry's title, the expected popup width, and the pixel size of
    // that entry's title font.
    struct Case {
        QString longest;
        int width;
        int fontSize;
    };
    // " More by " plus three copies of a 29-character phrase comes to 96 characters, too wide for
    // a 700-point window at full size.
    const QString artist = QStringLiteral(" More by ") + QString(QStringLiteral("The Longest Named Collective ")).repeated(3);
    // The two shortest titles give widths of 300 and 301, a longer one widens the sheet to 322,
    // and the artist title reaches 684 in the 700-point window, where its font drops from 17 to
    // 12.
    for (const Case& c : {Case{QStringLiteral("  2x"), 300, 17}, Case{QStringLiteral("  Disable Automatic Downloads"), 322, 17},
                          Case{QStringLiteral("  Remove from Subscriptions"), 301, 17}, Case{artist, 684, 12}}) {
        // A fresh 700x500 window for each case, so that one case's sheet cannot affect the next.
        Presenter presenter({700, 500});
        auto* sheet = new AlertController(std::nullopt, QStringLiteral("A message that wraps."), AlertController::Style::ActionSheet);
        sheet->addAction({QStringLiteral("  1x"), AlertAction::Style::Default, [] {}, Image::systemSymbol(QStringLiteral("checkmark")), Qt::AlignLeft});
        sheet->addAction({c.longest, AlertAction::Style::Default, [] {}, Image::systemSymbol(QStringLiteral("xmark")), Qt::AlignLeft});
        sheet->addAction({QStringLiteral("Dismiss"), AlertAction::Style::Cancel, [] {}});
        sheet->setSourceView(presenter.anchor, presenter.anchor->bounds());
        presenter.screen.present(sheet, true);
        QWidget* popup = sheet->popup();
        EXPECT_EQ(popup->width(), c.width) << c.longest.toStdString();
        EXPECT_TRUE(globalFrame(presenter.screen.view()).contains(popup->geometry())) << c.longest.toStdString();
        // alertEntry1 is the entry that holds c.longest.
        auto* entry = popup->findChild<Button*>(QStringLiteral("alertEntry1"));
        EXPECT_EQ(entry->titleFont().pixelSize(), c.fontSize) << c.longest.toStdString();
        // A size hint no wider than the entry shows that, after shrinking, the title is drawn in
        // full rather than clipped.
        EXPECT_LE(entry->sizeHint().width(), entry->width()) << c.longest.toStdString() << ": the whole title is drawn";
    }
}

TEST(AlertControllerTest, ASheetTallerThanItsWindowTakesTheRoomierSideAndScrollsAboveItsCancelEntry)
{
    // In a 400-point-tall window, the anchor at y 300 with height 90 leaves 300 points above it
    // and 10 below, so the sheet must open upward.
    Presenter presenter({600, 400});
    QStringList ran;
    auto* sheet = new AlertController(std::nullopt, std::nullopt, AlertController::Style::ActionSheet);
    // Thirty entries plus Dismiss make the sheet far taller than the window.
    for (int i = 0; i < 30; ++i) {
        sheet->addAction({QString::number(i), AlertAction::Style::Default, [] {}});
    }
    sheet->addAction({QStringLiteral("Dismiss"), AlertAction::Style::Cancel, [&ran] { ran.append(QStringLiteral("cancel")); }});
    sheet->setSourceView(presenter.anchor, presenter.anchor->bounds());
    presenter.screen.present(sheet, true);
    QWidget* popup = sheet->popup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    const QRect window = globalFrame(presenter.screen.view());
    const QRect anchor = globalFrame(presenter.anchor);
    EXPECT_TRUE(window.contains(popup->geometry()));
    EXPECT_TRUE(popup->geometry().bottom() < anchor.top()) << "more room above the anchor than below";

    // Index 30 is the cancel entry, added after the 30 numbered ones.
    auto* dismiss = popup->findChild<Button*>(QStringLiteral("alertEntry30"));
    ASSERT_NE(dismiss, nullptr);
    // The cancel entry sits outside the scrolling part, in full view before any scrolling.
    EXPECT_TRUE(popup->rect().contains(QRect(dismiss->mapTo(popup, QPoint(0, 0)), dismiss->size())))
        << "the cancel entry is in sight before any scrolling";
    auto* scroller = popup->findChild<QScrollArea*>();
    ASSERT_NE(scroller, nullptr);
    // Each event carries ten notches (-1200), and a negative y delta scrolls down; ten such events
    // are enough to reach the end.
    for (int turn = 0; turn < 10; ++turn) { // a turn scrolls a page at most
        QWheelEvent wheel(QPointF(50, 50), popup->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120 * 10),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers the wheel event to the viewport synchronously, so the scroll value
        // can be checked right after the loop.
        QApplication::sendEvent(scroller->viewport(), &wheel);
    }
    EXPECT_EQ(scroller->verticalScrollBar()->value(), scroller->verticalScrollBar()->maximum());
    auto* last = popup->findChild<Button*>(QStringLiteral("alertEntry29"));
    // At the maximum scroll position, entry 29, the last numbered one, lies wholly inside the
    // viewport.
    EXPECT_TRUE(scroller->viewport()->rect().contains(QRect(last->mapTo(scroller->viewport(), QPoint(0, 0)), last->size())));
    ASSERT_TRUE(Pointer::waitUntilPresented(popup));
    QTest::mouseClick(dismiss, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(ran, QStringList{QStringLiteral("cancel")});
}

TEST(AlertControllerTest, TheHoverFollowsThePointerWhenTheWheelScrollsTheEntries)
{
    // No source view is set here, so the sheet is placed in the window without an anchor.
    Presenter presenter({600, 400});
    auto* sheet = new AlertController(std::nullopt, std::nullopt, AlertController::Style::ActionSheet);
    for (int i = 0; i < 30; ++i) {
        sheet->addAction({QString::number(i), AlertAction::Style::Default, [] {}});
    }
    sheet->addAction({QStringLiteral("Dismiss"), AlertAction::Style::Cancel, [] {}});
    presenter.screen.present(sheet, true);
    QWidget* popup = sheet->popup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    ASSERT_TRUE(Pointer::waitUntilPresented(popup));
    auto* scroller = popup->findChild<QScrollArea*>();
    const QPoint point(150, 125); // on entry 2
    const QPoint global = scroller->viewport()->mapToGlobal(point);
    // Moving the real cursor as well as sending a synthetic move makes the hover state follow the
    // pointer whichever source the entries read.
    QCursor::setPos(global);
    QTest::mouseMove(popup->windowHandle(), popup->windowHandle()->mapFromGlobal(global));
    auto* before = popup->findChild<Button*>(QStringLiteral("alertEntry2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return before->isHovered(); }, 2000));

    // One notch scrolls three steps of 20: the pointer is over entry 3 now.
    QWheelEvent wheel(QPointF(point), QPointF(global), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroller->viewport(), &wheel);
    // One notch (-120) is three steps of 20 points, which gives 60.
    ASSERT_EQ(scroller->verticalScrollBar()->value(), 60);
    auto* after = popup->findChild<Button*>(QStringLiteral("alertEntry3"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return after->isHovered(); }, 2000));
    // Hover moves with the content: the entry that scrolled away from the pointer loses it.
    EXPECT_FALSE(before->isHovered());
}

TEST(AlertControllerTest, LinesPartTheEntriesFromWhatIsAboveThemButNoneRunsAlongTheTopEdge)
{
    // Each case gives a name for the trace, an optional title, and the expected y, in popup
    // coordinates, of the container that holds the first entry.
    struct Case {
        const char* sheet;
        std::optional<QString> title;
        int topOfFirstEntry;
    };
    // Colours are compared as the "#rrggbb" strings that QColor::name() returns.
    const std::string card = "#ffffff";
    const std::string line = "#c6c6c8";
    const auto pixel = [](const QImage& image, int x, int y) { return image.pixelColor(x, y).name().toStdString(); };
    // Without a title the entries start at y 0; with "Speed" as the title they start at y 40.
    for (const Case& c : {Case{"without a title", std::nullopt, 0}, Case{"with a title", QStringLiteral("Speed"), 40}}) {
        SCOPED_TRACE(c.sheet);
        Presenter presenter;
        auto* sheet = new AlertController(c.title, std::nullopt, AlertController::Style::ActionSheet);
        sheet->addAction({QStringLiteral("1x"), AlertAction::Style::Default, [] {}});
        sheet->addAction({QStringLiteral("2x"), AlertAction::Style::Default, [] {}});
        sheet->addAction({QStringLiteral("Dismiss"), AlertAction::Style::Cancel, [] {}});
        presenter.screen.present(sheet, true);
        QWidget* popup = sheet->popup();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
        const QImage shown = popup->grab().toImage();
        const int middle = shown.width() / 2;
        auto* first = popup->findChild<Button*>(QStringLiteral("alertEntry0"));
        // The entry's parent widget is the container of entries, and its offset from the popup's
        // top is the y measured here.
        ASSERT_EQ(first->parentWidget()->mapTo(popup, QPoint(0, 0)).y(), c.topOfFirstEntry);

        // The top row is card colour in both cases, so no line runs along the top edge.
        EXPECT_EQ(pixel(shown, middle, 0), card) << "the card's top edge";
        // A line at the entries' top appears only when a title sits above it.
        EXPECT_EQ(pixel(shown, middle, c.topOfFirstEntry), c.title ? line : card) << "above the first entry";
        // 50 points below the first entry's top is where entry 0 ends and entry 1 begins, so a
        // line is expected there.
        EXPECT_EQ(pixel(shown, middle, c.topOfFirstEntry + 50), line) << "between the first two entries";
    }
}

TEST(AlertControllerTest, ClosingFromOutsideRunsTheCancelEntry)
{
    Presenter presenter;
    QStringList ran;
    // A titled alert with a two-paragraph message, whose only action is the cancel one.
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
    // With no source view, the sheet's centre must lie within a Manhattan distance of 2 pixels of
    // the window's centre.
    EXPECT_LE((popup->geometry().center() - centre).manhattanLength(), 2);
    // Closing the popup directly, rather than through an entry, still runs the cancel action and
    // ends the presentation.
    popup->close();
    EXPECT_EQ(ran, QStringList{QStringLiteral("cancel")});
    EXPECT_EQ(presenter.screen.presentedViewController(), nullptr);
}
