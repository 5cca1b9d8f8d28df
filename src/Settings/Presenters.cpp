// Key-command and menu-bar actions that present a screen or open a podcast.
#include "Player/ViewController.h"

#include "Settings/GesturesViewController.h"
#include "Settings/IconViewController.h"
#include "Settings/ShortcutsViewController.h"
#include "Settings/TintViewController.h"
#include "platform/ui/NavigationController.h"

void ViewController::presentInNavigationController(ViewControllerBase* screen)
{
    present(new NavigationController(screen, this), true);
}

void ViewController::appTint()
{
    presentInNavigationController(new TintViewController);
}

void ViewController::appIcon()
{
    presentInNavigationController(new IconViewController);
}

void ViewController::siriShortcuts()
{
    presentInNavigationController(new ShortcutsViewController);
}

void ViewController::gesturesView()
{
    presentInNavigationController(new GesturesViewController);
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
