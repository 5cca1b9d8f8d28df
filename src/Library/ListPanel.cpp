// The list panel's sections, rows and headers.
#include "Player/ViewController.h"

View* ViewController::viewForHeader(TableView&, int)
{
    return nullptr;
}

double ViewController::heightForHeader(TableView&, int)
{
    return 0;
}

int ViewController::numberOfSections(TableView&)
{
    return 1;
}

int ViewController::numberOfRows(TableView&, int)
{
    return 0;
}

TableViewCell* ViewController::cellForRow(TableView&, const IndexPath&)
{
    return nullptr;
}
