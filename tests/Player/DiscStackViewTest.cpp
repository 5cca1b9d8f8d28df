// The record widget: what it draws (label angle from the clock, the shadow past its frame),
// when it repaints, and that its frame timer stands still whenever the label does.
#include "Player/DiscStackView.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Colors.h"
#include "platform/ui/ServerFrames.h"
#include "support/XScreen.h"

#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

namespace {

// A square label, red on the left half and blue on the right.
Image halfAndHalf()
{
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(0, 0, 50, 100, Qt::red);
    painter.fillRect(50, 0, 50, 100, Qt::blue);
    return Image::fromImage(image);
}

class DiscStackViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        Clock::setNowSource([this] { return now; });
        window.resize(800, 800);
        disc = new DiscStackView(&window);
        disc->setFrame(QRectF(200, 100, 400, 400));
        disc->setCornerRadius(200);
        disc->setBackgroundColor(Colors::white());
        disc->setRecordShadow({Qt::black, 0.5, QPointF(0, 40), 20});
        vinyl = new ImageView(disc);
        vinyl->setFrame(QRectF(0, 0, 400, 400));
        vinyl->setBackgroundColor(Colors::black());
        vinyl->setCornerRadius(200);
        ring = new ImageView(disc);
        ring->setFrame(QRectF(0, 0, 400, 400));
        ring->setCornerRadius(200);
        ring->setBorder(8, Colors::white());
        label = new ImageView(disc);
        label->setFrame(QRectF(100, 100, 200, 200));
        label->setCornerRadius(100);
        label->setMasksToBounds(true);
        label->setContentMode(ContentMode::AspectFill);
        label->setImage(halfAndHalf());
        disc->setLayers(vinyl, ring, label);
        disc->labelLayer().addAnimation(QStringLiteral("rotationanimationkey"),
                                        {QStringLiteral("transform.rotation"), 0.0, 2 * std::numbers::pi, 2.4,
                                         std::numeric_limits<double>::infinity()});
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override { Clock::setNowSource({}); }

    QColor pixel(int x, int y) { return window.grab().toImage().pixelColor(x, y); }
    // What the window shows on the screen, rather than what painting it afresh would give.
    QColor shownPixel(int x, int y)
    {
        return ServerFrames::isAvailable() ? screenPixel(&window, QPoint(x, y))
                                           : window.screen()->grabWindow(window.winId()).toImage().pixelColor(x, y);
    }
    // Points of the window: the disc's centre is (400, 300), the label's radius 100.
    QColor above() { return pixel(400, 240); }
    QColor left() { return pixel(340, 300); }

    double now = 0.0;
    QWidget window;
    DiscStackView* disc = nullptr;
    ImageView* vinyl = nullptr;
    ImageView* ring = nullptr;
    ImageView* label = nullptr;
};

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

} // namespace

TEST_F(DiscStackViewTest, LabelAngleIsReadFromTheClock)
{
    EXPECT_TRUE(near(left(), Qt::red));
    now = 0.6; // a quarter turn, clockwise: the left half comes to the top
    EXPECT_NEAR(disc->labelRotation(), std::numbers::pi / 2, 1e-6);
    EXPECT_TRUE(near(above(), Qt::red));
    EXPECT_FALSE(near(left(), Qt::red));
    now = 2.4 + 0.6; // a whole turn later the same picture
    EXPECT_TRUE(near(above(), Qt::red));
}

TEST_F(DiscStackViewTest, FrameTimerRunsOnlyWhileTheLabelTurnsAndIsShown)
{
    EXPECT_TRUE(disc->isFrameTimerActive());
    now = 1.0;
    disc->labelLayer().pause();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !disc->isFrameTimerActive(); }));
    const double angle = disc->labelRotation();
    now = 5.0;
    EXPECT_DOUBLE_EQ(disc->labelRotation(), angle);

    disc->labelLayer().resume();
    EXPECT_TRUE(disc->isFrameTimerActive());
    const int frames = disc->paintedFrames();
    EXPECT_TRUE(QTest::qWaitFor([&] { return disc->paintedFrames() >= frames + 3; }));

    window.hide();
    EXPECT_FALSE(disc->isFrameTimerActive());
    window.show();
    EXPECT_TRUE(disc->isFrameTimerActive());

    disc->labelLayer().removeAllAnimations();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !disc->isFrameTimerActive(); }));
}

TEST_F(DiscStackViewTest, ShadowIsBlurredOncePerSizeAndReachesBelowTheFrame)
{
    for (int frame = 1; frame <= 5; ++frame) {
        now = frame / 60.0;
        disc->repaint();
    }
    EXPECT_EQ(disc->shadowRenders(), 1);
    // The shadow falls 40 points below the disc: under its bottom edge the window is darker.
    const QColor belowDisc = pixel(400, 520);
    const QColor farAway = pixel(50, 750);
    EXPECT_LT(belowDisc.lightness(), farAway.lightness());

    disc->setFrame(QRectF(250, 150, 300, 300));
    disc->repaint();
    EXPECT_EQ(disc->shadowRenders(), 2);
}

TEST_F(DiscStackViewTest, NewArtworkShowsAlsoWhilePaused)
{
    disc->labelLayer().pause();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !disc->isFrameTimerActive(); }));
    QImage green(10, 10, QImage::Format_ARGB32_Premultiplied);
    green.fill(Qt::green);
    const int frames = disc->paintedFrames();
    label->setImage(Image::fromImage(green));
    EXPECT_TRUE(QTest::qWaitFor([&] { return disc->paintedFrames() > frames; }));
    EXPECT_TRUE(near(left(), Qt::green));
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(shownPixel(340, 300), Qt::green); }));
    EXPECT_FALSE(disc->isFrameTimerActive());
}

TEST_F(DiscStackViewTest, NewArtworkShowsWhileTurningAtAnAngleShownBefore)
{
    // Over an opaque record the turning label gets a surface of its own, whose frames are kept.
    const auto surfaceShown = [&] {
        for (QWidget* child : disc->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!qobject_cast<ImageView*>(child) && child->isVisible()) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(surfaceShown));
    now = 0.6;
    EXPECT_TRUE(near(above(), Qt::red));
    QImage green(10, 10, QImage::Format_ARGB32_Premultiplied);
    green.fill(Qt::green);
    label->setImage(Image::fromImage(green));
    now = 2.4 + 0.6; // the same angle a turn later
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(above(), Qt::green); }));
    EXPECT_TRUE(disc->isFrameTimerActive());
}

TEST_F(DiscStackViewTest, ShrunkRecordKeepsTheSheenAtFullSize)
{
    disc->setSheenColors({Color::fixed(QColor(255, 255, 255, 128))});
    disc->setRecordTransform(Transform::scale(0.5, 0.5));
    // The label shrinks with the record (radius 50): still red just left of the centre.
    const QColor nearCentre = pixel(370, 300);
    EXPECT_GT(nearCentre.red(), nearCentre.blue() + 60);
    // Between the shrunk disc's edge (radius 100) and the full one (radius 200) only the sheen
    // lies over the window's background, lightening it.
    EXPECT_GT(pixel(400, 300 - 150).lightness(), pixel(50, 750).lightness());
    disc->setSheenColors({});
    EXPECT_EQ(pixel(400, 300 - 150).lightness(), pixel(50, 750).lightness());
}

namespace {

// The width of the run from the first to the last pixel of a row that matches.
int extent(const QImage& image, int y, const std::function<bool(const QColor&)>& matches)
{
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (matches(image.pixelColor(x, y))) {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

bool isVinyl(const QColor& c)
{
    return c.red() < 60 && c.green() < 60 && c.blue() < 60;
}

bool isLabel(const QColor& c)
{
    return near(c, Qt::red) || near(c, Qt::blue);
}

} // namespace

TEST_F(DiscStackViewTest, PartsLiftAboutTheirCentreUnderTheRecordsOwnScale)
{
    // The vinyl is 400 wide inside an 8-point ring, the label 200 wide; the record's own scale
    // (the shrink of scratching) applies over the parts' (the lift of the playing look).
    struct Case {
        double lift;
        double shrink;
        int vinyl;
        int label;
    };
    const Case cases[] = {
        {1.0, 1.0, 384, 200},
        {1.1, 1.0, 422, 220},
        {1.0, 0.91, 349, 182},
        {1.1, 0.91, 384, 200},
    };
    for (const Case& c : cases) {
        for (ImageView* part : {vinyl, ring, label}) {
            part->setTransform(Transform::scale(c.lift, c.lift));
        }
        disc->setRecordTransform(Transform::scale(c.shrink, c.shrink));
        const QImage image = window.grab().toImage();
        EXPECT_NEAR(extent(image, 300, isVinyl), c.vinyl, 2) << c.lift << " " << c.shrink;
        EXPECT_NEAR(extent(image, 300, isLabel), c.label, 2) << c.lift << " " << c.shrink;
    }
}

TEST_F(DiscStackViewTest, SheenTakesTheTransformOfItsView)
{
    // A sheen view over the record as on the player screen, lifted with the parts.
    View sheenView(&window);
    sheenView.setFrame(disc->frame());
    disc->setSheenView(&sheenView);
    disc->setSheenColors({Color::fixed(QColor(255, 255, 255, 128))});
    const int outside = 300 - 205; // just past the unlifted disc's top edge
    EXPECT_EQ(pixel(400, outside).lightness(), pixel(50, 750).lightness());
    sheenView.setTransform(Transform::scale(1.1, 1.1));
    EXPECT_GT(pixel(400, outside).lightness(), pixel(50, 750).lightness());
}

TEST_F(DiscStackViewTest, OnAnXDisplayTheTurningLabelReachesTheScreenAndGivesWayToAnOverlay)
{
    if (!ServerFrames::isAvailable()) {
        GTEST_SKIP() << "needs an X display";
    }
    const auto shownAbove = [&] { return screenPixel(&window, QPoint(400, 240)); };
    now = 0.6; // a quarter turn: the red half at the top
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(shownAbove(), Qt::red); }));
    now = 1.8; // three quarters: the blue half
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(shownAbove(), Qt::blue); }));

    auto* overlay = new QWidget(&window);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::yellow);
    overlay->setPalette(palette);
    overlay->setAutoFillBackground(true);
    overlay->setGeometry(0, 0, 800, 800);
    overlay->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownAbove() == Qt::yellow; }));
    now = 0.6;
    // Several frames' time for a label that wrongly went on drawing over the overlay; nothing
    // is waited for here, the screen is only looked at again.
    QTest::qWait(100);
    EXPECT_EQ(shownAbove(), QColor(Qt::yellow));

    delete overlay;
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(shownAbove(), Qt::red); }));
}

TEST_F(DiscStackViewTest, OnAnXDisplayAWholeTurnOnTheServerTurnsByItselfUntilPaused)
{
    if (!ServerFrames::isAvailable()) {
        GTEST_SKIP() << "needs an X display";
    }
    // Once the label has passed every step, its frames no longer need this thread's timer.
    // Two turns a step at a time, each step on at least one frame.
    for (int step = 0; step <= 2 * DiscStackView::kTurnSteps && disc->isFrameTimerActive(); ++step) {
        now = step * 2.4 / DiscStackView::kTurnSteps;
        const int frames = disc->paintedFrames();
        (void)QTest::qWaitFor([&] { return disc->paintedFrames() > frames || !disc->isFrameTimerActive(); });
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !disc->isFrameTimerActive(); }));
    // It goes on turning on the screen with the time that passes, a quarter turn in 0.6 s.
    const auto shownAbove = [&] { return screenPixel(&window, QPoint(400, 240)); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(shownAbove(), Qt::red); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(shownAbove(), Qt::blue); }, 5000));

    // Moved, the record's frames are placed again by this thread, and then go on by themselves.
    disc->setFrame(QRectF(250, 100, 400, 400));
    EXPECT_TRUE(disc->isFrameTimerActive());
    const auto movedAbove = [&] { return screenPixel(&window, QPoint(450, 240)); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !disc->isFrameTimerActive(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(movedAbove(), Qt::red); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(movedAbove(), Qt::blue); }, 5000));

    now = 0.6; // paused at a quarter turn: the red half stands at the top
    disc->labelLayer().pause();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !disc->isFrameTimerActive(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(movedAbove(), Qt::red); }));
    // Longer than a quarter turn of a label that wrongly went on turning on the server; nothing
    // is waited for here, the screen is only looked at again.
    QTest::qWait(700);
    EXPECT_TRUE(near(movedAbove(), Qt::red));
}
