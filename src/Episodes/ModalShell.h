#pragma once
// The look that modal screens share: a flat navigation bar in the screen's background colour
// (no background image, no hairline) whose buttons are drawn in the label colour at half
// strength.
class ViewControllerBase;

// Styles the bar of the navigation controller holding the screen; nothing without one.
void styleModalNavigationBar(ViewControllerBase* screen);
