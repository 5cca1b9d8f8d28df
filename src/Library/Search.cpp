// The search overlay.
#include "Player/ViewController.h"

#include "Other/SmallControls.h"

void ViewController::dismissOverlay()
{
    // The text and the results do not outlive the overlay.
    searchTextField->resignFirstResponder();
    searchTextField->setText(QString());
    podcasts.clear();
    if (tableViewSearch) {
        tableViewSearch->reloadData();
    }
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
