// The voice shortcuts screen: its rows with and without stored phrases, the phrase dialog
// that stands in for the voice-shortcut editor, and the editor callbacks.
#include "Episodes/ScreenHost.h"
#include "Model/GlobalStruct.h"
#include "Settings/ShortcutsViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/SubtitleCell.h"
#include "platform/ui/TextField.h"
#include "support/Keyboard.h"

#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// The defaults key under which the screen keeps its list of phrases, one entry per row.
const QString key = QStringLiteral("siriPhrases");

class ShortcutsViewControllerTest : public ::testing::Test {
protected:
    // Clears both the stored setting and the in-memory list so each test starts with nothing
    // stored; the table-driven tests call it again for each case for the same reason.
    void SetUp() override
    {
        UserDefaults::standard().remove(key);
        GlobalStruct::siriPhrases.clear();
    }
    // Repeats SetUp so no phrase leaks into later tests.
    void TearDown() override { SetUp(); }

    // Returns the new screen so tests can reach its table and the dialogs it presents.
    static ShortcutsViewController* open(ScreenHost& host)
    {
        auto* screen = new ShortcutsViewController;
        host.presentInNavigationController(screen);
        return screen;
    }

    // Each row as "title | detail | button symbol", for the rows on screen.
    static QStringList rows(ShortcutsViewController* screen)
    {
        QStringList shown;
        for (const IndexPath& indexPath : screen->tableView->indexPathsForVisibleRows()) {
            const auto* cell = static_cast<SubtitleCell*>(screen->tableView->cellForRow(indexPath));
            const auto* button = qobject_cast<Button*>(cell->accessoryView());
            shown.append(cell->textLabel()->text() + QStringLiteral(" | ") +
                         (cell->detailTextLabel()->isHidden() ? QStringLiteral("-") : cell->detailTextLabel()->text()) +
                         QStringLiteral(" | ") + (button ? button->image().symbolName() : QStringLiteral("no button")));
        }
        return shown;
    }

    // Clicks the accessory button of the given row and returns the dialog it presented. It returns
    // null if no dialog appeared or its sheet never finished presenting. The tag check confirms
    // that the button carries its row index.
    static AddVoiceShortcutViewController* tapButton(ShortcutsViewController* screen, int row)
    {
        auto* button = qobject_cast<Button*>(screen->tableView->cellForRow({0, row})->accessoryView());
        EXPECT_EQ(button->tag(), row);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        auto* dialog = qobject_cast<AddVoiceShortcutViewController*>(screen->presentedViewController());
        return dialog && Pointer::waitUntilPresented(dialog->sheetWindow()) ? dialog : nullptr;
    }
};

} // namespace

TEST_F(ShortcutsViewControllerTest, RowsShowTheStoredPhrasesAndEveryRowGetsAnEntry)
{
    // Each case gives what is stored under the key (nothing, a value of the wrong type, or a
    // list), the rows expected on screen and the in-memory list expected after opening. A value of
    // the wrong type is treated like nothing stored.
    struct Case {
        const char* name;
        std::optional<UserDefaults::Value> stored;
        QStringList expectedRows;
        QStringList expectedPhrases;
    };
    const QStringList noPhrases = {
        QStringLiteral("View Popular Podcasts | - | plus"), QStringLiteral("View Library | - | plus"),
        QStringLiteral("View Topics | - | plus"),           QStringLiteral("Play Episode | - | plus"),
        QStringLiteral("Pause Episode | - | plus"),         QStringLiteral("Skip Forwards | - | plus"),
        QStringLiteral("Skip Backwards | - | plus")};
    // Seven is the row count; the in-memory list is padded with empty strings up to it.
    const QStringList sevenEmpty(7, QString());
    const QStringList three = {QStringLiteral("show me what's hot"), QStringLiteral("my shows"), QStringLiteral("genres")};
    // Nine entries: the three phrases, four blanks and two more, so the stored list is longer than
    // the seven rows. The case expects it kept whole, not cut to seven, and leaves expectedRows
    // empty so the row check is skipped.
    const QStringList nine = three + QStringList{QString(), QString(), QString(), QString(), QStringLiteral("eight"),
                                                 QStringLiteral("nine")};
    const Case cases[] = {
        {"nothing stored", std::nullopt, noPhrases, sevenEmpty},
        {"a text in place of a list", UserDefaults::Value(QStringLiteral("show me")), noPhrases, sevenEmpty},
        {"three phrases",
         UserDefaults::Value(three),
         {QStringLiteral("View Popular Podcasts | \"show me what's hot\" | ellipsis"),
          QStringLiteral("View Library | \"my shows\" | ellipsis"), QStringLiteral("View Topics | \"genres\" | ellipsis"),
          QStringLiteral("Play Episode | - | plus"), QStringLiteral("Pause Episode | - | plus"),
          QStringLiteral("Skip Forwards | - | plus"), QStringLiteral("Skip Backwards | - | plus")},
         three + QStringList{QString(), QString(), QString(), QString()}},
        {"more phrases than rows", UserDefaults::Value(nine), {}, nine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called by hand because all cases run inside one test.
        SetUp();
        if (c.stored) {
            UserDefaults::standard().set(key, *c.stored);
        }
        // Opening twice pads only up to the row count.
        for (int opening = 0; opening < 2; ++opening) {
            // Each opening gets its own host, but the in-memory list keeps what the first opening
            // produced, so the second opening starts from an already padded list.
            ScreenHost host;
            ShortcutsViewController* screen = open(host);
            EXPECT_EQ(screen->title(), QStringLiteral("Siri Shortcuts"));
            // Cells may not be laid out at once, so the test polls until all seven are visible.
            ASSERT_TRUE(QTest::qWaitFor([&] { return screen->tableView->visibleCells().size() == 7; }));
            if (!c.expectedRows.isEmpty()) {
                EXPECT_EQ(rows(screen), c.expectedRows);
            }
            EXPECT_EQ(GlobalStruct::siriPhrases, c.expectedPhrases);
        }
    }
}

TEST_F(ShortcutsViewControllerTest, PhraseDialogStoresThePhraseOfItsRow)
{
    ScreenHost host;
    ShortcutsViewController* screen = open(host);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->tableView->visibleCells().size() == 7; }));

    // Row 4 is Pause Episode; its dialog carries that row's activity type, and the screen records
    // 4 as the latest tapped row.
    AddVoiceShortcutViewController* dialog = tapButton(screen, 4);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->activityType(), QStringLiteral("com.velloraph.Vello.pauseP"));
    EXPECT_EQ(screen->latestTapped, 4);
    // Done stays disabled until the field holds text.
    EXPECT_FALSE(dialog->doneButton()->isEnabled());
    QTest::keyClicks(dialog->phraseField()->editor(), QStringLiteral("  hold it  "));
    EXPECT_TRUE(dialog->doneButton()->isEnabled());
    const QPointer<AddVoiceShortcutViewController> alive(dialog);
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton, {}, dialog->doneButton()->rect().center());

    // The typed phrase has two spaces on each side; the stored one has them trimmed and sits at
    // the index of the tapped row.
    EXPECT_EQ(GlobalStruct::siriPhrases.at(4), QStringLiteral("hold it"));
    // The setting is written as a full seven-entry list, blank everywhere but index 4.
    EXPECT_EQ(UserDefaults::standard().stringListValue(key),
              QStringList({QString(), QString(), QString(), QString(), QStringLiteral("hold it"), QString(), QString()}));
    EXPECT_EQ(rows(screen).at(4), QStringLiteral("Pause Episode | \"hold it\" | ellipsis"));
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_TRUE(host.isPresenting()); // only the dialog closed
    // The dialog's deletion is awaited by polling the QPointer until it turns null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alive; }));

    // A second answer from a dialog no longer on screen closes nothing.
    dialog = tapButton(screen, 0);
    ASSERT_TRUE(dialog);
    dialog->phraseField()->setText(QStringLiteral("charts"));
    dialog->done();
    // The repeated done on the dismissed dialog must leave the host presenting, and the phrase
    // from the first done stays stored at row 0.
    dialog->done();
    EXPECT_TRUE(host.isPresenting());
    EXPECT_EQ(GlobalStruct::siriPhrases.at(0), QStringLiteral("charts"));
}

TEST_F(ShortcutsViewControllerTest, APhraseTypedAsSoonAsTheDialogOpensArrivesWhole)
{
    ScreenHost host;
    ShortcutsViewController* screen = open(host);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->tableView->visibleCells().size() == 7; }));
    Pointer::DoubleClickInterval slack(4000); // the dialog holds back clicks for seconds
    auto* plus = qobject_cast<Button*>(screen->tableView->cellForRow({0, 1})->accessoryView());
    QTest::mouseClick(plus, Qt::LeftButton, {}, plus->rect().center());
    auto* dialog = qobject_cast<AddVoiceShortcutViewController*>(screen->presentedViewController());
    ASSERT_TRUE(dialog);
    // The short wait keeps the test inside the dialog's input-holding period, as the next
    // assertion confirms, with the sheet's window focused.
    QTest::qWait(50);
    ASSERT_TRUE(Presentation::isHoldingInput(dialog->sheetWindow()));
    ASSERT_EQ(QGuiApplication::focusWindow(), dialog->sheetWindow()->windowHandle());

    // All ten characters are typed while input is held. The test expects every one to reach the
    // field and Return to submit the phrase for row 1 and close the dialog.
    Keyboard::type(QStringLiteral("abcdefghij"));
    Keyboard::press(Qt::Key_Return);

    EXPECT_EQ(GlobalStruct::siriPhrases.at(1), QStringLiteral("abcdefghij"));
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

TEST_F(ShortcutsViewControllerTest, CancellingTheDialogStoresNothing)
{
    struct Case {
        const char* name;
        std::function<void(AddVoiceShortcutViewController*)> cancel;
    };
    // Three ways of leaving the dialog without a phrase; each must close only the dialog and store
    // nothing.
    const Case cases[] = {
        {"Escape", [](AddVoiceShortcutViewController* dialog) { QTest::keyClick(dialog->sheetWindow(), Qt::Key_Escape); }},
        {"Cancel", [](AddVoiceShortcutViewController* dialog) { dialog->cancel(); }},
        {"Done with a blank phrase", [](AddVoiceShortcutViewController* dialog) {
             // A phrase of spaces alone gives done nothing to store, so the following cancel is
             // what closes the dialog.
             dialog->phraseField()->setText(QStringLiteral("   "));
             dialog->done();
             dialog->cancel();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ScreenHost host;
        ShortcutsViewController* screen = open(host);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->tableView->visibleCells().size() == 7; }));
        AddVoiceShortcutViewController* dialog = tapButton(screen, 2);
        ASSERT_TRUE(dialog);
        c.cancel(dialog);
        EXPECT_EQ(screen->presentedViewController(), nullptr);
        EXPECT_TRUE(host.isPresenting());
        // Opening pads the in-memory list to seven blanks, yet the key stays absent, so neither
        // opening nor cancelling writes the setting.
        EXPECT_EQ(GlobalStruct::siriPhrases, QStringList(7, QString()));
        EXPECT_FALSE(UserDefaults::standard().contains(key));
    }
}

TEST_F(ShortcutsViewControllerTest, EditorCallbacksStoreEvenForARowOffScreen)
{
    ScreenHost host;
    host.root.view()->resize(360, 360); // a sheet too short for all seven rows
    ShortcutsViewController* screen = open(host);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->tableView->visibleCells().isEmpty(); }));
    // Row 6 has no cell, so the callbacks below cannot depend on one.
    ASSERT_EQ(screen->tableView->cellForRow({0, 6}), nullptr);

    // With no cell for row 6, the test builds the editor itself with that row's activity type and
    // title, and sets latestTapped as a tap would.
    auto* editor = new AddVoiceShortcutViewController(ShortcutsViewController::activityType(6), QStringLiteral("Skip Backwards"));
    editor->delegate = screen;
    screen->latestTapped = 6;
    screen->present(editor, true);
    // The phrase of the finished shortcut is stored at latestTapped, both in memory and in the
    // setting, and the editor is dismissed.
    screen->addVoiceShortcutDidFinish(editor, VoiceShortcut{QStringLiteral("back up"), editor->activityType()});
    EXPECT_EQ(GlobalStruct::siriPhrases.at(6), QStringLiteral("back up"));
    // value_or turns a missing key into an empty list, whose value(6) is an empty string, so a
    // write that never happened fails the comparison.
    EXPECT_EQ(UserDefaults::standard().stringListValue(key).value_or(QStringList()).value(6), QStringLiteral("back up"));
    EXPECT_EQ(screen->presentedViewController(), nullptr);

    // An editor that ends without a shortcut leaves the row without a phrase.
    editor = new AddVoiceShortcutViewController(ShortcutsViewController::activityType(6), QStringLiteral("Skip Backwards"));
    screen->present(editor, true);
    // This editor has no delegate set; calling the screen's callback directly still clears the row
    // and dismisses the editor, while the host keeps presenting the screen.
    screen->addVoiceShortcutDidFinish(editor, std::nullopt);
    EXPECT_EQ(GlobalStruct::siriPhrases.at(6), QString());
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_TRUE(host.isPresenting());
}

TEST_F(ShortcutsViewControllerTest, RowsOnlyDeselectAndEscapeClosesTheScreen)
{
    ScreenHost host;
    Haptics::Recorder haptics;
    ShortcutsViewController* screen = open(host);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->tableView->visibleCells().size() == 7; }));
    const QRectF row = screen->tableView->rectForRow({0, 1});
    // The click lands 40 by 10 pixels in from the top-left corner of row 1.
    QTest::mouseClick(screen->tableView->viewport(), Qt::LeftButton, {}, row.topLeft().toPoint() + QPoint(40, 10));
    // Tapping a row leaves no selection and presents no dialog.
    EXPECT_EQ(screen->tableView->indexPathForSelectedRow(), std::nullopt);
    EXPECT_EQ(screen->presentedViewController(), nullptr);

    QTest::keyClick(screen->navigationController()->sheetWindow(), Qt::Key_Escape);
    EXPECT_FALSE(host.isPresenting());
    // One medium impact is recorded across both the row click and the Escape.
    EXPECT_EQ(haptics.events(), QStringList{QStringLiteral("impact:medium")});
}
