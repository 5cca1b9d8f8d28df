// The grids' column and size rule, as pure functions.
#include "Other/ColumnFlowLayout.h"

#include <gtest/gtest.h>

TEST(ColumnFlowLayoutTest, FiveColumnsOnlyOnATabletWindowAsWideAsItsScreen)
{
    // Only Pad with the flag false gives five columns. Pad with true, Phone and Mac all give
    // three.
    EXPECT_EQ(ColumnFlowLayout::columnCount(UserInterfaceIdiom::Pad, false), 5);
    EXPECT_EQ(ColumnFlowLayout::columnCount(UserInterfaceIdiom::Pad, true), 3);
    EXPECT_EQ(ColumnFlowLayout::columnCount(UserInterfaceIdiom::Phone, false), 3);
    EXPECT_EQ(ColumnFlowLayout::columnCount(UserInterfaceIdiom::Mac, false), 3);
}

TEST(ColumnFlowLayoutTest, ItemsFillARowOfTheViewWidthLessTheSpacingAndInsets)
{
    struct Case {
        double viewWidth;
        int columns;
        double side;
        double rowWidth; // n items, 18-point gaps, 20-point insets
    };
    const Case cases[] = {
        {375, 3, 99.0, 373.0},
        {704, 5, 116.8, 696.0},
        {1000, 3, 307.33333333333333, 998.0},
    };
    for (const Case& c : cases) {
        const double side = ColumnFlowLayout::itemSide(c.viewWidth, c.columns);
        EXPECT_NEAR(side, c.side, 1e-9) << c.viewWidth;
        // For a 375-point view and 3 columns the side is 99, and 3 * 99 + 2 * 18 + 40 = 373, the
        // row width the case expects.
        EXPECT_NEAR(c.columns * side + 18 * (c.columns - 1) + 40, c.rowWidth, 1e-9) << c.viewWidth;
    }
}

TEST(ColumnFlowLayoutTest, KeepsTheAskedColumnCountAndPreparesSixtyPointItems)
{
    ColumnFlowLayout layout(3);
    EXPECT_EQ(layout.cellsPerRow, 3);
    layout.prepareLayout();
    // After prepareLayout the item size is 60 by 60 points, while cellsPerRow keeps the count
    // given to the constructor.
    EXPECT_EQ(layout.itemSize, QSizeF(60, 60));
}
