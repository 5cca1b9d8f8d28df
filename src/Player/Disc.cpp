// The turntable disc: its rotation and scratching.
#include "Player/ViewController.h"

void ViewController::draggedView(PanGestureRecognizer*)
{
}

void ViewController::setupRotation()
{
}

void ViewController::resumeRotation()
{
}
