// The playback speed and skip-interval menus.
#include "Player/ViewController.h"

void ViewController::speedTap()
{
}

std::optional<Menu> ViewController::contextMenuForInteraction(ContextMenuInteraction*)
{
    return std::nullopt;
}

Menu ViewController::skipBackwardMenu()
{
    return {};
}

Menu ViewController::skipForwardMenu()
{
    return {};
}
