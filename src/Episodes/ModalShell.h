#pragma once
// The look that modal screens share: a flat navigation bar in the screen's background colour
// (no background image, no hairline) whose buttons are drawn in the label colour at half
// strength, the "xmark" close button at its left, and the inset-grouped list of settings-like
// screens.
#include <functional>

class Button;
class TableView;
class TableViewDataSource;
class TableViewDelegate;
class ViewControllerBase;

// Styles the bar of the navigation controller holding the screen; nothing without one.
void styleModalNavigationBar(ViewControllerBase* screen);

// The close button at the left of the screen's bar, named "Dismiss" for assistive technology.
Button* addDismissButton(ViewControllerBase* screen, std::function<void()> action);

// An inset-grouped list in the screen's view, clear, without a scroll indicator; its rows
// stand on their own background.
TableView* addInsetGroupedTable(ViewControllerBase* screen, TableViewDataSource* dataSource,
                                TableViewDelegate* delegate);

// The list spans the view's full height between the left and right safe-area insets.
void fitTableBetweenSafeAreaSides(ViewControllerBase* screen, TableView* table);
