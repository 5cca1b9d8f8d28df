/*
 * Implements the layout's fixed item size and the grids' static column and item-size rule.
 */
#include "Other/ColumnFlowLayout.h"

ColumnFlowLayout::ColumnFlowLayout(int cellsPerRow)
    : cellsPerRow(cellsPerRow)
{
}

void ColumnFlowLayout::prepareLayout()
{
    itemSize = QSizeF(60, 60);
}

int ColumnFlowLayout::columnCount(UserInterfaceIdiom idiom, bool splitScreen)
{
    return idiom == UserInterfaceIdiom::Pad && !splitScreen ? 5 : 3;
}

double ColumnFlowLayout::itemSide(double viewWidth, int columns)
{
    // For example, a 390-point view with three columns gives 390 / 3 - 26 = 104.
    return viewWidth / columns - (columns == 5 ? 24.0 : 26.0);
}
