/*
 * Keeps the current list in one function-local static. items returns a copy, and setItems replaces
 * the list whole.
 */
#include "platform/system/ShortcutItems.h"

namespace {

QList<ShortcutItem>& current()
{
    static QList<ShortcutItem> list;
    return list;
}

} // namespace

QList<ShortcutItem> ShortcutItems::items()
{
    return current();
}

void ShortcutItems::setItems(const QList<ShortcutItem>& items)
{
    current() = items;
}
