// The main screen's "more" menus.
#include "Player/ViewController.h"

void ViewController::moreTap()
{
}

void ViewController::themeSetting()
{
}

void ViewController::importExportSettings()
{
}

void ViewController::showExtrasMenu()
{
}

void ViewController::showShareMenu()
{
}

void ViewController::showEpisodeMenu()
{
}

void ViewController::showClearContentMenu()
{
}
