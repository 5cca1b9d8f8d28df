// The tint screen: its grid at phone and tablet widths, choosing a swatch (the tint, its
// setting, "updateTint", the window's tint, closing) and closing without a choice.
#include "Episodes/ScreenHost.h"
#include "Model/GlobalStruct.h"
#include "Other/GlobalExtensions.h"
#include "Settings/GridScreens.h"
#include "Settings/TintViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Haptics.h"

#include <QPointer>
#include <gtest/gtest.h>

namespace {

class TintViewControllerTest : public ::testing::Test {
protected:
    // The tests read both the global tint and the stored key, so clearing the key and resetting
    // the global to system indigo gives each test the same starting point.
    void SetUp() override
    {
        UserDefaults::standard().remove(QStringLiteral("baseTint"));
        GlobalStruct::baseTint = Color::systemIndigo();
    }
    void TearDown() override { SetUp(); }

    static TintViewController* open(ScreenHost& host)
    {
        auto* screen = new TintViewController;
        host.presentInNavigationController(screen);
        return screen;
    }

    // Clicks the centre of an item's frame on the collection view's viewport.
    static void clickItem(TintViewController* screen, int item)
    {
        const QRectF frame = screen->collectionView->frameForItem(item);
        QTest::mouseClick(screen->collectionView->viewport(), Qt::LeftButton, {}, frame.center().toPoint());
    }
};

} // namespace

TEST_F(TintViewControllerTest, GridFollowsTheColumnRuleAtPhoneAndTabletWidths)
{
    // Each case gives a window size, an interface idiom and whether the window is split, along
    // with the expected items per row and the side of the first swatch.
    struct Case {
        const char* name;
        QSize size;
        UserInterfaceIdiom idiom;
        bool split;
        QList<int> rows;
        double side;
    };
    // The sides match width / columns minus a gap: phone 375 / 3 − 26 = 99; tablet 704 / 5 − 24 =
    // 116.8; split 704 / 3 − 26 ≈ 208.67. Both row lists add up to 24 swatches.
    const Case cases[] = {
        {"phone, 375 wide", {375, 800}, UserInterfaceIdiom::Phone, false, {3, 3, 3, 3, 3, 3, 3, 3}, 99.0},
        {"tablet sheet 704 wide in a full window", {704, 900}, UserInterfaceIdiom::Pad, false, {5, 5, 5, 5, 4}, 116.8},
        {"tablet, split window", {704, 900}, UserInterfaceIdiom::Pad, true, {3, 3, 3, 3, 3, 3, 3, 3}, 208.66666666666666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TintViewController screen;
        GridScreens::Shown shown(screen, c.size, c.idiom, c.split);
        EXPECT_EQ(screen.collectionView->frame(), QRectF(QPointF(), QSizeF(c.size)));
        const GridScreens::Rows rows = GridScreens::rows(*screen.collectionView);
        EXPECT_EQ(rows.counts, c.rows);
        EXPECT_NEAR(rows.firstSize.width(), c.side, 1e-9);
        EXPECT_NEAR(rows.firstSize.height(), c.side, 1e-9);
        // The first swatch sits 20 in from the top and the left in every layout.
        EXPECT_EQ(screen.collectionView->frameForItem(0).topLeft(), QPointF(20, 20));

        // Each swatch is a rounded square of its palette colour, its image view covering it.
        for (int item : {0, 23}) {
            auto* cell = static_cast<ImageCell*>(screen.collectionView->cellForItem(item));
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->backgroundColor(), GlobalStruct::tintPalette.at(item));
            EXPECT_EQ(cell->cornerRadius(), 24.0);
            EXPECT_EQ(cell->image->frame(), QRectF(0, 0, c.side, c.side));
            // The swatch shows its colour through the cell background; its image view holds no
            // image.
            EXPECT_TRUE(cell->image->image().isNull());
        }
    }
}

TEST_F(TintViewControllerTest, ResizingTheViewRefitsTheGridAndItsSwatches)
{
    TintViewController screen;
    GridScreens::Shown shown(screen, {704, 900}, UserInterfaceIdiom::Pad, false);
    // Resizing to phone width keeps the pad idiom with no split, so the grid keeps five columns
    // and only the side shrinks.
    screen.view()->resize(375, 800);
    // The collection view may not follow the resize at once, so the test polls its frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.collectionView->frame() == QRectF(0, 0, 375, 800); }));
    const GridScreens::Rows rows = GridScreens::rows(*screen.collectionView);
    EXPECT_EQ(rows.counts, (QList<int>{5, 5, 5, 5, 4}));
    EXPECT_NEAR(rows.firstSize.width(), 51.0, 1e-9); // 375 / 5 - 24
    auto* cell = static_cast<ImageCell*>(screen.collectionView->cellForItem(0));
    ASSERT_TRUE(cell);
    // The swatch's image view is refitted to the new 51 by 51 side as well.
    EXPECT_EQ(cell->image->frame(), QRectF(0, 0, 51, 51));
}

TEST_F(TintViewControllerTest, ChoosingASwatchStoresItPostsUpdateTintAndCloses)
{
    struct Case {
        const char* name;
        int item;
        Color before;
    };
    // Item 0 is system indigo, as the last check of this test confirms, chosen while the tint is
    // palette 5. Item 7 is already the tint, and choosing it must still store, post and close.
    const Case cases[] = {
        {"the first swatch stores the system indigo", 0, GlobalStruct::tintPalette.at(5)},
        {"a later swatch", 13, Color::systemIndigo()},
        {"the swatch that is already the tint", 7, GlobalStruct::tintPalette.at(7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalStruct::baseTint = c.before;
        // The window's default tint is set to an odd colour so the later check can see it reset to
        // the label colour.
        View::setDefaultTintColor(Color::rgb255(1, 2, 3));
        ScreenHost host;
        Haptics::Recorder haptics;
        QList<QObject*> senders;
        std::optional<Color> tintWhenPosted;
        QObject observer;
        NotificationCenter::defaultCenter().addObserver(QStringLiteral("updateTint"), &observer, [&](const Notification& n) {
            senders.append(n.object);
            // Reading the setting inside the observer captures its value at the moment of the
            // post.
            tintWhenPosted = colorForKey(UserDefaults::standard(), QStringLiteral("baseTint"));
        });
        TintViewController* screen = open(host);
        const QPointer<TintViewController> alive(screen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->collectionView->isVisible(); }));

        clickItem(screen, c.item);

        const Color chosen = GlobalStruct::tintPalette.at(c.item);
        EXPECT_EQ(GlobalStruct::baseTint, chosen);
        EXPECT_EQ(colorForKey(UserDefaults::standard(), QStringLiteral("baseTint")), chosen);
        EXPECT_EQ(tintWhenPosted, chosen); // the setting is written before the post
        // The post happens exactly once, with the screen as its sender.
        EXPECT_EQ(senders, QList<QObject*>{screen});
        EXPECT_EQ(View().tintColor(), Colors::label()); // the window keeps the label colour
        EXPECT_EQ(haptics.events(), QStringList{QStringLiteral("impact:medium")});
        EXPECT_FALSE(host.isPresenting());
        // The screen's deletion is awaited by polling the QPointer until it turns null.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !alive; }));
    }
    EXPECT_EQ(GlobalStruct::tintPalette.at(0), Color::systemIndigo());
}

TEST_F(TintViewControllerTest, EscapeAndTheCloseButtonCloseWithoutAChoice)
{
    struct Case {
        const char* name;
        std::function<void(NavigationController*, TintViewController*)> close;
    };
    const Case cases[] = {
        {"Escape", [](NavigationController* navigation, TintViewController*) {
             QTest::keyClick(navigation->sheetWindow(), Qt::Key_Escape);
         }},
        {"close button", [](NavigationController*, TintViewController* screen) { screen->btn1->sendActions(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tint is set to palette 3 but never stored, so the checks below show that closing
        // changes neither the global nor the setting and posts nothing.
        GlobalStruct::baseTint = GlobalStruct::tintPalette.at(3);
        ScreenHost host;
        Haptics::Recorder haptics;
        int posts = 0;
        QObject observer;
        NotificationCenter::defaultCenter().addObserver(QStringLiteral("updateTint"), &observer,
                                                        [&](const Notification&) { ++posts; });
        auto* screen = new TintViewController;
        NavigationController* navigation = host.presentInNavigationController(screen);
        EXPECT_EQ(screen->title(), QStringLiteral("App Tint"));
        EXPECT_EQ(navigation->navigationBar()->titleLabel()->text(), QStringLiteral("App Tint"));
        // btn1 is the left bar item; the close-button case fires its action through sendActions,
        // as a tap would.
        EXPECT_EQ(screen->navigationItem()->leftBarButtonItem(), screen->btn1);

        c.close(navigation, screen);
        EXPECT_FALSE(host.isPresenting());
        // Closing without a choice still gives one medium impact.
        EXPECT_EQ(haptics.events(), QStringList{QStringLiteral("impact:medium")});
        EXPECT_EQ(GlobalStruct::baseTint, GlobalStruct::tintPalette.at(3));
        EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("baseTint")));
        EXPECT_EQ(posts, 0);
    }
}
