// The pull-down chevron of the list panel.
#include "Player/ViewController.h"

void ViewController::chevronChange()
{
}

void ViewController::chevronChange2()
{
}

void ViewController::scrollViewDidScroll()
{
}

void ViewController::scrollViewDidEndDragging(bool)
{
}

void ViewController::didScroll(TableView&)
{
    scrollViewDidScroll();
}
