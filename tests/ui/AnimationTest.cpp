/*
 * Tests Animation::animate, Animation::springProgress and LayerTiming. In animate, the block sets
 * model values at once, the shown geometry, transform or alpha catch up over the duration, and the
 * completion later receives whether the animation ran to its end. The LayerTiming tests swap
 * Clock's time source for FakeClock, so presentation values are computed from a controlled time
 * and no test has to wait.
 */
#include "platform/foundation/Clock.h"
#include "platform/ui/Animation.h"
#include "platform/ui/LayerTiming.h"
#include "platform/ui/View.h"

#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

TEST(AnimationTest, FrameMovesOverTimeAndCompletesAfterTheEnd)
{
    View parent;
    View child(&parent);
    child.setFrame(QRectF(0, 0, 100, 100));
    std::optional<bool> finished;
    QList<double> xs;
    // A 0.2-second duration with a 0.05-second delay and empty options.
    Animation::animate(0.2, 0.05, {}, [&] { child.setFrame(QRectF(200, 0, 100, 100)); },
                       [&](bool done) { finished = done; });
    // frame() returns the model value, while geometry() returns what is drawn.
    EXPECT_EQ(child.frame().x(), 200.0); // model value at once
    EXPECT_EQ(child.geometry().x(), 0);  // still shown where it was
    // Each poll records the shown x, so that the samples can be checked for values in between.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        xs.append(child.geometry().x());
        return finished.has_value();
    }, 3000));
    EXPECT_TRUE(*finished);
    EXPECT_EQ(child.geometry(), QRect(200, 0, 100, 100));
    // At least one sample strictly between 0 and 200 shows that the frame was interpolated rather
    // than jumping to the end.
    EXPECT_TRUE(std::any_of(xs.begin(), xs.end(), [](double x) { return x > 0 && x < 200; }));
}

TEST(AnimationTest, ALaterAnimationTakesThePropertyOver)
{
    View parent;
    View child(&parent);
    child.setFrame(QRectF(0, 0, 10, 10));
    std::optional<bool> first;
    std::optional<bool> second;
    // The second animation sets the same property before the first ends, so the first completes
    // with false and the second with true.
    Animation::animate(0.3, [&] { child.setTransform(Transform::scale(0.91, 0.91)); }, [&](bool done) { first = done; });
    Animation::animate(0.1, [&] { child.setTransform(Transform::identity()); }, [&](bool done) { second = done; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return first && second; }, 3000));
    EXPECT_FALSE(*first);
    EXPECT_TRUE(*second);
    // The shown transform ends at the later animation's target, identity, and not at the 0.91
    // scale.
    EXPECT_TRUE(Views::presentationTransform(&child).isIdentity());
}

TEST(AnimationTest, ZeroDurationLandsAtOnceAndCompletesLater)
{
    View view;
    bool finished = false;
    Animation::animate(0.0, [&] { view.setAlpha(0.5); }, [&](bool) { finished = true; });
    // A zero duration puts the presentation value in place immediately.
    EXPECT_DOUBLE_EQ(Views::presentationAlpha(&view), 0.5);
    // The completion is not called inside animate(); it comes later, through the event loop.
    EXPECT_FALSE(finished);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 1000));
}

TEST(AnimationTest, SpringStartsAtZeroEndsAtOneAndOvershootsWhenUnderdamped)
{
    // As called here, the first argument is the time: 0 gives 0 and 1 gives 1 exactly.
    EXPECT_DOUBLE_EQ(Animation::springProgress(0.0, 1.0, 0.5, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(Animation::springProgress(1.0, 1.0, 0.5, 0.0), 1.0);
    double peak = 0.0;
    double peakCritical = 0.0;
    // Samples every 0.01 over [0, 1): a third argument of 0.3 must peak above 1.05, while 1.0 must
    // never exceed 1 by more than 1e-9.
    for (double t = 0.0; t < 1.0; t += 0.01) {
        peak = std::max(peak, Animation::springProgress(t, 1.0, 0.3, 0.0));
        peakCritical = std::max(peakCritical, Animation::springProgress(t, 1.0, 1.0, 0.0));
    }
    EXPECT_GT(peak, 1.05);
    EXPECT_LE(peakCritical, 1.0 + 1e-9);
    EXPECT_NEAR(Animation::springProgress(0.99, 1.0, 1.0, 0.0), 1.0, 0.01);
}

namespace {

// The media clock under the test's control.
struct FakeClock {
    // The source lambda captures this, so a FakeClock must outlive every read of the clock; the
    // destructor puts back the default with an empty function.
    FakeClock() { Clock::setNowSource([this] { return now; }); }
    ~FakeClock() { Clock::setNowSource({}); }
    double now = 1000.0;
};

double angle(const LayerTiming& layer)
{
    // Returns -1 when there is no presentation value, so that a missing value is never mistaken
    // for an angle of 0.
    return layer.presentationValue(QStringLiteral("transform.rotation")).value_or(-1.0);
}

BasicAnimation turn()
{
    BasicAnimation animation;
    animation.keyPath = QStringLiteral("transform.rotation");
    animation.fromValue = 0.0;
    // One full turn, 2π radians, every 2.4 seconds, repeated without end.
    animation.toValue = 6.2831855;
    animation.duration = 2.4;
    animation.repeatCount = std::numeric_limits<double>::infinity();
    return animation;
}

} // namespace

TEST(LayerTimingTest, TurntablePausesAndResumesWhereItStood)
{
    FakeClock clock;
    LayerTiming layer;
    layer.addAnimation(QStringLiteral("rotationanimationkey"), turn());
    // 0.6 of 2.4 seconds is a quarter of the period, so a quarter turn.
    clock.now += 0.6; // a quarter turn
    EXPECT_NEAR(angle(layer), 6.2831855 / 4.0, 1e-6);

    // Pausing sets the layer's speed to 0, so the angle stops advancing while time moves on.
    layer.pause();
    EXPECT_EQ(layer.speed(), 0.0);
    clock.now += 5.0;
    EXPECT_NEAR(angle(layer), 6.2831855 / 4.0, 1e-6); // stands still

    layer.resume();
    // After resume, 1.2 more seconds add half a turn, giving 0.75 of a turn.
    EXPECT_NEAR(angle(layer), 6.2831855 / 4.0, 1e-6); // carries on from there, not from 0
    clock.now += 1.2;
    EXPECT_NEAR(angle(layer), 6.2831855 * 0.75, 1e-6);
    // Ten whole periods later the angle is the same again, because the repeat count is infinite.
    clock.now += 2.4 * 10;
    EXPECT_NEAR(angle(layer), 6.2831855 * 0.75, 1e-6); // repeats for ever
}

TEST(LayerTimingTest, RebuildingWhilePausedStandsAtAngleZero)
{
    FakeClock clock;
    LayerTiming layer;
    layer.addAnimation(QStringLiteral("rotationanimationkey"), turn());
    clock.now += 1.0;
    layer.pause();
    // Rebuilt (scene activation while paused): removed, added again, paused again.
    layer.removeAllAnimations();
    EXPECT_FALSE(layer.animation(QStringLiteral("rotationanimationkey")).has_value());
    layer.addAnimation(QStringLiteral("rotationanimationkey"), turn());
    layer.pause();
    clock.now += 3.0;
    EXPECT_NEAR(angle(layer), 0.0, 1e-9);
}

TEST(LayerTimingTest, FiniteRepeatsEnd)
{
    FakeClock clock;
    LayerTiming layer;
    BasicAnimation once = turn();
    // With one repeat the animation lasts 2.4 seconds, so a value exists at 2.3 and none at 2.5.
    once.repeatCount = 1;
    layer.addAnimation(QStringLiteral("spin"), once);
    clock.now += 2.3;
    EXPECT_TRUE(layer.presentationValue(QStringLiteral("transform.rotation")).has_value());
    clock.now += 0.2;
    EXPECT_FALSE(layer.presentationValue(QStringLiteral("transform.rotation")).has_value());
}
