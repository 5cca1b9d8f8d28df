// Starting episodes, keeping the player's queue in step with the play queue, and restoring the last episode.
#include "Player/ViewController.h"

void ViewController::playNew()
{
}

void ViewController::playFromPlaylist()
{
}

void ViewController::refreshTable()
{
}

void ViewController::addToQueueNext()
{
}

void ViewController::addToQueueLast()
{
}

void ViewController::updatePlayer1()
{
}
