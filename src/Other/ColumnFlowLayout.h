#pragma once
// The flow layout of the tint and icon grids, with the grids' column and size rule: five
// columns on a tablet whose window is as wide as its screen, three otherwise, and square
// items that fill a row of the view's width with the grids' spacing and insets.
#include "platform/ui/CollectionView.h"
#include "platform/ui/ViewControllerBase.h"

class ColumnFlowLayout : public CollectionViewFlowLayout {
public:
    explicit ColumnFlowLayout(int cellsPerRow);

    // The column count its creator asked for. The grids size their items by the rule below
    // instead, so the layout never reads it.
    const int cellsPerRow;

    // Items the delegate gives no size are 60 points square.
    void prepareLayout() override;

    static int columnCount(UserInterfaceIdiom idiom, bool splitScreen);
    // The side of a square item: the view's width shared by the columns, less a margin that
    // leaves room for the spacing and insets (26 points for three columns, 24 for five).
    static double itemSide(double viewWidth, int columns);
};
