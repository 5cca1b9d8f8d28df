// The arrangement of the main screen on every layout pass, the keyboard height and the tint.
#include "Player/ViewController.h"

void ViewController::viewDidLayoutSubviews()
{
}

void ViewController::updateTint()
{
}

void ViewController::keyboardWillShow(const Notification&)
{
}
