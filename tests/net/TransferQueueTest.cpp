/*
 * Checks TransferQueue with transfers that start and finish only when the test says so. Recorder
 * hands out Transfer callables that log their name on start and keep the Finished callback they
 * are given. The test then calls finish in a chosen order and checks which waiting transfers the
 * queue starts next. The queue therefore sees only enqueue, clearWaiting and Finished calls, in
 * the order each test makes them.
 */
#include "platform/net/TransferQueue.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <map>

namespace {

// Transfers that only record their start and hold their end until the test finishes them.
struct Recorder {
    QStringList started;
    std::map<QString, TransferQueue::Finished> running;

    TransferQueue::Transfer transfer(const QString& name)
    {
        // The queue calls this when the transfer starts; storing `finished` keeps the slot held
        // until finish runs it.
        return [this, name](TransferQueue::Finished finished) {
            started.append(name);
            running[name] = std::move(finished);
        };
    }
    // Runs the stored callback each time it is called, so a repeated finish reaches the queue
    // again; `at` throws for a name that never started.
    void finish(const QString& name) { running.at(name)(); }
};

QStringList names(std::initializer_list<const char*> latin1)
{
    QStringList list;
    for (const char* name : latin1) {
        list.append(QLatin1StringView(name));
    }
    return list;
}

QUrl at(const char* host)
{
    return QUrl(QStringLiteral("https://%1/file").arg(QLatin1StringView(host)));
}

} // namespace

TEST(TransferQueue, RunsTwoPerHostAndFourInAllAndStartsTheOldestThatFits)
{
    // Limits of two per host and four in all, going by the test's name.
    TransferQueue queue(2, 4);
    Recorder r;
    for (const char* name : {"a1", "a2", "a3", "a4"}) {
        queue.enqueue(at("a.example"), r.transfer(QLatin1StringView(name)));
    }
    for (const char* name : {"b1", "b2", "b3"}) {
        queue.enqueue(at("b.example"), r.transfer(QLatin1StringView(name)));
    }
    queue.enqueue(at("c.example"), r.transfer(QStringLiteral("c1")));
    // a3 and a4 wait because host a already has two running; b3 and c1 wait because four are
    // running in all.
    EXPECT_EQ(r.started, names({"a1", "a2", "b1", "b2"}));

    // Of the waiting a3, a4, b3 and c1, the oldest that fits is b3.
    r.finish(QStringLiteral("b1")); // a3 waits longer, but its host is full; c1 would fit too
    EXPECT_EQ(r.started, names({"a1", "a2", "b1", "b2", "b3"}));
    r.finish(QStringLiteral("b1")); // a second call changes nothing
    EXPECT_EQ(r.started.size(), 5);

    r.finish(QStringLiteral("a1"));
    r.finish(QStringLiteral("a2"));
    EXPECT_EQ(r.started, names({"a1", "a2", "b1", "b2", "b3", "a3", "a4"}));
    r.finish(QStringLiteral("b2"));
    // Once b2 ends only a3, a4 and b3 run, so c1 fits under both limits.
    EXPECT_EQ(r.started.last(), QStringLiteral("c1"));
}

TEST(TransferQueue, ClearingDropsOnlyWaitingTransfersAndEndsMayComeAtOnceOrAfterTheQueue)
{
    Recorder r;
    TransferQueue::Finished outlived;
    {
        TransferQueue queue(2, 4);
        int immediate = 0;
        for (int i = 0; i < 5; ++i) {
            // Each transfer finishes inside its own start, so its slot is free again before the
            // next enqueue and all five run at once.
            queue.enqueue(at("a.example"), [&immediate](TransferQueue::Finished finished) {
                ++immediate;
                finished();
            });
        }
        EXPECT_EQ(immediate, 5);

        for (const char* name : {"a1", "a2", "a3"}) {
            queue.enqueue(at("a.example"), r.transfer(QLatin1StringView(name)));
        }
        queue.clearWaiting();
        r.finish(QStringLiteral("a1"));
        queue.enqueue(at("a.example"), r.transfer(QStringLiteral("a4")));
        // a3 was dropped by clearWaiting, and a4 takes the slot a1 freed.
        EXPECT_EQ(r.started, names({"a1", "a2", "a4"}));
        outlived = r.running.at(QStringLiteral("a2"));
    }
    // Called after the queue has been destroyed.
    outlived();
}
