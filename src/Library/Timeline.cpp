// The timeline of recent episodes and automatic downloads.
#include "Player/ViewController.h"

void ViewController::createTimeline()
{
}

void ViewController::toggleAutomaticDownloads()
{
}
