// The sleep timer.
#include "Player/ViewController.h"

void ViewController::showSleepTimerOptions()
{
}

void ViewController::startSleepTimer(int)
{
}
