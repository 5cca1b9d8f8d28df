#pragma once
// The main queue: work handed to the GUI thread's event loop, from any thread.
#include <QObject>
#include <functional>

namespace MainQueue {

// Runs fn on the GUI thread after the current event (never synchronously).
void async(std::function<void()> fn);

// Runs fn on the GUI thread after the delay. A context object cancels the call when destroyed.
void asyncAfter(int milliseconds, std::function<void()> fn, const QObject* context = nullptr);

// True when called on the GUI thread.
bool isMainThread();

} // namespace MainQueue
