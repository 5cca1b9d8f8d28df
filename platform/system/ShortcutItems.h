#pragma once
// The application's quick actions: the entries the desktop offers beside the launcher icon
// (declared as Actions in velloraph.desktop). The running program keeps its current list
// here; a chosen action reaches the running instance as "--quick-action TYPE".
#include <QList>
#include <QString>

struct ShortcutItem {
    QString type;
    QString localizedTitle;
    QString iconSymbol; // a system symbol name
    QString accessibilityLabel;
    bool operator==(const ShortcutItem&) const = default;
};

namespace ShortcutItems {

QList<ShortcutItem> items();
// Replaces the whole list.
void setItems(const QList<ShortcutItem>& items);

} // namespace ShortcutItems
