// Remote commands and the now-playing information.
#include "Player/ViewController.h"

void ViewController::setupRemoteCommands()
{
}

void ViewController::updateNowPlayingInfo()
{
}
