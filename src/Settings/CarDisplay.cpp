// The car display's content tree.
#include "Player/ViewController.h"

int ViewController::numberOfChildItems(const QList<int>&)
{
    return 0;
}

std::optional<PlayableContentItem> ViewController::contentItem(const QList<int>&)
{
    return std::nullopt;
}

void ViewController::initiatePlayback(const QList<int>&, std::function<void(bool)>)
{
}
