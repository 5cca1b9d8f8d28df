// The gestures screen: switches and the pull-down row as the shared state says, switches
// writing their flag and setting at once, and the pull-down sheet.
#include "Episodes/ScreenHost.h"
#include "Model/GlobalStruct.h"
#include "Settings/GesturesViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/SubtitleCell.h"
#include "platform/ui/ValueCell.h"

#include <gtest/gtest.h>

namespace {

// Each test starts from all three gesture flags on and the pull-down choice at 0, with the four
// stored keys removed, so a test can tell a setting that was written from one that never was by
// whether its key exists.
class GesturesViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"gesture1", "gesture2", "gesture3", "pullDownGesture"}) {
            UserDefaults::standard().remove(QLatin1StringView(name));
        }
        GlobalStruct::scratchTurntableEnabled = true;
        GlobalStruct::swipeUpEnabled = true;
        GlobalStruct::longPressEnabled = true;
        GlobalStruct::pullDownGesture = 0;
    }
    // Running the same reset afterwards keeps the shared GlobalStruct values and the stored keys
    // from carrying over into the next test.
    void TearDown() override { SetUp(); }

    // Waiting for four visible cells means the three switch rows and the pull-down row are laid
    // out before a test reads or clicks them; a failed wait is recorded, but the screen is still
    // returned.
    static GesturesViewController* open(ScreenHost& host)
    {
        auto* screen = new GesturesViewController;
        host.presentInNavigationController(screen);
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->tableView->visibleCells().size() == 4; }));
        return screen;
    }

    // Joins the pull-down row's title and detail as "title | detail", e.g. "Pull Down | Search";
    // an empty string means the cell at that row was missing or was not a ValueCell.
    static QString pullDownText(GesturesViewController* screen)
    {
        auto* cell = qobject_cast<ValueCell*>(screen->tableView->cellForRow({0, GesturesViewController::pullDownRow}));
        return cell ? cell->textLabel()->text() + QStringLiteral(" | ") + cell->detailTextLabel()->text() : QString();
    }

    // Clicks 30 points right and 12 down from the row's top-left corner, a point near the row's
    // leading edge, so the table's own row handling receives the click.
    static void clickRow(GesturesViewController* screen, int row)
    {
        const QRectF rect = screen->tableView->rectForRow({0, row});
        QTest::mouseClick(screen->tableView->viewport(), Qt::LeftButton, {}, rect.topLeft().toPoint() + QPoint(30, 12));
    }
};

} // namespace

TEST_F(GesturesViewControllerTest, RowsShowTheSharedSettings)
{
    // The flags hold the three switch states in row order: scratch turntable, swipe up, long
    // press.
    struct Case {
        const char* name;
        bool flags[3];
        int pullDown;
        QString pullDownText;
    };
    // The third case shows that a pull-down value of 7, like 1, shows Search; only 0 shows
    // Dismiss.
    const Case cases[] = {
        {"defaults", {true, true, true}, 0, QStringLiteral("Pull Down | Dismiss")},
        {"swipe up off, search", {true, false, true}, 1, QStringLiteral("Pull Down | Search")},
        {"a pull-down value other than 0 or 1", {false, true, false}, 7, QStringLiteral("Pull Down | Search")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalStruct::scratchTurntableEnabled = c.flags[0];
        GlobalStruct::swipeUpEnabled = c.flags[1];
        GlobalStruct::longPressEnabled = c.flags[2];
        GlobalStruct::pullDownGesture = c.pullDown;
        // A new host and screen for each case, so the rows are built from the values just set and
        // not from an earlier screen.
        ScreenHost host;
        GesturesViewController* screen = open(host);
        EXPECT_EQ(screen->title(), QStringLiteral("Gestures"));
        // Each switch must be the accessory of the row at the same index, so this order matches
        // the titles below.
        const Switch* toggles[] = {screen->toggle1, screen->toggle2, screen->toggle3};
        const char* titles[] = {"Scratch Turntable", "Swipe Up", "Long Press"};
        for (int row = 0; row < 3; ++row) {
            auto* cell = static_cast<SubtitleCell*>(screen->tableView->cellForRow({0, row}));
            EXPECT_EQ(cell->textLabel()->text(), QLatin1StringView(titles[row]));
            EXPECT_EQ(cell->detailTextLabel()->text(), screen->firstSectionSub.at(row));
            EXPECT_EQ(cell->accessoryView(), toggles[row]);
            EXPECT_EQ(toggles[row]->isOn(), c.flags[row]) << row;
        }
        EXPECT_EQ(pullDownText(screen), c.pullDownText);

        // A reload hands the rows out again; each switch moves with its row.
        screen->tableView->reloadData();
        // The same switch objects must come back as the accessories after the reload and stay
        // visible.
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(screen->tableView->cellForRow({0, row})->accessoryView(), toggles[row]) << row;
            EXPECT_TRUE(toggles[row]->isVisible()) << row;
        }
    }
}

TEST_F(GesturesViewControllerTest, SwitchesWriteTheirFlagAndSettingAtOnce)
{
    ScreenHost host;
    GesturesViewController* screen = open(host);
    // One click turns swipe up off and stores gesture2 at once; gesture1 stays absent, so a click
    // writes only its own switch's key.
    QTest::mouseClick(screen->toggle2, Qt::LeftButton, {}, screen->toggle2->rect().center());
    EXPECT_FALSE(GlobalStruct::swipeUpEnabled);
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("gesture2")), false);
    EXPECT_TRUE(GlobalStruct::scratchTurntableEnabled);
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("gesture1")));

    // Two clicks bring long press back on, and the key remains stored as true rather than being
    // removed.
    QTest::mouseClick(screen->toggle3, Qt::LeftButton, {}, screen->toggle3->rect().center());
    QTest::mouseClick(screen->toggle3, Qt::LeftButton, {}, screen->toggle3->rect().center());
    EXPECT_TRUE(GlobalStruct::longPressEnabled);
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("gesture3")), true);

    QTest::mouseClick(screen->toggle1, Qt::LeftButton, {}, screen->toggle1->rect().center());
    EXPECT_FALSE(GlobalStruct::scratchTurntableEnabled);
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("gesture1")), false);

    // Tapping a switch row elsewhere only deselects it.
    clickRow(screen, 0);
    // No selection remains and no sheet is presented, and the scratch flag keeps the value the
    // switch gave it.
    EXPECT_EQ(screen->tableView->indexPathForSelectedRow(), std::nullopt);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_FALSE(GlobalStruct::scratchTurntableEnabled);
}

TEST_F(GesturesViewControllerTest, PullDownSheetOffersDismissAndSearch)
{
    ScreenHost host;
    GesturesViewController* screen = open(host);
    // The pull-down row presents an action sheet with no title or message, anchored at that row's
    // cell.
    clickRow(screen, GesturesViewController::pullDownRow);
    auto* sheet = qobject_cast<AlertController*>(screen->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->alertTitle(), std::nullopt);
    EXPECT_EQ(sheet->message(), std::nullopt);
    EXPECT_EQ(sheet->sourceView(), screen->tableView->cellForRow({0, GesturesViewController::pullDownRow}));
    QStringList entries;
    for (const AlertAction& action : sheet->actions()) {
        // Each entry becomes "title|symbol|alignment|style"; the expected list shows the leading
        // space in the first " Dismiss" and a cancel entry with no symbol.
        entries.append(action.title + u'|' + action.image.symbolName() + u'|' +
                       (action.titleAlignment == Qt::AlignLeft ? QStringLiteral("left") : QStringLiteral("centre")) + u'|' +
                       (action.style == AlertAction::Style::Cancel ? QStringLiteral("cancel") : QStringLiteral("default")));
    }
    EXPECT_EQ(entries, QStringList({QStringLiteral(" Dismiss|arrow.down.to.line.alt|left|default"),
                                    QStringLiteral("Search|magnifyingglass|left|default"),
                                    QStringLiteral("Dismiss||centre|cancel")}));

    // Index 1 is Search, which sets 1 in both the shared state and the stored key and updates the
    // row's detail.
    sheet->select(1);
    EXPECT_EQ(GlobalStruct::pullDownGesture, 1);
    EXPECT_EQ(UserDefaults::standard().intValue(QStringLiteral("pullDownGesture")), 1);
    EXPECT_EQ(pullDownText(screen), QStringLiteral("Pull Down | Search"));

    // The cancel entry changes nothing.
    clickRow(screen, GesturesViewController::pullDownRow);
    sheet = qobject_cast<AlertController*>(screen->presentedViewController());
    ASSERT_TRUE(sheet);
    // Index 2 is the cancel entry, so the value stays 1.
    sheet->select(2);
    EXPECT_EQ(GlobalStruct::pullDownGesture, 1);
    EXPECT_EQ(pullDownText(screen), QStringLiteral("Pull Down | Search"));

    // Choosing "Dismiss" while it is already stored writes it again.
    GlobalStruct::pullDownGesture = 0;
    // The key is removed, so this selection starts from an unstored choice of 0.
    UserDefaults::standard().remove(QStringLiteral("pullDownGesture"));
    clickRow(screen, GesturesViewController::pullDownRow);
    sheet = qobject_cast<AlertController*>(screen->presentedViewController());
    ASSERT_TRUE(sheet);
    sheet->select(0);
    EXPECT_EQ(GlobalStruct::pullDownGesture, 0);
    EXPECT_EQ(UserDefaults::standard().intValue(QStringLiteral("pullDownGesture")), 0);
    EXPECT_EQ(pullDownText(screen), QStringLiteral("Pull Down | Dismiss"));
    // Choosing from the sheet leaves the gestures screen itself presented.
    EXPECT_TRUE(host.isPresenting());
}

TEST_F(GesturesViewControllerTest, EscapeAndTheCloseButtonCloseWithAnImpact)
{
    // Both ways of closing must end the presentation and record exactly one medium impact.
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "close button");
        ScreenHost host;
        Haptics::Recorder haptics;
        GesturesViewController* screen = open(host);
        if (escape) {
            // Escape is sent to the navigation controller's sheet window, the window that holds
            // the screen.
            QTest::keyClick(screen->navigationController()->sheetWindow(), Qt::Key_Escape);
        } else {
            screen->btn1->sendActions();
        }
        EXPECT_FALSE(host.isPresenting());
        EXPECT_EQ(haptics.events(), QStringList{QStringLiteral("impact:medium")});
    }
}
