// Row selection, row menus, and drag and drop in the list panel.
#include "Player/ViewController.h"

void ViewController::didSelectRow(TableView&, const IndexPath&)
{
}

void ViewController::performDrop(TableView&, const DropCoordinator&)
{
}

std::optional<DragItem> ViewController::itemForBeginningDrag(TableView&, const IndexPath&)
{
    return std::nullopt;
}

DropProposal ViewController::dropSessionDidUpdate(TableView&, const std::optional<IndexPath>&)
{
    return {};
}

std::optional<Menu> ViewController::contextMenuForRow(TableView&, const IndexPath&, const QPointF&)
{
    return std::nullopt;
}

Menu ViewController::subscribeMenu()
{
    return {};
}

Menu ViewController::removeFromPlaylistMenu()
{
    return {};
}

Menu ViewController::removeFromSubscriptionsMenu()
{
    return {};
}
