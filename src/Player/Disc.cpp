// The turntable disc: its rotation and scratching.
#include "Player/ViewController.h"

#include "platform/ui/ImageView.h"

void ViewController::draggedView(PanGestureRecognizer*)
{
}

void ViewController::setupRotation()
{
}

void ViewController::resumeRotation()
{
}

void ViewController::pauseRotation()
{
    playingArtworkImage->layer().pause();
}
