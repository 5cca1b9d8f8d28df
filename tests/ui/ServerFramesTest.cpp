// Pictures shown by the X server over an area of a window: what reaches the screen, when an
// upload happens, and when the area is left to Qt's painting. Runs on an X display only (the
// test program is run once more under Xvfb for these); skipped elsewhere.
#include "platform/ui/ServerFrames.h"
#include "support/XScreen.h"

#include <QPalette>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

namespace {

QImage filled(QColor color)
{
    QImage image(100, 80, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

class ServerFramesTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!ServerFrames::isAvailable()) {
            GTEST_SKIP() << "needs an X display";
        }
        window.resize(300, 200);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::green);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        area = new QWidget(&window);
        area->setGeometry(50, 40, 100, 80);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen(QPoint(60, 50)) == Qt::green; }));
    }

    QColor onScreen(QPoint point) { return screenPixel(&window, point); }

    QWidget window;
    QWidget* area = nullptr;
    ServerFrames frames;
};

} // namespace

TEST_F(ServerFramesTest, ShowsEachPictureAndUploadsItOnce)
{
    ASSERT_TRUE(frames.show(area, 0, filled(Qt::red)));
    EXPECT_EQ(onScreen(QPoint(60, 50)), QColor(Qt::red));
    EXPECT_EQ(onScreen(QPoint(149, 119)), QColor(Qt::red));
    EXPECT_EQ(onScreen(QPoint(150, 120)), QColor(Qt::green)); // just outside the area

    ASSERT_TRUE(frames.show(area, 1, filled(Qt::blue)));
    EXPECT_EQ(onScreen(QPoint(60, 50)), QColor(Qt::blue));
    // Index 0 is on the server already: the picture passed now is not uploaded.
    ASSERT_TRUE(frames.show(area, 0, filled(Qt::yellow)));
    EXPECT_EQ(onScreen(QPoint(60, 50)), QColor(Qt::red));
    frames.clear();
    ASSERT_TRUE(frames.show(area, 0, filled(Qt::yellow)));
    EXPECT_EQ(onScreen(QPoint(60, 50)), QColor(Qt::yellow));

    // Taken off, Qt's painting shows again.
    frames.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen(QPoint(60, 50)) == Qt::green; }));
}

TEST_F(ServerFramesTest, FollowsTheAreaAndGivesWayToWidgetsAboveIt)
{
    ASSERT_TRUE(frames.show(area, 0, filled(Qt::red)));
    area->move(150, 100);
    ASSERT_TRUE(frames.show(area, 0, filled(Qt::red)));
    EXPECT_EQ(onScreen(QPoint(160, 110)), QColor(Qt::red));
    EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen(QPoint(60, 50)) == Qt::green; }));

    // A widget made before the area lies under it; one stacked above it takes the area back.
    auto* under = new QWidget(&window);
    under->setGeometry(140, 90, 30, 30);
    under->show();
    under->lower();
    EXPECT_FALSE(ServerFrames::isCovered(area));
    auto* over = new QWidget(&window);
    over->setGeometry(240, 170, 30, 20);
    over->show();
    EXPECT_TRUE(ServerFrames::isCovered(area));
    EXPECT_FALSE(frames.show(area, 0, filled(Qt::red)));
    EXPECT_FALSE(frames.isShown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen(QPoint(160, 110)) == Qt::green; }));

    over->hide();
    area->hide();
    EXPECT_FALSE(frames.show(area, 0, filled(Qt::red)));
}

TEST_F(ServerFramesTest, RunShowsThePicturesByItselfUntilStopped)
{
    ASSERT_TRUE(frames.show(area, 1, filled(Qt::blue)));
    ASSERT_TRUE(frames.show(area, 0, filled(Qt::red)));
    EXPECT_EQ(frames.uploadedCount(), 2);
    std::atomic<int> wanted = 1;
    frames.run([&](double) { return wanted.load(); }, 30.0);
    ASSERT_TRUE(frames.isRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen(QPoint(60, 50)) == Qt::blue; }));
    wanted = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen(QPoint(60, 50)) == Qt::red; }));

    EXPECT_TRUE(frames.canStay(area));
    area->move(60, 40);
    EXPECT_FALSE(frames.canStay(area));
    frames.stop();
    EXPECT_FALSE(frames.isRunning());
    wanted = 1;
    QTest::qWait(100);
    EXPECT_EQ(onScreen(QPoint(60, 50)), QColor(Qt::red));
}
