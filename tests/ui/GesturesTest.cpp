/*
 * Drives the gesture recognizers attached to a View with synthetic mouse and hover events and
 * checks the states each one reports to its callback. Pan and swipe timing comes from FakeClock,
 * which replaces Clock's time source so speeds follow exactly the steps added to it. Long-press
 * timing runs on the real event loop instead, so those tests wait with qWaitFor. Haptics calls are
 * kept only while a Recorder exists.
 */
#include "platform/foundation/Clock.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/View.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Installs itself as Clock's time source for its lifetime and sets an empty source on destruction;
// now counts seconds, so 12 points per 0.02 seconds is 600 points per second.
struct FakeClock {
    FakeClock() { Clock::setNowSource([this] { return now; }); }
    ~FakeClock() { Clock::setNowSource({}); }
    double now = 50.0;
};

// Mouse events with the left button held, as a drag sends them.
void move(QWidget* view, QPoint point)
{
    // The event's own button is NoButton while the held buttons include LeftButton, which is how a
    // move during a drag is marked; the global position is mapped from the view so the two agree.
    QMouseEvent event(QEvent::MouseMove, QPointF(point), view->mapToGlobal(QPointF(point)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    // Delivered synchronously, so the recognizer has handled the move before the clock is stepped
    // again.
    QApplication::sendEvent(view, &event);
}

} // namespace

TEST(GesturesTest, PanReportsTranslationAndVelocityOverTheLastMoves)
{
    FakeClock clock;
    View disc;
    disc.setFrame(QRectF(0, 0, 300, 300));
    QList<GestureRecognizer::State> states;
    QPointF translation;
    QPointF velocity;
    // The static_cast holds because this callback is only given to the pan recognizer; each call
    // records the state with the latest translation and velocity.
    PanGestureRecognizer pan(&disc, [&](GestureRecognizer& g) {
        auto& p = static_cast<PanGestureRecognizer&>(g);
        states.append(g.state());
        translation = p.translation();
        velocity = p.velocity();
    });

    QTest::mousePress(&disc, Qt::LeftButton, {}, QPoint(100, 100));
    clock.now += 0.5; // a slow start that must not count
    move(&disc, QPoint(104, 100));
    for (int i = 1; i <= 5; ++i) {
        clock.now += 0.02;
        move(&disc, QPoint(104 - 12 * i, 100)); // 600 points per second to the left
    }
    clock.now += 0.02;
    QTest::mouseRelease(&disc, Qt::LeftButton, {}, QPoint(32, 100));

    ASSERT_GE(states.size(), 3);
    EXPECT_EQ(states.first(), GestureRecognizer::State::Began);
    EXPECT_EQ(states[1], GestureRecognizer::State::Changed);
    EXPECT_EQ(states.last(), GestureRecognizer::State::Ended);
    // From the press at x 100 to the release at x 32: 32 − 100 = −68, with no vertical movement.
    EXPECT_EQ(translation, QPointF(-68, 0));
    // Only the last moves count: 12 points every 0.02 seconds gives −600, whereas averaging in the
    // 0.5 second start would give about −110.
    EXPECT_NEAR(velocity.x(), -600.0, 60.0);
    // Once Ended has been reported, the recognizer is back in Possible, ready for the next press.
    EXPECT_EQ(pan.state(), GestureRecognizer::State::Possible);
}

TEST(GesturesTest, SwipeUpIsRecognisedOnlyInItsDirection)
{
    FakeClock clock;
    View view;
    view.setFrame(QRectF(0, 0, 400, 400));
    int swipes = 0;
    SwipeGestureRecognizer swipe(&view, SwipeGestureRecognizer::Direction::Up, [&](GestureRecognizer&) { ++swipes; });

    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(200, 300));
    clock.now += 0.1;
    // 150 points up in 0.1 seconds with only 10 sideways counts as an upward swipe.
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(210, 150));
    EXPECT_EQ(swipes, 1);

    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(200, 150));
    clock.now += 0.1;
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(200, 300)); // down
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(200, 300));
    clock.now += 2.0;
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(200, 100)); // too slow
    EXPECT_EQ(swipes, 1);
}

TEST(GesturesTest, LongPressBeginsAfterItsDurationAndTapOnRelease)
{
    View view;
    view.setFrame(QRectF(0, 0, 200, 200));
    QList<GestureRecognizer::State> states;
    LongPressGestureRecognizer press(&view, [&](GestureRecognizer& g) { states.append(g.state()); });
    // In seconds; the real event loop must reach this delay before Began is reported, hence the
    // 2000 ms wait below.
    press.setMinimumPressDuration(0.05);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(50, 50));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !states.isEmpty(); }, 2000));
    EXPECT_EQ(states.first(), GestureRecognizer::State::Began);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(states.last(), GestureRecognizer::State::Ended);

    View other;
    other.setFrame(QRectF(0, 0, 200, 200));
    int taps = 0;
    TapGestureRecognizer tap(&other, [&](GestureRecognizer&) { ++taps; });
    // A click with no hold reports one tap at release.
    QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps, 1);
}

TEST(GesturesTest, PanAndLongPressOnOneViewBothSeeThePress)
{
    View disc;
    disc.setFrame(QRectF(0, 0, 200, 200));
    int pans = 0;
    int presses = 0;
    PanGestureRecognizer pan(&disc, [&](GestureRecognizer&) { ++pans; });
    LongPressGestureRecognizer press(&disc, [&](GestureRecognizer&) { ++presses; });
    press.setMinimumPressDuration(0.05);

    QTest::mousePress(&disc, Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses == 1; }, 2000));
    // Releasing after Began reports Ended, bringing presses to 2; the pan saw no movement, so it
    // reported nothing.
    QTest::mouseRelease(&disc, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(pans, 0);

    QTest::mousePress(&disc, Qt::LeftButton, {}, QPoint(100, 100));
    move(&disc, QPoint(150, 100)); // a drag stops the long press from beginning
    QTest::mouseRelease(&disc, Qt::LeftButton, {}, QPoint(150, 100));
    EXPECT_EQ(pans, 2); // began, ended
    QTest::qWait(100);
    QCoreApplication::processEvents(); // a long press still under way, due by now, has begun
    EXPECT_EQ(presses, 2); // the first press's end only
}

TEST(HoverTest, PointerInteractionAndHoverRecogniser)
{
    View button;
    button.setPointerInteraction(true);
    QList<GestureRecognizer::State> states;
    HoverGestureRecognizer hover(&button, [&](GestureRecognizer& g) { states.append(g.state()); });
    QHoverEvent enter(QEvent::HoverEnter, QPointF(5, 5), QPointF(5, 5), QPointF(-1, -1));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovered());
    EXPECT_TRUE(hover.isHovering());
    QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(5, 5));
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.isHovered());
    EXPECT_EQ(states, (QList<GestureRecognizer::State>{GestureRecognizer::State::Began, GestureRecognizer::State::Ended}));

    // A popup opening over the view takes the pointer with a plain leave and no hover leave.
    QApplication::sendEvent(&button, &enter);
    // A bare QEvent::Leave, not a HoverLeave, must also clear the hovered flag.
    QEvent leftForPopup(QEvent::Leave);
    QApplication::sendEvent(&button, &leftForPopup);
    EXPECT_FALSE(button.isHovered());
}

TEST(HapticsTest, DoNothingButCanBeRecorded)
{
    // Made before any Recorder exists, this impact is not among the events checked below.
    Haptics::impact();
    Haptics::Recorder recorder;
    Haptics::impact(Haptics::ImpactStyle::Medium);
    Haptics::selection();
    EXPECT_EQ(recorder.events(), (QStringList{QStringLiteral("impact:medium"), QStringLiteral("selection")}));
}
