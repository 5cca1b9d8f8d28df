/*
 * Hands functions to the GUI thread's event loop: async queues them on the application object, and
 * asyncAfter starts a single-shot timer on that thread.
 */
#include "platform/foundation/MainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

void MainQueue::async(std::function<void()> fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

void MainQueue::asyncAfter(int milliseconds, std::function<void()> fn, const QObject* context)
{
    const QObject* receiver = context ? context : QCoreApplication::instance();
    if (isMainThread()) {
        QTimer::singleShot(milliseconds, receiver, std::move(fn));
        return;
    }
    // Off the GUI thread, the timer is started from a queued call, so the delay counts from when
    // that call runs on the GUI thread.
    async([milliseconds, fn = std::move(fn), receiver]() mutable { QTimer::singleShot(milliseconds, receiver, std::move(fn)); });
}

bool MainQueue::isMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}
