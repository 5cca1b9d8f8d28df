// Play/pause, skips, seeking and the handlers of the play, pause and skip activities.
#include "Player/ViewController.h"

void ViewController::playA()
{
}

void ViewController::pauseA()
{
}

void ViewController::backA()
{
}

void ViewController::forwardA()
{
}

void ViewController::backTap()
{
}

void ViewController::forwardTap()
{
}

void ViewController::changeSliderValue()
{
}

void ViewController::silenceSkip()
{
}

void ViewController::routeChanged()
{
}

void ViewController::chapterSelected()
{
}

void ViewController::showWelcomeAlert()
{
}

void ViewController::playTap()
{
}
