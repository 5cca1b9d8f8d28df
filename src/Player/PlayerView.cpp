// Construction of the player screen's views: the record, the slider with its buffer bar, the
// time titles, the transport buttons, the gestures on the record and the (invisible) tone arms.
#include "Player/ViewController.h"

#include "Model/GlobalStruct.h"
#include "Other/SmallControls.h"
#include "Player/DiscStackView.h"
#include "Player/PlayerLooks.h"
#include "Player/PlayerViews.h"
#include "platform/media/QueuedAudioPlayer.h"
#include "platform/ui/Colors.h"
#include "platform/ui/FloatSlider.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SmallViews.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <numbers>

namespace {

// Point size and weight of the play symbol and of the skip symbols. They are the same pairs as
// PlayerSymbols' configurations, so a skip symbol set later from the menu matches the one set
// here.
constexpr SymbolConfiguration playSymbols{34, SymbolWeight::Regular};
constexpr SymbolConfiguration skipSymbols{26, SymbolWeight::Regular};

// Moves a view made at construction into its parent on screen.
void place(QWidget* child, QWidget* parent)
{
    // The explicit show is needed because Qt hides a widget when it is given a new parent; without
    // it, the view would stay invisible in its new place.
    child->setParent(parent);
    child->show();
}

// The shadow shared by the play and skip buttons: black at 0.12 opacity, offset 24 points down,
// radius 26.
const View::Shadow buttonShadow{Qt::black, 0.12, QPointF(0, 24), 26};

} // namespace

// Width of the screen that holds the first main window among the top-level widgets, or 0 when no
// main window is on a screen. It feeds discDiameter's screen-width term.
double ViewController::firstWindowScreenWidth()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(widget) && widget->screen()) {
            return widget->screen()->geometry().width();
        }
    }
    return 0.0;
}

// Only the sizes and corner radii change here. The shadow container and the highlight keep their
// top-left corners, so they are not re-centred by this call.
void ViewController::setDiscDiameter(double d)
{
    // The record's parts are sized from the container, as on construction.
    playingArtworkShadow->setFrame(QRectF(playingArtworkShadow->frame().topLeft(), QSizeF(d, d)));
    playingArtworkShadow->setCornerRadius(d / 2.0);
    discLayer->setFrame(QRectF(0, 0, d, d));
    playingArtwork->setFrame(QRectF(0, 0, d, d));
    playingArtwork->setCornerRadius(d / 2.0);
    // The label is inset by d / 3.425 and has side d / 2.4. For d = 300 that is an 87.6 point
    // inset and a 125 point side, so its centre lands at about 150, the record's centre.
    playingArtworkImage->setFrame(QRectF(d / 3.425, d / 3.425, d / 2.4, d / 2.4));
    playingArtworkImage->setCornerRadius(d / 2.4 / 2.0);
    playingArtworkHighlight->setFrame(QRectF(playingArtworkHighlight->frame().topLeft(), QSizeF(d, d)));
    playingArtworkHighlight->setCornerRadius(d / 2.0);
    gradient123->setFrame(QRectF(0, 0, d, d));
}

// Lays out the player from the view's current size, so the view must already be sized. It reads
// baseTint, the skip intervals and the playback speed from GlobalStruct, so the settings must be
// read before this runs.
void ViewController::setupPlayerView()
{
    View* mainView = view();
    const double W = mainView->width();
    const double H = mainView->height();
    const bool fullTablet = idiom() == UserInterfaceIdiom::Pad && !isSplitScreen();
    // fA and fB place rows in fifths of the height. On a phone with H = 800, fB = 2.9 puts the
    // slider at y 464, and fA = 3.8 centres the transport buttons at y 608.
    const double fA = fullTablet ? 4.2 : 3.8;
    const double fB = fullTablet ? 3.6 : 2.9;
    const double k = fullTablet ? 380 : 120;
    const double d = PlayerLooks::discDiameter(firstWindowScreenWidth(), W, H);

    // The record: container with shadow, vinyl, ring and label; painted as one by the container.
    playingArtworkShadow->setFrame(QRectF(0, 0, d, d));
    // The container and the highlight are both centred at (W/2, 2H/5). That is the centreY
    // discDiameter measures from, so the fitted diameter holds on screen.
    playingArtworkShadow->setCenter(QPointF(W / 2, 2 * H / 5));
    playingArtworkShadow->setBackgroundColor(Colors::systemBackground());
    playingArtworkShadow->setRecordShadow({Qt::black, 0.18, QPointF(0, PlayerLooks::kDiscShadowOffset), PlayerLooks::kDiscShadowRadius});
    place(playingArtworkShadow, mainView);

    place(discLayer, playingArtworkShadow);
    discLayer->setBackgroundColor(Colors::black());
    discLayer->setImage(Image::named(QStringLiteral("disk")));

    place(playingArtwork, playingArtworkShadow);
    playingArtwork->setBackgroundColor(Colors::clear());
    playingArtwork->setContentMode(ContentMode::AspectFill);
    playingArtwork->setMasksToBounds(true);
    playingArtwork->setBorder(8, Colors::systemBackground());

    place(playingArtworkImage, playingArtworkShadow);
    playingArtworkImage->setImage(Image::named(QStringLiteral("velloraph")));
    playingArtworkImage->setContentMode(ContentMode::AspectFill);
    playingArtworkImage->setBorder(16, Color::fixed(QColor(0, 0, 0, 255)));
    playingArtworkImage->setMasksToBounds(true);

    playingArtworkHighlight->setFrame(QRectF(0, 0, d, d));
    playingArtworkHighlight->setCenter(QPointF(W / 2, 2 * H / 5));
    playingArtworkHighlight->setBackgroundColor(Colors::clear());
    playingArtworkHighlight->setContentMode(ContentMode::AspectFill);
    playingArtworkHighlight->setMasksToBounds(true);
    // The gesture callbacks read the member pointers when they fire, so they see the recognisers
    // stored by these assignments. The long press is not stored and is reached only through its
    // callback argument.
    panGesture = new PanGestureRecognizer(playingArtworkHighlight, [this](GestureRecognizer&) { draggedView(panGesture); });
    auto* longPress = new LongPressGestureRecognizer(playingArtworkHighlight, [this](GestureRecognizer& recognizer) {
        handleLongPress(static_cast<LongPressGestureRecognizer*>(&recognizer));
    });
    longPress->setMinimumPressDuration(1.0);
    place(playingArtworkHighlight, mainView);
    // The upward swipe is recognised anywhere on the main view, not only on the record.
    flickGesture = new SwipeGestureRecognizer(mainView, SwipeGestureRecognizer::Direction::Up,
                                              [this](GestureRecognizer&) { flickedView(flickGesture); });

    // The sheen over the record; the record paints it from these colours.
    gradient123->setColors({Colors::white().withAlphaComponent(0.2), Colors::white().withAlphaComponent(0.08)});
    gradient123->setParent(playingArtworkHighlight);
    gradient123->hide();
    // Sizes every record part to d in one place. setDiscDiameter leaves the vinyl's corner radius
    // alone, so the next line sets it.
    setDiscDiameter(d);
    // The vinyl's radius comes from the view width, not from d. With W = 390 on a phone and k =
    // 120, the radius is 135.
    discLayer->setCornerRadius((W - k) / 2);
    playingArtworkShadow->setLayers(discLayer, playingArtwork, playingArtworkImage);
    playingArtworkShadow->setSheenView(playingArtworkHighlight);
    // The colours are read from gradient123 here, so its setColors call must come first.
    playingArtworkShadow->setSheenColors(gradient123->colors());

    // The buffer bar lies 12 points below the slider's top. It has the same width but starts 2
    // points further right.
    progressView->setFrame(QRectF(42, (H / 5) * fB + 12, W - 80, 2));
    progressView->setProgress(0);
    progressView->setTrackTintColor(Colors::secondaryLabel().withAlphaComponent(0.16));
    progressView->setProgressTintColor(Colors::secondaryLabel().withAlphaComponent(0.22));
    place(progressView, mainView);

    // Only the minimum value is set here. The slider's maximum is left to whatever it holds or to
    // later code.
    slider->setFrame(QRectF(40, (H / 5) * fB, W - 80, 25));
    slider->setMinimumValue(0);
    slider->setContinuous(true);
    slider->setTintColor(GlobalStruct::baseTint);
    slider->setValue(0);
    slider->setMinimumTrackTintColor(GlobalStruct::baseTint);
    // Both thumb pictures are set only when the thumb asset exists. The 0.2-scaled picture goes to
    // the default state and the 0.85-scaled one to the state chosen by true.
    if (const Image thumb = PlayerLooks::sliderThumb(GlobalStruct::baseTint, 0.2); !thumb.isNull()) {
        slider->setThumbImage(thumb);
        slider->setThumbImage(PlayerLooks::sliderThumb(GlobalStruct::baseTint, 0.85), true);
    }
    if (const Image track = PlayerLooks::sliderTrack(GlobalStruct::baseTint); !track.isNull()) {
        slider->setMinimumTrackImage(track);
        slider->setMinimumTrackImage(track, true);
    }
    slider->setMaximumTrackImage(Image::named(QStringLiteral("transparent")));
    // Because the slider is continuous, each change while dragging reaches changeSliderValue, not
    // only the final one.
    connect(slider, &FloatSlider::valueChanged, this, [this] { changeSliderValue(); });
    place(slider, mainView);

    for (Button* time : {startTime, endTime}) {
        time->setTitle(QStringLiteral("00:00:00"));
        time->setTitleColor(Colors::label().withAlphaComponent(0.3));
        time->setTitleFont(Fonts::preferred(TextStyle::Body));
        place(time, mainView);
    }
    // The two 300-point boxes start at the left margin and end 40 points from the right edge. They
    // are aligned left and right, so the texts sit under the slider's two ends.
    startTime->setFrame(QRectF(40, (H / 5) * fB + 35, 300, 80));
    startTime->setContentAlignment(Qt::AlignLeft | Qt::AlignTop);
    endTime->setFrame(QRectF(W - 340, (H / 5) * fB + 35, 300, 80));
    endTime->setContentAlignment(Qt::AlignRight | Qt::AlignTop);

    playButton->setFrame(QRectF(0, 0, 90, 90));
    playButton->setCenter(QPointF(W / 2, (H / 5) * fA));
    playButton->setCornerRadius(45);
    playButton->setBackgroundColor(Colors::grayInDark());
    playButton->setShadow(buttonShadow);
    playButton->setImage(
        Image::systemSymbol(QStringLiteral("play.fill"), playSymbols).tinted(Colors::label().withAlphaComponent(0.75)));
    playButton->addAction([this] { playTap(); });
    place(playButton, mainView);

    // Captures W and H by reference. This is sound because the lambda is only called within this
    // function, while they live.
    const auto setupSkipButton = [&](ExpandedTouchAreaButton* button, double x, bool backward) {
        button->setFrame(QRectF(0, 0, 70, 70));
        button->setCenter(QPointF(x, (H / 5) * fA));
        button->setCornerRadius(35);
        button->setBackgroundColor(Colors::clear());
        button->setShadow(buttonShadow);
        // A stored interval other than 15, 30, 45 or 60 leaves the button without a symbol, since
        // skipSymbol then gives nullopt.
        const int seconds = backward ? GlobalStruct::backwardsSeconds : GlobalStruct::forwardsSeconds;
        if (const auto symbol = PlayerLooks::skipSymbol(backward, seconds)) {
            button->setImage(Image::systemSymbol(*symbol, skipSymbols).tinted(Colors::label().withAlphaComponent(0.35)));
        }
        button->addAction([this, backward] { backward ? backTap() : forwardTap(); });
        place(button, mainView);
    };
    setupSkipButton(backButton, W / 5, true);
    // Each context-menu callback passes its own member interaction. contextMenuForInteraction
    // compares it with interactionB to choose the backward or the forward menu.
    interactionB = new ContextMenuInteraction(backButton, [this](const QPointF&) { return contextMenuForInteraction(interactionB); });
    setupSkipButton(forwardButton, 4 * W / 5, false);
    interactionF = new ContextMenuInteraction(forwardButton, [this](const QPointF&) { return contextMenuForInteraction(interactionF); });

    // Without a navigation controller the bottom inset is 0, and the speed button is centred 60
    // points above the view's bottom.
    const double bottomInset = navigationController() ? navigationController()->safeAreaInsets().bottom() : 0.0;
    speedButton->setFrame(QRectF(0, 0, 60, 60));
    speedButton->setCenter(QPointF(W / 2, H - bottomInset - 60));
    speedButton->setBackgroundColor(Colors::clear());
    // A speed outside the nine listed ones leaves the button's title unset.
    if (const auto title = PlayerLooks::speedTitle(GlobalStruct::playbackSpeed)) {
        speedButton->setTitle(*title);
    }
    speedButton->setTitleColor(Colors::label().withAlphaComponent(0.35));
    speedButton->setTitleFont(Fonts::system(22, FontWeight::Semibold));
    speedButton->addAction([this] { speedTap(); });
    place(speedButton, mainView);

    // Pointer interaction is turned on for the four transport buttons only.
    for (ExpandedTouchAreaButton* button : {playButton, backButton, forwardButton, speedButton}) {
        button->setPointerInteraction(true);
    }

    // setupToneArms reads armNeedsSetup, so it must run before the flag is cleared below. Every
    // later call then takes the fixed 200-point frames.
    setupToneArms(W, H, fullTablet);
    GlobalStruct::armNeedsSetup = false;
    playerArm->setAlpha(0);
    playerArmL->setAlpha(0);
    // Never shown: kept out of painting too, so nothing is composed over the record.
    playerArm->hide();
    playerArmL->hide();
    setupRotation();
}

// Computes the two arm frames, places both arms and turns each about its top right corner. The
// frames depend on armNeedsSetup, the orientation and whether a tablet runs full screen.
void ViewController::setupToneArms(double W, double H, bool fullTablet)
{
    const bool landscape = isLandscape();
    QRectF arm;
    QRectF armL;
    if (GlobalStruct::armNeedsSetup) {
        armL = QRectF(W - 120, H / 4.5 - 110, W / 2, H / 4);
        if (!fullTablet) {
            arm = QRectF(W / 2 + 140, H / 4.5 - 110, W / 2, H / 4);
        } else if (landscape) {
            // On a full-screen tablet in landscape, W and H swap roles in the first arm's frame.
            arm = QRectF(H - 120, W / 4.5 - 140, H / 2, W / 4);
        } else {
            arm = QRectF(W - 120, H / 4.5 - 140, W / 2, H / 4);
        }
    } else if (landscape) {
        // Once set up, the arms use fixed 200 × 200 frames, and only their vertical position
        // follows H.
        arm = QRectF(290, H / 4.5 + 25, 200, 200);
        armL = QRectF(300, H / 4.5 - 70, 200, 200);
    } else {
        arm = QRectF(290, H / 6.3 + 25, 200, 200);
        armL = QRectF(310, H / 6.3 - 80, 200, 200);
    }
    // Each arm is paired with its frame, so the loop below gives both the same look and turn.
    const std::pair<ImageView*, QRectF> arms[] = {{playerArm, arm}, {playerArmL, armL}};
    for (const auto& [view, frame] : arms) {
        view->setBackgroundColor(Colors::clear());
        view->setImage(Image::named(QStringLiteral("arm")));
        view->setContentMode(ContentMode::AspectFit);
        view->setShadow({Qt::black, 0.18, QPointF(0, 28), 5});
        place(view, this->view());
        view->setFrame(frame);
        // The pivot is the top right corner; at rest the arm is turned a quarter of a half turn back.
        view->setTransform(PlayerLooks::turnedAboutTopRight(frame.size(), -std::numbers::pi / 4));
    }
}
