// The player screen of the main screen: its layout at a known width, the window tests, the
// button tables, the tint, the keyboard height, the record's rotation on an injected clock,
// scratching with real pointer events against the real player, and the chevron feedback.
#include "Model/Episode.h"
#include "Model/GlobalStruct.h"
#include "Other/SmallControls.h"
#include "Player/DiscStackView.h"
#include "Player/PlayerLooks.h"
#include "Player/PlayerViews.h"
#include "Player/ViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AudioSession.h"
#include "platform/media/QueuedAudioPlayer.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Colors.h"
#include "platform/ui/FloatSlider.h"
#include "platform/ui/Haptics.h"
#include "support/AudioFixtures.h"

#include <QApplication>
#include <QMenu>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

// 2π rounded to float precision, widened to double, then halved. It differs from std::numbers::pi
// by about 9e-8, which is more than the 1e-9 tolerances below allow, so the angle checks compare
// against this value.
constexpr double halfTurn = double(6.2831855f) / 2;

// Each test gets a fresh ViewController whose view fills a shown 1200×800 window, on a clock the
// test moves by assigning `now`.
class TurntableTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A loopback address on port 9, so any request the screen makes to that URL stays on this
        // machine.
        qputenv("VELLORAPH_DIRECTORY_URL", "http://127.0.0.1:9");
        // The lambda captures this fixture, so every time the screen reads comes from `now`.
        // TearDown clears the source before the fixture goes away.
        Clock::setNowSource([this] { return now; });
        // Pad idiom, whole window and portrait are fixed so the layout numbers in the tests do not
        // depend on the machine. A test may clear an override to check the real rule.
        ViewControllerBase::setIdiomOverride(UserInterfaceIdiom::Pad);
        ViewControllerBase::setSplitScreenOverride(false);
        ViewControllerBase::setLandscapeOverride(false);
        // These globals are static and outlive each test, so every test starts them from the same
        // values.
        GlobalStruct::isPlaying = false;
        GlobalStruct::scratchTurntableEnabled = true;
        GlobalStruct::armNeedsSetup = true;

        // The null audio output lets the player run with no sound device.
        QueuedAudioPlayer::Options options;
        options.audioOutput = QStringLiteral("null");
        screen = std::make_unique<ViewController>(new QueuedAudioPlayer(options));
        // Set before view() is first called on the next line, so the first layout pass uses
        // 1200×800.
        screen->loadedViewSize = QSize(1200, 800);
        window.setCentralWidget(screen->view());
        window.resize(1200, 800);
        window.show();
        // An ASSERT here ends the test before its body runs if the window never appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The settings read on load may have changed these.
        GlobalStruct::isPlaying = false;
        GlobalStruct::scratchTurntableEnabled = true;
    }

    // The screen goes first, then the clock source and the overrides, so the next test starts from
    // the platform's own answers.
    void TearDown() override
    {
        screen.reset();
        Clock::setNowSource({});
        ViewControllerBase::setIdiomOverride(std::nullopt);
        ViewControllerBase::setSplitScreenOverride(std::nullopt);
        ViewControllerBase::setLandscapeOverride(std::nullopt);
    }

    // The label's rotation in radians, read on the record's shadow view.
    double angle() const { return screen->playingArtworkShadow->labelRotation(); }

    // A drag over the record with the pointer: press at `from`, two moves of `step` 50 ms
    // apart, release where it stopped (points in the record's own coordinates).
    void drag(QPointF from, QPointF step)
    {
        // The widget that takes the record's gestures; all pointer events are sent to it.
        QWidget* disc = screen->playingArtworkHighlight;
        // The pointer over the record reaches the view that takes its gestures.
        EXPECT_EQ(screen->view()->childAt(disc->mapTo(screen->view(), from.toPoint())), disc);
        const auto send = [disc](QEvent::Type type, QPointF local) {
            // A release reports no buttons still held, while press and moves report the left
            // button, as a real pointer would.
            const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, local, disc->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(disc, &event);
        };
        send(QEvent::MouseButtonPress, from);
        // Two 0.05 s steps make the drag last 0.1 s. The release comes at the same instant as the
        // last move. With a step of (30, 0) that is 60 points in 0.1 s, or 600 points per second.
        now += 0.05;
        send(QEvent::MouseMove, from + step);
        now += 0.05;
        send(QEvent::MouseMove, from + 2 * step);
        send(QEvent::MouseButtonRelease, from + 2 * step);
    }

    // Seconds on the injected clock; it starts at 0 in every test.
    double now = 0.0;
    // Declared before `screen`, so the screen is destroyed before the window that shows its view.
    QMainWindow window;
    std::unique_ptr<ViewController> screen;
};

} // namespace

// Worked numbers for a 1200×800 portrait pad window: the record's centre sits at two thirds of the
// width and two fifths of the height.
TEST_F(TurntableTest, LayoutAtWidth1200)
{
    EXPECT_EQ(screen->view()->width(), 1200);
    EXPECT_DOUBLE_EQ(screen->playingArtworkShadow->center().x(), 800);
    EXPECT_DOUBLE_EQ(screen->playingArtworkHighlight->center().x(), 800);
    EXPECT_DOUBLE_EQ(screen->playingArtworkShadow->center().y(), 2 * 800 / 5.0);
    const QRectF slider = screen->slider->frame();
    // The slider spans 560 points centred on the record, from 800 − 280 to 800 + 280. Its top is
    // 160 × 3.65 = 584.
    EXPECT_DOUBLE_EQ(slider.left(), 520);
    EXPECT_DOUBLE_EQ(slider.right(), 1080);
    EXPECT_DOUBLE_EQ(slider.top(), 800 / 5.0 * 3.65);
    // The end time's frame is 300 wide, ending where the slider ends at 1080.
    EXPECT_DOUBLE_EQ(screen->endTime->frame().left(), 780);
    EXPECT_DOUBLE_EQ(screen->endTime->frame().right(), 1080);
    EXPECT_DOUBLE_EQ(screen->startTime->frame().left(), 520);
    const double row = 800 / 5.0 * 4.35;
    // The button row sits at 160 × 4.35 = 696. The five buttons are 130 points apart, centred on
    // the play button at 800.
    EXPECT_EQ(screen->speedButton->center(), QPointF(540, row));
    EXPECT_EQ(screen->backButton->center(), QPointF(670, row));
    EXPECT_EQ(screen->playButton->center(), QPointF(800, row));
    EXPECT_EQ(screen->forwardButton->center(), QPointF(930, row));
    EXPECT_EQ(screen->airplayButtonL->center(), QPointF(1060, row));
    // Both arms start hidden because the screen is built while paused.
    EXPECT_DOUBLE_EQ(screen->playerArm->alpha(), 0);
    EXPECT_DOUBLE_EQ(screen->playerArmL->alpha(), 0);

    // Resizing moves the player; the second arm keeps the frame of the first pass.
    const QRectF arm = screen->playerArmL->frame();
    window.resize(900, 700);
    // 900 × 2/3 = 600. The record follows the new width, while the second arm's frame is compared
    // with the one read before the resize.
    EXPECT_DOUBLE_EQ(screen->playingArtworkShadow->center().x(), 600);
    EXPECT_EQ(screen->playerArmL->frame(), arm);
}

// For every call below, the expected value is the smallest of three candidates: width − 480, 2 ×
// (height × 0.33 − 74), and (2/3 of width) − 68.
TEST_F(TurntableTest, RecordFitsAboveTheSliderRow)
{
    // Screen width less 480 where it fits; else what fits between the top and the slider row
    // with the shadow, or across the player's two thirds.
    EXPECT_DOUBLE_EQ(PlayerLooks::discDiameter(800, 1200, 800), 320);
    // Candidates: 1440, 2 × (339.9 − 74) = 531.8, and 1280 − 68 = 1212. The height rule wins.
    EXPECT_DOUBLE_EQ(PlayerLooks::discDiameter(1920, 1920, 1030), 2 * (1030 * 0.33 - 74));
    // With a 600 width: 1440, 531.8, and 400 − 68 = 332. The two-thirds rule wins.
    EXPECT_DOUBLE_EQ(PlayerLooks::discDiameter(1920, 600, 1030), 2 * 600 / 3.0 - 68);
    // A zero width gives a negative diameter, which is returned as it is.
    EXPECT_DOUBLE_EQ(PlayerLooks::discDiameter(0, 1200, 800), -480); // no window

    const QRectF disc = screen->playingArtworkShadow->frame();
    // The 1e-9 allows the shadow's lowest edge to touch the slider's top under floating rounding.
    EXPECT_LE(disc.bottom() + PlayerLooks::kDiscShadowOffset + PlayerLooks::kDiscShadowRadius,
              screen->slider->frame().top() + 1e-9);
    EXPECT_GE(disc.top(), 0);
    // The label sits centred on the record at 1/2.4 of its size.
    EXPECT_NEAR(screen->playingArtworkImage->frame().width(), disc.width() / 2.4, 1e-9);
    EXPECT_NEAR(screen->playingArtworkImage->center().x(), disc.width() / 2, 0.5);
}

TEST_F(TurntableTest, SplitScreenComparesTheWindowWithItsScreen)
{
    ViewControllerBase::setSplitScreenOverride(std::nullopt);
    const QRect screenRect = window.screen()->geometry();
    struct Case {
        int width;
        bool split;
    };
    // A window exactly as wide as its screen, or as wide as the screen's height (the other
    // orientation), is not split. One 100 points narrower is split.
    const Case cases[] = {{screenRect.width(), false}, {screenRect.height(), false}, {screenRect.width() - 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        window.resize(c.width, 500);
        EXPECT_EQ(screen->isSplitScreen(), c.split);
    }
    // A hidden window always answers not split, whatever its width.
    window.hide();
    EXPECT_FALSE(screen->isSplitScreen()); // not in a shown application window
}

TEST_F(TurntableTest, ButtonTitlesAndSymbolsFromTheSettings)
{
    // Whole speeds drop their decimals ("1x", "2x"). Quarter steps keep two decimals, and halves
    // keep one.
    const std::pair<float, const char*> speeds[] = {{0.5f, "0.5x"}, {0.75f, "0.75x"}, {1.0f, "1x"},
                                                    {1.25f, "1.25x"}, {1.5f, "1.5x"}, {1.75f, "1.75x"},
                                                    {2.0f, "2x"}, {2.25f, "2.25x"}, {2.5f, "2.5x"}};
    for (const auto& [speed, title] : speeds) {
        EXPECT_EQ(PlayerLooks::speedTitle(speed), QString::fromLatin1(title));
    }
    // Speeds outside the table, between its steps or above it, give no title.
    EXPECT_FALSE(PlayerLooks::speedTitle(1.1f));
    EXPECT_FALSE(PlayerLooks::speedTitle(3.0f));
    for (int seconds : {15, 30, 45, 60}) {
        EXPECT_EQ(PlayerLooks::skipSymbol(true, seconds), QStringLiteral("gobackward.%1").arg(seconds));
        EXPECT_EQ(PlayerLooks::skipSymbol(false, seconds), QStringLiteral("goforward.%1").arg(seconds));
    }
    for (int seconds : {0, 10, 20, 90}) {
        EXPECT_FALSE(PlayerLooks::skipSymbol(true, seconds));
    }

    // A second screen built with unusual stored values: no title, no images.
    GlobalStruct::playbackSpeed = 1.1f;
    UserDefaults::standard().setDouble(QStringLiteral("playbackSpeed"), 1.1);
    UserDefaults::standard().setInt(QStringLiteral("backwardsSeconds"), 20);
    UserDefaults::standard().setInt(QStringLiteral("forwardsSeconds"), 45);
    QueuedAudioPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    ViewController second(new QueuedAudioPlayer(options));
    second.view();
    // Each button falls back on its own: no speed title and no back image, while the forward image
    // still appears.
    EXPECT_TRUE(second.speedButton->title().isEmpty());
    EXPECT_TRUE(second.backButton->image().isNull());
    EXPECT_EQ(second.forwardButton->image().symbolName(), QStringLiteral("goforward.45"));
    // The fixture's screen, loaded before these values were stored, keeps the defaults it read
    // then.
    EXPECT_EQ(screen->speedButton->title(), QStringLiteral("1x"));
    EXPECT_EQ(screen->backButton->image().symbolName(), QStringLiteral("gobackward.15"));
    // Only the first screen of the process gets the arm frames made from the window size.
    EXPECT_EQ(second.playerArm->frame().size(), QSizeF(200, 200));
}

TEST_F(TurntableTest, TintChangesTheSliderAndRoutePickersOnly)
{
    // Kept to show that the tint leaves the play button's image as it was.
    const Image play = screen->playButton->image();
    GlobalStruct::baseTint = Color::rgb255(255, 0, 0);
    NotificationCenter::defaultCenter().post(QStringLiteral("updateTint"));
    EXPECT_EQ(screen->slider->thumbImage(), PlayerLooks::sliderThumb(GlobalStruct::baseTint, 0.2));
    EXPECT_EQ(screen->slider->thumbImage(true), PlayerLooks::sliderThumb(GlobalStruct::baseTint, 0.85));
    EXPECT_GT(screen->slider->thumbImage(true).size().width(), screen->slider->thumbImage().size().width());
    EXPECT_EQ(screen->slider->minimumTrackTintColor(), GlobalStruct::baseTint);
    // One pixel inside the minimum-track image proves the image itself is painted pure red, not
    // just the tint colour.
    EXPECT_EQ(screen->slider->minimumTrackImage().bitmap().pixelColor(4, 2).rgb(), QColor(255, 0, 0).rgb());
    EXPECT_EQ(screen->airplayButton->activeTintColor(), GlobalStruct::baseTint);
    EXPECT_EQ(screen->airplayButtonL->activeTintColor(), GlobalStruct::baseTint);
    EXPECT_EQ(screen->playButton->image(), play);
}

TEST_F(TurntableTest, KeyboardHeightNeedsAnEndFrame)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The height comes from the end frame's height: a 1200×300 frame at y 500 gives 300.
    center.post(ViewController::keyboardWillShowNotification, nullptr,
                {{ViewController::keyboardFrameEndUserInfoKey, QRectF(0, 500, 1200, 300)}});
    EXPECT_DOUBLE_EQ(screen->keyboardHeight, 300);
    // A post with no user info, and one whose end frame is a string, both leave the last height in
    // place.
    center.post(ViewController::keyboardWillShowNotification);
    center.post(ViewController::keyboardWillShowNotification, nullptr,
                {{ViewController::keyboardFrameEndUserInfoKey, QStringLiteral("tall")}});
    EXPECT_DOUBLE_EQ(screen->keyboardHeight, 300);
}

TEST_F(TurntableTest, RotationPausesResumesAndRestarts)
{
    // Built while paused: the label stands at 0.
    EXPECT_NEAR(angle(), 0, 1e-9);
    // While paused and never resumed, moving the clock does not turn the label.
    now = 5;
    EXPECT_NEAR(angle(), 0, 1e-9);

    // Playing from 5 s, paused at 6.2 s: half a turn, and it stays there.
    GlobalStruct::isPlaying = true;
    // One turn every 2.4 s. From 5 s to 6.2 s is 1.2 s, which is half a turn.
    screen->setupRotation();
    screen->resumeRotation();
    now = 6.2;
    screen->pauseRotation();
    EXPECT_NEAR(angle(), halfTurn, 1e-9);
    now = 30;
    EXPECT_NEAR(angle(), halfTurn, 1e-9);
    // Resumed later, it carries on from half a turn.
    screen->resumeRotation();
    EXPECT_NEAR(angle(), halfTurn, 1e-9);
    // 0.6 s after resuming is a quarter turn more: 1.5 × halfTurn. The wider 1e-6 tolerance allows
    // for the timing arithmetic.
    now = 30.6;
    EXPECT_NEAR(angle(), 1.5 * halfTurn, 1e-6);

    // A scene activation while paused rebuilds the rotation, standing at 0.
    now = 31;
    // isPlaying is cleared before the notification so the rebuilt rotation stands still.
    GlobalStruct::isPlaying = false;
    screen->pauseRotation();
    // The "setupRotation" notification takes the same path as a scene activation.
    NotificationCenter::defaultCenter().post(QStringLiteral("setupRotation"));
    EXPECT_NEAR(angle(), 0, 1e-9);
    now = 40;
    EXPECT_NEAR(angle(), 0, 1e-9);

    // Pressing play rebuilds then resumes: the label starts again from 0.
    now = 41.2;
    // Pause, set playing, setup, resume: the order pressing play follows, which brings the angle
    // back to 0.
    screen->pauseRotation();
    GlobalStruct::isPlaying = true;
    screen->setupRotation();
    screen->resumeRotation();
    EXPECT_NEAR(angle(), 0, 1e-9);
    // 2.4 s later is one whole turn. std::remainder folds 2π to about 0.
    now = 41.2 + 2.4;
    EXPECT_NEAR(std::remainder(angle(), 2 * halfTurn), 0, 1e-6); // a whole turn
}

TEST_F(TurntableTest, ScratchGuardsChangeNothing)
{
    struct Case {
        const char* name;
        bool isList;
        bool enabled;
        bool playing;
    };
    // Each case breaks exactly one condition of the scratch gesture: the list is shown, scratching
    // is disabled, or the player is paused.
    const Case cases[] = {{"list shown", true, true, true}, {"gesture1 off", false, false, true}, {"paused", false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen->isList = c.isList;
        GlobalStruct::scratchTurntableEnabled = c.enabled;
        GlobalStruct::isPlaying = c.playing;
        // A copy taken before the drag, compared field by field with the live layer read by
        // reference after it.
        const LayerTiming before = screen->playingArtworkShadow->labelLayer();
        drag(QPointF(100, 100), QPointF(30, 0));
        const LayerTiming& after = screen->playingArtworkShadow->labelLayer();
        EXPECT_EQ(after.speed(), before.speed());
        EXPECT_EQ(after.timeOffset(), before.timeOffset());
        EXPECT_EQ(after.beginTime(), before.beginTime());
        EXPECT_TRUE(screen->playingArtworkShadow->recordTransform().isIdentity());
        // The arm keeps its resting rotation of −π/4.
        EXPECT_EQ(screen->playerArm->transform().rotation, -std::numbers::pi / 4);
    }
}

TEST_F(TurntableTest, FlickSeeksBySixtiethsOfTheHorizontalSpeed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.wav"));
    ASSERT_TRUE(AudioFixtures::writeWav(path, {{120, false}}, 8000));
    ASSERT_TRUE(screen->player->load(AudioFixtures::fileItem(path, 100), false));
    // Polls the engine's time for up to 15 s and accepts it within 0.3 s of the target.
    const auto timeNear = [&](double seconds) {
        return QTest::qWaitFor([&] { return std::abs(screen->player->wrapper().currentTime() - seconds) < 0.3; }, 15000);
    };
    // The file item starts at 100 s; the wait confirms the player stands there before any drag.
    ASSERT_TRUE(timeNear(100));
    GlobalStruct::isPlaying = true; // the screen's state; the player itself stays paused
    screen->setupRotation();
    screen->resumeRotation();

    // 60 points to the right in 0.1 s: 600 points per second, ten seconds back.
    QSignalSpy seeks(screen->player, &QueuedAudioPlayer::timeChanged);
    // 600 points per second divided by 60 is 10 s. A drag to the right seeks backward, so 100 − 10
    // = 90.
    drag(QPointF(100, 100), QPointF(30, 0));
    ASSERT_FALSE(seeks.isEmpty());
    // The last emission's first argument is the seek target; the tolerance is exact, since no
    // playback moves it.
    EXPECT_NEAR(seeks.last().first().toDouble(), 90, 1e-6);
    EXPECT_TRUE(timeNear(90));
    // The record comes back to full size on release; the label turns on normally.
    EXPECT_TRUE(screen->playingArtworkShadow->recordTransform().isIdentity());
    // On release the label's timing is back to normal: speed 1 and no offset.
    EXPECT_EQ(screen->playingArtworkShadow->labelLayer().speed(), 1.0);
    EXPECT_EQ(screen->playingArtworkShadow->labelLayer().timeOffset(), 0.0);

    // Straight down: no horizontal speed, a seek to where it is.
    seeks.clear();
    // Vertical movement alone gives zero horizontal speed, so the seek target is the current time.
    drag(QPointF(100, 100), QPointF(0, 30));
    ASSERT_FALSE(seeks.isEmpty());
    EXPECT_NEAR(seeks.last().first().toDouble(), screen->player->wrapper().currentTime(), 1e-6);
    EXPECT_NEAR(seeks.last().first().toDouble(), 90, 0.3);
}

TEST_F(TurntableTest, HoldingTheRecordShrinksItAndTurnsTheLabelWithThePointer)
{
    GlobalStruct::isPlaying = true;
    screen->setupRotation();
    screen->resumeRotation();
    QWidget* disc = screen->playingArtworkHighlight;
    // The centre in the record's own coordinates, so the offsets below are relative to the label's
    // centre.
    const QPointF centre = Views::bounds(disc).center();
    // Unlike drag(), every event reports the left button held and none releases, so the gesture
    // stays in progress.
    const auto send = [disc](QEvent::Type type, QPointF local) {
        QMouseEvent event(type, local, disc->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(disc, &event);
    };
    // The pointer starts 100 points left of centre. The first move, 20 points up, starts the
    // gesture.
    send(QEvent::MouseButtonPress, centre + QPointF(-100, 0));
    send(QEvent::MouseMove, centre + QPointF(-100, -20)); // begins
    // While held, the record is scaled to 0.91 of its size.
    EXPECT_EQ(screen->playingArtworkShadow->recordTransform(), Transform::scale(0.91, 0.91));
    EXPECT_NEAR(screen->playerArm->transform().rotation, 0.07139983303613166, 1e-12);
    // Straight above the label's centre: the angle from the pointer to the centre is π/2.
    send(QEvent::MouseMove, centre + QPointF(0, -100));
    // The label's time offset follows the pointer's angle around the centre, checked to 0.01.
    EXPECT_NEAR(screen->playingArtworkShadow->labelLayer().timeOffset(), 2 * (std::numbers::pi / 2), 0.01);
}

TEST_F(TurntableTest, PlayingLookLiftsThePaintedRecordByATenth)
{
    // The dark vinyl across the record's centre row: 320 points less the 8-point ring on each
    // side while paused, a tenth more while playing.
    const auto vinylWidth = [&] {
        // The painted window is grabbed, and the row through the record's centre is scanned in
        // window coordinates.
        const QImage image = window.grab().toImage();
        const QPoint centre = screen->playingArtworkShadow->mapTo(&window, QPoint(screen->playingArtworkShadow->width() / 2,
                                                                                screen->playingArtworkShadow->height() / 2));
        // first and last mark the outermost dark pixels. With no dark pixel at all, the width
        // comes out as 1.
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            // Lightness under 80 counts as the dark vinyl; the lighter ring does not.
            if (image.pixelColor(x, centre.y()).lightness() < 80) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        // Counts both end pixels, so a run from x = 10 to x = 313 gives 304.
        return last - first + 1;
    };
    // Waits up to 5 s until no animation runs, so the width is read at the animation's end state.
    const auto animationsDone = [] { return QTest::qWaitFor([] { return Animation::runningCount() == 0; }, 5000); };
    GlobalStruct::currentEpisode = {std::make_shared<Episode>(QStringLiteral("Episode"), 0.0, QString(), QStringLiteral("Host"),
                                                              std::nullopt, QStringLiteral("http://127.0.0.1:9/a.mp3"),
                                                              std::nullopt)};
    EXPECT_NEAR(vinylWidth(), 304, 2);

    screen->playTap();
    // Read right after the tap, before the animation has moved the record.
    EXPECT_NEAR(vinylWidth(), 304, 2) << "the lift takes 0.3 s";
    ASSERT_TRUE(animationsDone());
    EXPECT_NEAR(vinylWidth(), 334, 2);

    screen->playTap();
    ASSERT_TRUE(animationsDone());
    EXPECT_NEAR(vinylWidth(), 304, 2);
}

TEST_F(TurntableTest, RoutePickerListsTheEngineOutputsAndSwitchesToTheOneChosen)
{
    RoutePickerView* picker = screen->airplayButtonL;
    // The picker shows a template symbol, so its colour comes from the picker's tint: the label
    // colour at 35% alpha.
    EXPECT_EQ(picker->image().symbolName(), QStringLiteral("speaker.wave.2"));
    EXPECT_TRUE(picker->image().isTemplate()) << "drawn in the picker's tint";
    EXPECT_EQ(picker->tintColor(), Colors::label().withAlphaComponent(0.35));

    // The main screen follows the output devices from its load on.
    const auto checkedTitles = [&] {
        QStringList titles;
        for (const MenuAction& entry : picker->deviceMenu().children) {
            if (entry.checked) {
                titles.append(entry.title);
            }
        }
        return titles;
    };
    // Up to 15 s for the output list to hold at least two devices with exactly one checked, so
    // there is another to choose.
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->deviceMenu().children.size() >= 2 && checkedTitles().size() == 1; }, 15000));
    const Menu menu = picker->deviceMenu();
    const auto other = std::find_if(menu.children.begin(), menu.children.end(), [](const MenuAction& e) { return !e.checked; });
    ASSERT_NE(other, menu.children.end());

    // A click opens the same entries as a popup menu, with the symbol in the active tint.
    picker->sendActions();
    // The menu must be open now; the ASSERT stops the test before it dereferences a null menu.
    QMenu* shown = picker->shownMenu();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->actions().size(), menu.children.size());
    // While the menu is open, the symbol is drawn in the active tint instead of the template tint.
    EXPECT_EQ(picker->image().fixedColor(), GlobalStruct::baseTint);

    int routeChanges = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(AudioSession::routeChangeNotification, &context,
                                                    [&](const Notification&) { ++routeChanges; });
    // The index of `other` in the snapshot picks the matching popup action.
    shown->actions().at(int(other - menu.children.begin()))->trigger();
    shown->hide();
    // The switch is done when only the chosen device is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return checkedTitles() == QStringList{other->title}; }, 15000));
    EXPECT_EQ(routeChanges, 1);
}

TEST_F(TurntableTest, ChevronFeedback)
{
    // Collects the haptic events fired while it is alive.
    Haptics::Recorder haptics;
    // The expected look: a 22-point semibold symbol tinted in the given colour.
    const auto image = [](const char* name, const Color& color) {
        return Image::systemSymbol(QString::fromLatin1(name), {22, SymbolWeight::Semibold}).tinted(color);
    };
    GlobalStruct::baseTint = Color::rgb255(0, 128, 255);
    const Color resting = Colors::label().withAlphaComponent(0.5);

    // Target 0 is the chevron; "chevronChange2" arms it and sets the resting look.
    GlobalStruct::pullDownGesture = 0;
    NotificationCenter::defaultCenter().post(QStringLiteral("chevronChange2"));
    EXPECT_TRUE(GlobalStruct::chevronHapticPending);
    EXPECT_EQ(screen->dismissAffordance->image(), image("chevron.up", resting));
    // Two posts give one selection haptic: the first clears the pending flag, and the second finds
    // nothing armed.
    NotificationCenter::defaultCenter().post(QStringLiteral("chevronChange"));
    NotificationCenter::defaultCenter().post(QStringLiteral("chevronChange"));
    EXPECT_EQ(haptics.events(), QStringList{QStringLiteral("selection")}); // once per arming
    EXPECT_EQ(screen->dismissAffordance->image(), image("chevron.up", GlobalStruct::baseTint));
    EXPECT_TRUE(screen->isChevronTinted);

    // Search as the target: the magnifying glass changes, the chevron stays.
    GlobalStruct::pullDownGesture = 1;
    // Arming with target 1 resets the magnifying glass and clears the chevron's tinted flag. The
    // chevron keeps the tinted image it had.
    NotificationCenter::defaultCenter().post(QStringLiteral("chevronChange2"));
    EXPECT_EQ(screen->search->image(), image("magnifyingglass", resting));
    EXPECT_FALSE(screen->isChevronTinted);
    EXPECT_EQ(screen->dismissAffordance->image(), image("chevron.up", GlobalStruct::baseTint));

    // Landscape: nothing changes the look, except the resting look on a split tablet window.
    ViewControllerBase::setLandscapeOverride(true);
    NotificationCenter::defaultCenter().post(QStringLiteral("chevronChange"));
    EXPECT_EQ(screen->search->image(), image("magnifyingglass", resting));
    EXPECT_FALSE(screen->isChevronTinted);
    EXPECT_EQ(haptics.events().size(), 2);
    // In landscape, re-arming alone leaves the tinted flag as it was.
    screen->isChevronTinted = true;
    NotificationCenter::defaultCenter().post(QStringLiteral("chevronChange2"));
    EXPECT_TRUE(screen->isChevronTinted);
    // With a split window as well, re-arming does reset the resting look, clearing the flag.
    ViewControllerBase::setSplitScreenOverride(true);
    NotificationCenter::defaultCenter().post(QStringLiteral("chevronChange2"));
    EXPECT_FALSE(screen->isChevronTinted);
}
