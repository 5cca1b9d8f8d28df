#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A shown window with a button at (20, 20, 60, 40) over a background view.
struct Scene {
    Scene()
    {
        window.setFrame(QRectF(0, 0, 200, 120));
        button = new Button(&window);
        button->setFrame(QRectF(20, 20, 60, 40));
        button->addAction([this] { ++clicks; });
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // A click routed by the window, as a real one is (the widget under the point gets it).
    void clickAt(QPoint point) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, point); }

    View window;
    Button* button;
    int clicks = 0;
};

} // namespace

TEST(ViewTest, FrameCentreAndBoundsAreKeptInPoints)
{
    View parent;
    View child(&parent);
    child.setFrame(QRectF(10.5, 20.25, 116.8, 116.8));
    EXPECT_EQ(child.frame(), QRectF(10.5, 20.25, 116.8, 116.8));
    EXPECT_EQ(child.bounds(), QRectF(0, 0, 116.8, 116.8));
    child.setCenter(QPointF(100, 100));
    EXPECT_DOUBLE_EQ(child.center().x(), 100.0);
    EXPECT_DOUBLE_EQ(child.frame().width(), 116.8);
    // Moved by something else (a layout): the frame follows the widget.
    child.setGeometry(1, 2, 3, 4);
    EXPECT_EQ(child.frame(), QRectF(1, 2, 3, 4));
}

TEST(ViewTest, TranslationMovesTheWidgetButKeepsTheFrame)
{
    View parent;
    View child(&parent);
    child.setFrame(QRectF(10, 10, 50, 50));
    child.setTransform(Transform::translation(30, -5));
    EXPECT_EQ(child.geometry(), QRect(40, 5, 50, 50));
    EXPECT_EQ(child.frame(), QRectF(10, 10, 50, 50));
    child.setTransform(Transform::scale(0.91, 0.91)); // replaces, does not add to, the translation
    EXPECT_EQ(child.geometry(), QRect(10, 10, 50, 50));
}

TEST(ViewTest, ZeroAlphaTakesNoClicksWhileAnOpacityEffectAloneWould)
{
    Scene scene;
    scene.clickAt(QPoint(50, 40));
    EXPECT_EQ(scene.clicks, 1);

    scene.button->setAlpha(0.0);
    scene.clickAt(QPoint(50, 40));
    EXPECT_EQ(scene.clicks, 1);
    EXPECT_DOUBLE_EQ(scene.button->alpha(), 0.0);

    scene.button->setAlpha(0.3); // faint but there: it takes clicks again
    scene.clickAt(QPoint(50, 40));
    EXPECT_EQ(scene.clicks, 2);

    scene.button->setAlpha(1.0);
    EXPECT_EQ(scene.button->graphicsEffect(), nullptr);
}

TEST(ViewTest, AlphaFadeAnimatesAndBlocksInputFromTheStart)
{
    Scene scene;
    bool finished = false;
    Animation::animate(0.15, [&] { scene.button->setAlpha(0.0); }, [&](bool done) { finished = done; });
    // The model value is the new one at once, the shown one moves there.
    EXPECT_DOUBLE_EQ(scene.button->alpha(), 0.0);
    EXPECT_DOUBLE_EQ(Views::presentationAlpha(scene.button), 1.0);
    scene.clickAt(QPoint(50, 40));
    EXPECT_EQ(scene.clicks, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 2000));
    EXPECT_DOUBLE_EQ(Views::presentationAlpha(scene.button), 0.0);
}

TEST(ViewTest, ScaleAndAlphaArePaintedOverTheViewAndItsChildren)
{
    View window;
    window.setFrame(QRectF(0, 0, 100, 100));
    window.setBackgroundColor(Color::fixed(Qt::white));
    View disc(&window);
    disc.setFrame(QRectF(0, 0, 100, 50));
    disc.setBackgroundColor(Color::fixed(Qt::black));
    View label(&disc);
    label.setFrame(QRectF(50, 0, 50, 50));
    label.setBackgroundColor(Color::fixed(Qt::red));

    // Halved about its centre (50, 25), the disc spans 25..75 by 12.5..37.5.
    disc.setTransform(Transform::scale(0.5, 0.5));
    const QImage half = window.grab().toImage();
    EXPECT_EQ(half.pixelColor(60, 25), QColor(Qt::red));
    EXPECT_EQ(half.pixelColor(30, 25), QColor(Qt::black));
    EXPECT_EQ(half.pixelColor(90, 25), QColor(Qt::white)); // the child shrank with its parent
    EXPECT_EQ(half.pixelColor(10, 10), QColor(Qt::white));
    EXPECT_EQ(label.frame(), QRectF(50, 0, 50, 50));      // frames stay

    disc.setTransform(Transform::identity());
    EXPECT_EQ(disc.graphicsEffect(), nullptr);
    EXPECT_EQ(window.grab().toImage().pixelColor(90, 25), QColor(Qt::red));

    // Faded, the view and its children are blended over what lies behind them.
    disc.setAlpha(0.2);
    const QImage dimmed = window.grab().toImage();
    EXPECT_NEAR(dimmed.pixelColor(10, 10).lightness(), 204, 2); // white under 20 % black
    EXPECT_EQ(dimmed.pixelColor(60, 10).red(), 255);
    EXPECT_NEAR(dimmed.pixelColor(60, 10).green(), 204, 2);     // white under 20 % red
    EXPECT_EQ(dimmed.pixelColor(10, 80), QColor(Qt::white));
}

TEST(ViewTest, ParentDrawsAChildsShadowBelowIt)
{
    View window;
    window.setFrame(QRectF(0, 0, 200, 200));
    window.setBackgroundColor(Color::fixed(Qt::white));
    View button(&window);
    button.setFrame(QRectF(55, 30, 90, 90));
    button.setCornerRadius(45);
    button.setBackgroundColor(Color::fixed(Qt::white));
    window.show();
    const QColor before = window.grab().toImage().pixelColor(100, 135);
    EXPECT_EQ(before, QColor(Qt::white));

    button.setShadow({Qt::black, 0.5, QPointF(0, 24), 10});
    const QImage shadowed = window.grab().toImage();
    EXPECT_LT(shadowed.pixelColor(100, 135).lightness(), 230); // below the button: shadow
    EXPECT_EQ(shadowed.pixelColor(100, 20), QColor(Qt::white)); // above it: none
    EXPECT_EQ(shadowed.pixelColor(100, 75), QColor(Qt::white)); // the button covers its own shadow
}
