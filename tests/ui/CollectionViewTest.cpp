/*
 * Tests CollectionView with a CollectionViewFlowLayout, set up as a grid of square swatches.
 * Swatches acts as both data source and delegate: it gives 24 items, dequeues every cell under the
 * "ImageCell" identifier, sizes each square from the view's width and records the rows that are
 * selected. The fixture registers that identifier before any reloadData, so that dequeueing can
 * find it. Item frames are checked against the widths worked out below.
 */
#include "platform/ui/CollectionView.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// A swatch grid as the settings screens build it: n columns of side V / n - k.
class Swatches : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    int columns = 3;
    double margin = 26;
    QList<int> chosen;

    int numberOfItems(CollectionView&, int) override { return 24; }
    CollectionViewCell* cellForItem(CollectionView& view, const IndexPath& indexPath) override
    {
        return view.dequeueReusableCell(QStringLiteral("ImageCell"), indexPath);
    }
    std::optional<QSizeF> sizeForItem(CollectionView& view, const IndexPath&) override
    {
        // side = width / columns - margin: 375 / 3 - 26 gives 99, and 704 / 5 - 24 gives 116.8.
        const double side = view.width() / double(columns) - margin;
        return QSizeF(side, side);
    }
    void didSelectItem(CollectionView&, const IndexPath& indexPath) override { chosen.append(indexPath.row); }
};

std::unique_ptr<CollectionViewFlowLayout> settingsLayout()
{
    auto layout = std::make_unique<CollectionViewFlowLayout>();
    // Gaps of 18 between items and between lines; insets of 20 on the top, left and right, and 48
    // at the bottom.
    layout->minimumInteritemSpacing = 18;
    layout->minimumLineSpacing = 18;
    layout->sectionInset = QMarginsF(20, 20, 20, 48);
    return layout;
}

// The settings screens' grid: 24 swatches, 375 points wide.
class CollectionViewTest : public ::testing::Test {
protected:
    CollectionViewTest()
    {
        grid.registerClass<CollectionViewCell>(QStringLiteral("ImageCell"));
        grid.setDataSource(&swatches);
        grid.setDelegate(&swatches);
        grid.resize(375, 600);
    }
    Swatches swatches;
    // Declared after swatches, so swatches already exists when the fixture's constructor hands its
    // address to the grid.
    CollectionView grid{settingsLayout()};
};

} // namespace

TEST_F(CollectionViewTest, FlowLayoutFillsRowsWithTheDelegatesSize)
{
    grid.reloadData();

    // 375 wide, 3 columns: 99-point squares, a row of 373 points with insets and gaps, 8 rows.
    ASSERT_EQ(grid.numberOfItems(), 24);
    EXPECT_EQ(grid.frameForItem(0), QRectF(20, 20, 99, 99));
    // Three squares and two gaps end at 353; a fourth square would need 470, past 355 (375 minus
    // the 20 right inset), so each row holds three.
    EXPECT_EQ(grid.frameForItem(2).right(), 20 + 3 * 99 + 2 * 18.0);
    EXPECT_EQ(grid.frameForItem(3).topLeft(), QPointF(20, 20 + 99 + 18));
    EXPECT_EQ(grid.frameForItem(23).top(), 20 + 7 * (99 + 18.0));
    // The content ends at the last item's bottom plus the 48-point bottom inset.
    EXPECT_EQ(grid.contentHeight(), grid.frameForItem(23).bottom() + 48);

    // 704 wide, 5 columns of 116.8 points: five rows, the last with four swatches.
    swatches.columns = 5;
    swatches.margin = 24;
    grid.resize(704, 600);
    grid.reloadData();
    // At 704 points, five squares and four gaps come to 656 of the 664 available, so each row
    // holds five, and items 20 to 23 form the fifth row.
    EXPECT_NEAR(grid.frameForItem(0).width(), 116.8, 1e-9);
    EXPECT_EQ(grid.frameForItem(4).top(), 20.0);
    EXPECT_EQ(grid.frameForItem(5).left(), 20.0);
    EXPECT_EQ(grid.frameForItem(20).top(), grid.frameForItem(23).top());
    EXPECT_GT(grid.frameForItem(20).top(), grid.frameForItem(19).top());
}

TEST_F(CollectionViewTest, ClickChoosesTheItemUnderThePointer)
{
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.reloadData();
    // The grid is not scrolled, so item frames match viewport coordinates.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.frameForItem(4).center().toPoint());
    // (10, 10) falls in the 20-point inset, where there is no item, so nothing is selected.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(10, 10)); // the inset: nothing
    EXPECT_EQ(swatches.chosen, QList<int>{4});
}
