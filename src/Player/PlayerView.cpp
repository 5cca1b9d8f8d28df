// Construction of the player screen's views.
#include "Player/ViewController.h"

void ViewController::setupPlayerView()
{
}
