// Work that waits for a window's first frame: run in order once it is painted, at once after.
#include "platform/ui/FirstFrame.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

TEST(FirstFrameTest, CallsRunInOrderAfterTheFirstPaintAndAtOnceLater)
{
    QWidget window;
    window.resize(200, 100);
    QStringList calls;
    FirstFrame::whenPainted(&window, [&] { calls.append(QStringLiteral("first")); });
    FirstFrame::whenPainted(&window, [&] { calls.append(QStringLiteral("second")); });
    QTest::qWait(50);
    EXPECT_TRUE(calls.isEmpty()); // nothing painted yet

    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));

    FirstFrame::whenPainted(&window, [&] { calls.append(QStringLiteral("later")); });
    EXPECT_EQ(calls.last(), QStringLiteral("later"));
}

TEST(FirstFrameTest, NothingRunsForAWindowThatIsGone)
{
    bool called = false;
    auto window = std::make_unique<QWidget>();
    FirstFrame::whenPainted(window.get(), [&] { called = true; });
    window->show();
    window.reset(); // before the event loop delivers the paint
    QTest::qWait(100); // what the show posted is handled in the wait's first pass
    EXPECT_FALSE(called);
}
