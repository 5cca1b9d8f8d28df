/*
 * Holds one Command per kind and runs its handler on request. commandsChanged fires only when an
 * enabled switch or an interval list actually changes.
 */
#include "platform/system/RemoteCommandCenter.h"

RemoteCommandCenter& RemoteCommandCenter::shared()
{
    static RemoteCommandCenter center;
    return center;
}

void RemoteCommandCenter::setEnabled(RemoteCommandKind kind, bool enabled)
{
    if (command(kind).enabled != enabled) {
        command(kind).enabled = enabled;
        emit commandsChanged();
    }
}

void RemoteCommandCenter::setPreferredIntervals(RemoteCommandKind kind, const QList<double>& seconds)
{
    if (command(kind).intervals != seconds) {
        command(kind).intervals = seconds;
        emit commandsChanged();
    }
}

void RemoteCommandCenter::setHandler(RemoteCommandKind kind, Handler handler)
{
    // Handlers are not part of commandsChanged, so replacing one emits nothing.
    command(kind).handler = std::move(handler);
}

RemoteCommandStatus RemoteCommandCenter::dispatch(RemoteCommandKind kind)
{
    const Command& target = command(kind);
    // A disabled command, or one with an empty handler, returns Disabled without running anything.
    if (!target.enabled || !target.handler) {
        return RemoteCommandStatus::Disabled;
    }
    return target.handler();
}
