/*
 * Builds the one-entry row menus: single wraps a localized title, a system symbol image and the
 * handler into an untitled menu, and subscribe uses it.
 */
#include "Library/RowMenus.h"

#include "Services/Subscriptions.h"
#include "platform/foundation/Localization.h"

Menu RowMenus::single(const char* title, const char* symbol, std::function<void()> handler)
{
    return Menu{QString(), {MenuAction{Localization::tr(title), Image::systemSymbol(QString::fromLatin1(symbol)), false,
                                       false, std::move(handler)}}};
}

Menu RowMenus::subscribe(const PodcastPtr& podcast)
{
    // The lambda holds its own copy of the podcast pointer.
    return single("Subscribe", "bookmark", [podcast] { Subscriptions::subscribe(podcast); });
}
