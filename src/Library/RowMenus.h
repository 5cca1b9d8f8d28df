#pragma once
// The one-action menus of the podcast and episode rows.
#include "Model/Podcast.h"
#include "platform/ui/ContextMenu.h"

namespace RowMenus {

// A menu with no title whose only entry is the action (title looked up for the language).
Menu single(const char* title, const char* symbol, std::function<void()> handler);

// "Subscribe" to this podcast.
Menu subscribe(const PodcastPtr& podcast);

} // namespace RowMenus
