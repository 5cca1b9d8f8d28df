// Pictures shown by the X server over an area of a window: what reaches the screen, when an
// upload happens, and when the area is left to Qt's painting. Runs on an X display only (the
// test program is run once more under Xvfb for these); skipped elsewhere.
#include "platform/ui/ServerFrames.h"
#include "support/XScreen.h"

#include <QElapsedTimer>
#include <QPalette>
#include <QTest>
#include <cmath>
#include <set>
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

// Blue in the first half of every 0.6 s, red in the second.
int blueThenRed(double seconds)
{
    return std::fmod(seconds, 0.6) < 0.3 ? 1 : 0;
}

TEST_F(ServerFramesTest, RunShowsEachPictureAtItsTimeUntilStopped)
{
    ASSERT_TRUE(frames.show(area, 1, filled(Qt::blue)));
    ASSERT_TRUE(frames.show(area, 0, filled(Qt::red)));
    EXPECT_EQ(frames.uploadedCount(), 2);
    QElapsedTimer clock;
    clock.start();
    frames.run(blueThenRed, 30.0);
    ASSERT_TRUE(frames.isRunning());

    // Sampled well inside each half for 2.5 s: past the first second too, where frames handed
    // to the server ahead of time have run out.
    int inPhase = 0;
    int sampled = 0;
    std::set<QRgb> seenLate;
    while (clock.elapsed() < 2500) {
        const double seconds = double(clock.elapsed()) / 1000.0;
        const double phase = std::fmod(seconds, 0.3);
        const QColor color = onScreen(QPoint(60, 50));
        if (phase > 0.08 && phase < 0.22) {
            ++sampled;
            inPhase += color == (blueThenRed(seconds) == 1 ? QColor(Qt::blue) : QColor(Qt::red));
        }
        if (seconds > 1.6) {
            seenLate.insert(color.rgb());
        }
        QTest::qWait(15);
    }
    EXPECT_GE(inPhase, sampled * 8 / 10) << inPhase << " of " << sampled;
    EXPECT_EQ(seenLate, (std::set<QRgb>{QColor(Qt::blue).rgb(), QColor(Qt::red).rgb()}));

    EXPECT_TRUE(frames.canStay(area));
    area->move(60, 40);
    EXPECT_FALSE(frames.canStay(area));

    // Stopped, the picture holds: nothing handed ahead shows any more.
    frames.stop();
    EXPECT_FALSE(frames.isRunning());
    EXPECT_TRUE(frames.isShown());
    const QColor held = onScreen(QPoint(60, 50));
    EXPECT_TRUE(held == Qt::blue || held == Qt::red);
    for (int i = 0; i < 25; ++i) {
        QTest::qWait(20);
        ASSERT_EQ(onScreen(QPoint(60, 50)), held) << "after " << (i + 1) * 20 << " ms";
    }
}

TEST_F(ServerFramesTest, HiddenDuringARunNothingShowsAgain)
{
    ASSERT_TRUE(frames.show(area, 1, filled(Qt::blue)));
    ASSERT_TRUE(frames.show(area, 0, filled(Qt::red)));
    frames.run(blueThenRed, 30.0);
    // Under way once its first picture shows: the frames ahead of it are on their way too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen(QPoint(60, 50)) == Qt::blue; }));
    frames.hide();
    EXPECT_FALSE(frames.isShown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen(QPoint(60, 50)) == Qt::green; }));
    for (int i = 0; i < 25; ++i) {
        QTest::qWait(20);
        ASSERT_EQ(onScreen(QPoint(60, 50)), QColor(Qt::green)) << "after " << (i + 1) * 20 << " ms";
    }
    // Shown again, the pictures are still on the server.
    ASSERT_TRUE(frames.show(area, 1, filled(Qt::yellow)));
    EXPECT_EQ(onScreen(QPoint(60, 50)), QColor(Qt::blue));
}
