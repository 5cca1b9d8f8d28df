/*
 * Checks NotificationCenter and MainQueue. A post runs every observer registered for that name at
 * once, in the order they were registered, and passes along the userInfo map. A post from another
 * thread is queued and runs on the application's main thread. An observer tied to a context object
 * stops when that object is deleted, and a handler may remove its own observer while it runs.
 * MainQueue::asyncAfter drops a delayed call whose context is deleted first.
 */
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

TEST(NotificationCenter, RunsHandlersAtOnceInRegistrationOrderOnlyForTheirName)
{
    NotificationCenter center;
    QStringList calls;
    center.addObserver(QStringLiteral("playNew"), nullptr, [&](const Notification&) { calls << QStringLiteral("first"); });
    center.addObserver(QStringLiteral("other"), nullptr, [&](const Notification&) { calls << QStringLiteral("other"); });
    center.addObserver(QStringLiteral("playNew"), nullptr, [&](const Notification& n) {
        calls << QStringLiteral("second:") + n.userInfo.value(QStringLiteral("k")).toString();
    });
    // Both playNew handlers have already run by the time post returns, and the observer for the
    // other name never runs.
    center.post(QStringLiteral("playNew"), nullptr, {{QStringLiteral("k"), QStringLiteral("v")}});
    EXPECT_EQ(calls, (QStringList{QStringLiteral("first"), QStringLiteral("second:v")}));
}

TEST(NotificationCenter, PostFromAnotherThreadRunsOnTheGuiThread)
{
    NotificationCenter center;
    QThread* handlerThread = nullptr;
    center.addObserver(QStringLiteral("updateLib"), nullptr, [&](const Notification&) { handlerThread = QThread::currentThread(); });
    // post is called from a plain worker thread that has no event loop of its own.
    QThread* worker = QThread::create([&] { center.post(QStringLiteral("updateLib")); });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_EQ(handlerThread, nullptr); // queued, not run on the worker
    // qWaitFor spins the main event loop, and that is what lets the queued delivery run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return handlerThread != nullptr; }, 2000));
    EXPECT_EQ(handlerThread, QCoreApplication::instance()->thread());
}

TEST(NotificationCenter, ObserversEndWithTheirContextAndMayRemoveThemselvesWhileRunning)
{
    NotificationCenter center;
    int contextCalls = 0;
    int selfRemovingCalls = 0;
    auto* context = new QObject;
    center.addObserver(QStringLiteral("n"), context, [&](const Notification&) { ++contextCalls; });
    NotificationCenter::Token token = 0;
    // token is captured by reference and assigned after addObserver returns, so the handler sees
    // its own token when it runs.
    token = center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification&) {
        ++selfRemovingCalls;
        center.removeObserver(token);
    });
    center.post(QStringLiteral("n"));
    // Deleting the context unregisters its observer before the second post, so each handler counts
    // exactly one call.
    delete context;
    center.post(QStringLiteral("n"));
    EXPECT_EQ(contextCalls, 1);
    EXPECT_EQ(selfRemovingCalls, 1);
    // Both observers are gone: one left with its context, the other removed itself.
    EXPECT_EQ(center.observerCount(QStringLiteral("n")), 0);
}

TEST(MainQueue, AsyncAfterIsCancelledWithItsContext)
{
    bool ranWithContext = false;
    bool ranPlain = false;
    auto* context = new QObject;
    MainQueue::asyncAfter(10, [&] { ranWithContext = true; }, context);
    MainQueue::asyncAfter(20, [&] { ranPlain = true; });
    delete context;
    // The plain call is due later: once it has run, the cancelled one would have run before it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ranPlain; }, 2000));
    EXPECT_FALSE(ranWithContext);
}
