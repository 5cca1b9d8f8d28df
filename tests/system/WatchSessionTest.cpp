/*
 * Checks WatchSession both without a peer and against a WatchCompanion test server, with messages
 * sent as frames that begin with a four-byte big-endian length. A session pointed at a socket name
 * nobody listens on reports a failed activation and fails its sends. A session activated against a
 * listening companion exchanges frames both ways. An incoming frame answers the oldest send that
 * is waiting for a reply before any frame reaches the delegate. An oversized length drops the
 * link, and a later send connects again.
 */
#include "platform/system/WatchSession.h"

#include "support/ConsoleCapture.h"
#include "support/WatchCompanion.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Stores every callback it receives, so a test can check what the session reported and in which
// order.
class RecordingDelegate : public WatchSessionDelegate {
public:
    void activationDidComplete(bool activated) override { activations.append(activated); }
    void sessionDidDeactivate() override { ++deactivations; }
    void didReceiveMessageData(const QByteArray& data) override { received.append(data); }

    QList<bool> activations;
    int deactivations = 0;
    QList<QByteArray> received;
};

// A session activated against a companion listening on a socket of the test's own.
class WatchSessionWithCompanion : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The companion must be listening before the session is given its socket name; a failed
        // listen stops SetUp, and the test body is skipped.
        ASSERT_TRUE(companion.listen());
        session.setSocketName(companion.name());
        // The delegate is set before activate() so that the activation result is recorded.
        session.setDelegate(&delegate);
        session.activate();
    }
    WatchCompanion companion;
    WatchSession session;
    RecordingDelegate delegate;
};

} // namespace

TEST(WatchSession, WithoutACompanionNothingIsReachableAndASendFailsQuietly)
{
    WatchSession session;
    // No server listens on this name, so activation cannot connect.
    session.setSocketName(QStringLiteral("velloraph-watch-test-nobody-listens"));
    RecordingDelegate delegate;
    session.setDelegate(&delegate);
    session.activate();
    // A failed activation still reaches the delegate exactly once, with false.
    EXPECT_EQ(delegate.activations, QList<bool>{false});
    EXPECT_FALSE(session.isPaired());
    EXPECT_FALSE(session.isReachable());

    QString error;
    // When an error handler is given, a send that cannot be delivered reports a non-empty message
    // through it.
    session.sendMessageData("hello", {}, [&error](const QString& e) { error = e; });
    EXPECT_FALSE(error.isEmpty());
    session.sendMessageData("hello"); // no handlers: nothing happens, nothing crashes
}

TEST_F(WatchSessionWithCompanion, FramesTravelBothWaysWithRepliesBeforeTheDelegate)
{
    EXPECT_EQ(delegate.activations, QList<bool>{true});
    EXPECT_TRUE(session.isPaired() && session.isWatchAppInstalled() && session.isReachable());

    // At 100000 bytes the frame spans several socket writes, so the companion must put the pieces
    // back together into one frame.
    const QByteArray big(100000, 'x'); // larger than one socket write
    QByteArray reply;
    session.sendMessageData("first", [&reply](const QByteArray& r) { reply = r; });
    session.sendMessageData(big);
    // qWaitFor runs the event loop until the companion has parsed both frames, or its default
    // timeout ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return companion.frames().size() == 2; }));
    EXPECT_EQ(companion.frames().at(0), QByteArray("first"));
    EXPECT_EQ(companion.frames().at(1), big);

    // The companion's first frame answers the pending send; the next goes to the delegate.
    companion.writeRaw(WatchCompanion::frame("answer") + WatchCompanion::frame("news"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.received.size() == 1; }));
    EXPECT_EQ(reply, QByteArray("answer"));
    EXPECT_EQ(delegate.received.at(0), QByteArray("news"));
}

TEST_F(WatchSessionWithCompanion, AnOversizedIncomingFrameDropsTheLinkWithAConsoleLine)
{
    ConsoleCapture console;

    // Without a connected client, the raw bytes below would have nowhere to go.
    ASSERT_TRUE(QTest::qWaitFor([&] { return companion.hasClient(); }));
    // The length prefix 0x7fffffff reads as 2147483647 bytes, which the session refuses before
    // reading a body, so "junk" is never delivered.
    companion.writeRaw(QByteArray::fromHex("7fffffff") + "junk");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console.lines().isEmpty(); }));
    EXPECT_EQ(console.lines().at(0), QStringLiteral("watch message refused: frame of 2147483647 bytes"));
    EXPECT_TRUE(delegate.received.isEmpty());

    // The next send connects again.
    session.sendMessageData("again");
    // The frame reaching the companion shows that the session connected again after dropping the
    // link.
    ASSERT_TRUE(QTest::qWaitFor([&] { return companion.frames().size() == 1; }));
}
