// The menus of the Library section headers.
#include "Player/ViewController.h"

void ViewController::moreButtonTapTimeline()
{
}

void ViewController::moreButtonTap()
{
}
