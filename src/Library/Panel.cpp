// Switching the list panel's sections, showing and hiding it.
#include "Player/ViewController.h"

void ViewController::segmentChanged(int)
{
}

void ViewController::reloadTablesLibrary()
{
}

void ViewController::popP()
{
}

void ViewController::libP()
{
}

void ViewController::topP()
{
}

void ViewController::segChanged()
{
}

void ViewController::updateLib()
{
}

void ViewController::flickedView(SwipeGestureRecognizer*)
{
}

void ViewController::showsTap0()
{
}

void ViewController::showsTap()
{
}
