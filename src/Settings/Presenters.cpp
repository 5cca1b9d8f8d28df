// Key-command and menu-bar actions that present a screen or open a podcast.
#include "Player/ViewController.h"

void ViewController::appTint()
{
}

void ViewController::appIcon()
{
}

void ViewController::siriShortcuts()
{
}

void ViewController::gesturesView()
{
}

void ViewController::episodeDetails()
{
}

void ViewController::episodeChapters()
{
}

void ViewController::viewPod()
{
}

void ViewController::handleLongPress(LongPressGestureRecognizer*)
{
}
