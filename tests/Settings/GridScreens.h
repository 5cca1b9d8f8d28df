#pragma once
// Helpers for the tint and icon grids: a grid screen shown on its own at a given width (no
// sheet, so the width is exactly the one asked for), and the grid's rows as laid out.
#include "Settings/GridSettingsViewController.h"

#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace GridScreens {

// Shows the screen's view at the size, under the given idiom and split-window answer.
struct Shown {
    Shown(GridSettingsViewController& screen, QSize size, UserInterfaceIdiom idiom, bool split)
    {
        ViewControllerBase::setIdiomOverride(idiom);
        ViewControllerBase::setSplitScreenOverride(split);
        screen.view()->resize(size);
        screen.view()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.view()));
    }
    ~Shown()
    {
        ViewControllerBase::setIdiomOverride(std::nullopt);
        ViewControllerBase::setSplitScreenOverride(std::nullopt);
    }
};

// The number of items in each row, top to bottom, and the side of the first item.
struct Rows {
    QList<int> counts;
    QSizeF firstSize;
};

inline Rows rows(const CollectionView& grid)
{
    std::map<double, int> byTop;
    for (int i = 0; i < grid.numberOfItems(); ++i) {
        ++byTop[grid.frameForItem(i).top()];
    }
    Rows result;
    for (const auto& [top, count] : byTop) {
        result.counts.append(count);
    }
    result.firstSize = grid.frameForItem(0).size();
    return result;
}

} // namespace GridScreens
