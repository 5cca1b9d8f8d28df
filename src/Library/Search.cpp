// The search overlay.
#include "Player/ViewController.h"

void ViewController::dismissOverlay()
{
}

void ViewController::searchTap()
{
}

void ViewController::searchToggled()
{
}

void ViewController::textFieldDidChange()
{
}

void ViewController::textFieldDidBeginEditing()
{
}
